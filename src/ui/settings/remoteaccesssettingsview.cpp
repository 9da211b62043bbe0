/*
 * Holds the painted sign-in button and the page that puts such buttons above the remote access
 * switch. The page keeps little state of its own: present() takes a snapshot of remote access and
 * sets every row from it, and nearly every signal leads there. Clicks start detached operations,
 * whose results return as signals. What the page does remember is which provider is signing in,
 * for the spinner, and whether remote access was on, to notice the moment it comes on.
 */
#include "ui/settings/remoteaccesssettingsview.h"

#include "core/app/chatstate.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/remote/remoteaccess.h"
#include "core/settings/remotetexts.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/spinner.h"
#include "ui/design/symbols.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/setvalue.h"
#include "ui/settings/spotlit.h"

#include <QHideEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

namespace {

using Provider = ControlPlane::Provider;

constexpr int buttonsInset = 16;
constexpr int buttonsGap = 10;
constexpr int labelSize = 14;
// Smaller than the 18 px mark box: the Apple mark is drawn 16 px wide and one pixel above the
// box's centre.
constexpr qreal appleMarkSide = 16;

constexpr QColor googleText{31, 31, 31};
constexpr QColor googleEdge{116, 119, 117};
constexpr QColor appleEdge{255, 255, 255, 56}; // white at 22 %
constexpr QColor pressTint{142, 142, 147, 46}; // grey at 18 %
constexpr QColor hoverTint{142, 142, 147, 20}; // grey at 8 %

QString providerName(Provider provider)
{
    return provider == Provider::google ? QStringLiteral("Google") : QStringLiteral("Apple");
}

// Gathers the values once, so that one pass of present() judges all its rows by the same state.
// Only a tunnel of kind connected counts as connected.
RemoteTexts::Facts factsOf(const RemoteAccess &remote)
{
    return {remote.isOn(), remote.hostname(), remote.isBusy(), remote.statusText(),
            remote.tunnel().kind == TunnelState::Kind::connected};
}

} // namespace

SignInButton::SignInButton(Provider provider, QWidget *parent)
    : ControlButton(parent)
    , m_provider(provider)
    , m_hover(this)
    , m_clock(this)
{
    setText(tr("Sign in with %1").arg(providerName(provider)));
    setFont(systemFont(labelSize, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// present() calls this for every button on each change, so an unchanged value returns early. The
// clock runs only while the button both works and is visible; showEvent() catches up for a button
// marked while hidden.
void SignInButton::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    m_clock.setActive(working && isVisible());
    update();
}

QSize SignInButton::sizeHint() const
{
    // The width is 18 for the mark, 10 for the gap, the words, and 16 of inset at each end: words
    // of 120 px give 180 by 40.
    return {markSide + markGap + fontMetrics().horizontalAdvance(text()) + 2 * buttonsInset, buttonHeight};
}

QSize SignInButton::minimumSizeHint() const { return sizeHint(); }

void SignInButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool google = m_provider == Provider::google;
    if (!isEnabled())
        painter.setOpacity(0.5);
    // A 1 px line is centred on its path, so half a pixel of inset keeps the whole edge inside the
    // widget: a height of 40 runs from 0.5 to 39.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, google ? QColor(Qt::white) : QColor(Qt::black));
    // Pressing replaces the hover tint instead of adding to it, and a disabled button gets no
    // hover tint.
    if (isDown())
        painter.fillPath(shape, pressTint);
    else if (isEnabled())
        painter.fillPath(shape, easedColor(Qt::transparent, hoverTint, m_hover.progress()));
    painter.setPen(QPen(google ? googleEdge : appleEdge, 1));
    painter.drawPath(shape);

    // The mark and the words, centred together.
    const QColor ink = google ? googleText : QColor(Qt::white);
    const int words = fontMetrics().horizontalAdvance(text());
    // In a button 300 px wide with words of 120 px, the content takes 148, so the mark starts at
    // 76, ends at 94, and the words start at 104.
    const qreal left = (width() - (markSide + markGap + words)) / 2.0;
    const QRectF mark(left, (height() - markSide) / 2.0, markSide, markSide);
    // The spinner takes the mark's box, one pixel smaller on each side, so the words don't move
    // when work starts or ends.
    if (m_working)
        paintSpinner(painter, mark.adjusted(1, 1, -1, -1), ink, AnimationClock::shared().now());
    else if (google)
        paintImage(painter, mark, QStringLiteral("Brands/google"));
    else
        paintSymbol(painter,
                    QRectF(mark.center() - QPointF(appleMarkSide / 2, appleMarkSide / 2 + 1),
                           QSizeF(appleMarkSide, appleMarkSide)),
                    QStringLiteral("apple.logo"), ink);
    painter.setPen(ink);
    painter.setFont(font());
    // The measured width is a whole number of pixels; the spare one keeps the last letter from
    // being clipped by rounding.
    painter.drawText(QRectF(mark.right() + markGap, 0, words + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The focus ring is drawn at full strength even where the button itself was dimmed.
    painter.setOpacity(1);
    paintFocusRing(painter, QRectF(rect()), radius);
}

void SignInButton::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void SignInButton::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

// The opacity and the hover tint depend on the enabled state, so a change of it needs a repaint.
void SignInButton::changeEvent(QEvent *event)
{
    ControlButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void SignInButton::showEvent(QShowEvent *event)
{
    ControlButton::showEvent(event);
    m_clock.setActive(m_working);
}

// Stops the clock but keeps m_working, so the spinner goes on when the button is shown again.
void SignInButton::hideEvent(QHideEvent *event)
{
    ControlButton::hideEvent(event);
    m_clock.setActive(false);
}

// m_wasOn starts from the present state, so remote access that is already on when the page opens
// isn't taken for having just come on.
RemoteAccessSettingsView::RemoteAccessSettingsView(RemoteAccess &remote, ChatState *window, QWidget *parent)
    : QWidget(parent)
    , m_remote(remote)
    , m_window(window)
    , m_wasOn(remote.isOn())
{
    // "Talvo account": the sign-in buttons until this computer is set up, then who signed in.
    m_account = new SetGroup(tr("Talvo account"), std::nullopt, this);
    m_buttons = new QWidget;
    auto *stack = new QVBoxLayout(m_buttons);
    stack->setContentsMargins(buttonsInset, buttonsInset, buttonsInset, buttonsInset);
    stack->setSpacing(buttonsGap);
    m_signInRing = new Spotlit(SettingsSpotlight::remoteAccess, m_buttons);
    m_signInRing->setObjectName(QStringLiteral("signInRing"));
    m_account->addRow(m_signInRing);
    m_accountValue = new SetValue(QString(), false);
    m_accountRow = new SetRow(tr("Signed in with"), m_accountValue);
    m_account->addRow(m_accountRow);

    m_remoteGroup = new SetGroup(tr("Remote access"),
                                 tr("Your phone reaches this computer away from home, with no port to open."), this);
    m_switch = new SetSwitch(tr("Reach this computer from anywhere"));
    m_switchRow = new SetRow(tr("Reach this computer from anywhere"), m_switch);
    m_switchRing = new Spotlit(SettingsSpotlight::remoteAccess, m_switchRow);
    m_switchRing->setObjectName(QStringLiteral("switchRing"));
    m_remoteGroup->addRow(m_switchRing);
    m_hostnameValue = new SetValue(QString(), false);
    m_hostnameRow = new SetRow(tr("Hostname"), m_hostnameValue);
    m_remoteGroup->addRow(m_hostnameRow);
    m_statusValue = new SetValue(QString(), false);
    m_remoteGroup->addRow(new SetRow(tr("Status"), m_statusValue));
    m_forget = makeSetButton(tr("Forget This Computer"), QString(), true);
    m_forgetRow = new SetRow(QString(), m_forget);
    m_remoteGroup->addRow(m_forgetRow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_account);
    column->addWidget(m_remoteGroup);
    column->addStretch(1);

    // The switch shows remote access as it is: a click only asks.
    connect(m_switch, &SetSwitch::requested, this, [this](bool on) {
        runDetached(on ? m_remote.turnOn(Provider::google) : m_remote.turnOff(), Logger::remote(),
                    QStringLiteral("switching remote access failed: "));
    });
    connect(m_forget, &QPushButton::clicked, this, &RemoteAccessSettingsView::confirmForget);
    // These signals can share one list because their member pointers have one type. The two
    // connected below do more than refresh: one rebuilds the buttons, the other looks for the
    // change to on.
    for (auto signal : {&RemoteAccess::hostnameChanged, &RemoteAccess::tunnelChanged, &RemoteAccess::busyChanged,
                        &RemoteAccess::problemChanged, &RemoteAccess::accountChanged, &RemoteAccess::workspacesChanged})
        connect(&remote, signal, this, &RemoteAccessSettingsView::present);
    connect(&remote, &RemoteAccess::providersChanged, this, &RemoteAccessSettingsView::showButtons);
    connect(&remote, &RemoteAccess::onChanged, this, &RemoteAccessSettingsView::onChanged);
    // The page also works without a window: present() then sees no spotlight and both rings stay
    // off.
    if (window)
        connect(window, &ChatState::spotlightChanged, this, &RemoteAccessSettingsView::present);
    // Fills the whole page, as showButtons() ends with present().
    showButtons();
}

QList<SignInButton *> RemoteAccessSettingsView::signInButtons() const { return m_signInButtons; }

// Replaces all the buttons whenever the providers change, keeping the order in which remote access
// lists them.
void RemoteAccessSettingsView::showButtons()
{
    // Deleting a widget also takes it out of its layout, so the stack is empty before the new
    // buttons go in.
    qDeleteAll(m_signInButtons);
    m_signInButtons.clear();
    // The cast holds because the constructor gave m_buttons a QVBoxLayout.
    auto *stack = static_cast<QVBoxLayout *>(m_buttons->layout());
    for (const Provider provider : m_remote.providers()) {
        auto *button = new SignInButton(provider, m_buttons);
        connect(button, &SignInButton::clicked, this, [this, provider] { signIn(provider); });
        stack->addWidget(button);
        m_signInButtons.append(button);
    }
    // New buttons start enabled and without a spinner. This restores both states, so a rebuild
    // during a sign-in keeps the spinner on the right button.
    present();
}

// Sets every row from the current state and remembers nothing, so it may be called at any time and
// as often as needed, once the constructor has made the widgets.
void RemoteAccessSettingsView::present()
{
    const RemoteTexts::Facts facts = factsOf(m_remote);
    const bool setUp = RemoteTexts::isSetUp(facts);
    const bool busy = facts.busy;
    const std::optional<SettingsSpotlight> spotlight = m_window ? m_window->spotlight() : std::nullopt;
    const bool spotlit = spotlight == SettingsSpotlight::remoteAccess;

    // A build that can't run remote access says so before any button is tried.
    const std::optional<QString> unavailable = m_remote.unavailable();
    // Before set-up the footer gives the reason remote access is unavailable, if there is one, and
    // else the sign-in text. After set-up there is no footer.
    m_account->setFooter(setUp ? std::nullopt
                               : std::optional(unavailable.value_or(RemoteTexts::signInFooter(m_remote.workspaces()))));
    // A problem appears in one place only: here before set-up, under the switch after it.
    m_account->setProblem(setUp ? std::nullopt : m_remote.problem());
    m_signInRing->setVisible(!setUp);
    m_signInRing->setOn(!setUp && spotlit);
    for (SignInButton *button : std::as_const(m_signInButtons)) {
        button->setEnabled(!busy && !unavailable);
        // While nobody signs in, m_signingIn is empty and equals no provider, so no button spins.
        button->setWorking(m_signingIn == button->provider());
    }
    m_accountRow->setVisible(setUp);
    m_accountValue->setText(m_remote.accountLine().value_or(tr("Your Talvo account")));

    m_remoteGroup->setProblem(setUp ? m_remote.problem() : std::nullopt);
    m_switch->setOn(facts.on);
    // Turning remote access on or off needs a set-up computer, no running operation and a build
    // that can do it.
    m_switch->setEnabled(setUp && !busy && !unavailable);
    // The switch is off limits until this computer is signed in: its row says why.
    m_switchRow->setAbout(unavailable ? unavailable
                                      : (setUp ? std::nullopt
                                               : std::optional<QString>(tr("Sign in above first: remote access "
                                                                           "runs through your Talvo account."))));
    // The two rings exclude each other, one needing set-up and the other its absence. This one
    // also goes out once the switch is on.
    m_switchRing->setOn(setUp && spotlit && !facts.on);
    m_hostnameRow->setVisible(facts.hostname.has_value());
    m_hostnameValue->setText(facts.hostname.value_or(QString()));
    const RemoteTexts::Status status = RemoteTexts::status(facts);
    m_statusValue->setText(status.word);
    m_statusValue->setConnected(status.connected);
    // Follows the hostname and not the switch, so a computer that is off but still has a hostname
    // can be forgotten.
    m_forgetRow->setVisible(facts.hostname.has_value());
    m_forget->setEnabled(!busy);
}

// Acts on the step from off to on, not on the state: with m_wasOn false and remote access on,
// cameOn is true; a second signal while it is still on gives false.
void RemoteAccessSettingsView::onChanged()
{
    const bool on = m_remote.isOn();
    const bool cameOn = on && !m_wasOn;
    // Stored before anything else is called, so a nested call sees the new state and can't take
    // the same step twice.
    m_wasOn = on;
    present();
    // Sent here to let the phone reach this computer: pairing it comes next.
    if (cameOn && m_window && m_window->spotlight() == SettingsSpotlight::remoteAccess)
        m_window->openSettings(SettingsPage::runner, SettingsSpotlight::pairDevice);
}

void RemoteAccessSettingsView::signIn(Provider provider)
{
    // Set before present(), so the clicked button shows its spinner before the operation is
    // started.
    m_signingIn = provider;
    present();
    runDetached(signInWith(this, &m_remote, provider), Logger::remote(), QStringLiteral("signing in failed: "));
}

// Static, with guarded pointers in place of this, because the page or remote access may go while
// the sign-in waits. If remote access is already gone, only the mark is cleared.
QCoro::Task<> RemoteAccessSettingsView::signInWith(QPointer<RemoteAccessSettingsView> self,
                                                   QPointer<RemoteAccess> remote, Provider provider)
{
    if (remote)
        co_await remote->turnOn(provider);
    // The mark comes back however it ended; remote access tells what went wrong.
    if (self && self->m_signingIn == provider) {
        // Reached only if the mark is still this provider's: had it moved from Google to Apple,
        // the end of Google's sign-in would leave Apple's spinner alone.
        self->m_signingIn.reset();
        self->present();
    }
}

void RemoteAccessSettingsView::confirmForget()
{
    // Keeps a second click from stacking another question on an open one. A box that was deleted
    // reads as null here and one that was closed isn't visible, so either lets a new one open.
    if (m_forgetBox && m_forgetBox->isVisible())
        return;
    // The answer's callback holds remote access and not the page, so it needs nothing from the
    // page when it runs.
    QPointer<RemoteAccess> remote(&m_remote);
    m_forgetBox = askToConfirm(this, tr("Forget this computer?"),
                               tr("Its tunnel and hostname are removed from Talvo’s control plane. Turning remote "
                                  "access on again makes a new hostname."),
                               tr("Forget"), [remote] {
                                   if (remote)
                                       runDetached(remote->forget(), Logger::remote(),
                                                   QStringLiteral("forgetting this computer failed: "));
                               });
}

// A computer that is set up shows no sign-in buttons, so the providers aren't loaded for it. If a
// load changes them, showButtons() rebuilds the stack.
void RemoteAccessSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The control plane's current choices, once per coming on screen (not per restore).
    if (!event->spontaneous() && !RemoteTexts::isSetUp(factsOf(m_remote)))
        runDetached(m_remote.loadProviders(), Logger::remote(), QStringLiteral("loading the sign-in options failed: "));
}

// Names its own spotlight, since onChanged() may already have asked for the pairing one by the
// time this page hides.
void RemoteAccessSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window still shows the page.
    if (!event->spontaneous() && m_window)
        m_window->clearSpotlight(SettingsSpotlight::remoteAccess);
}

} // namespace talvo
