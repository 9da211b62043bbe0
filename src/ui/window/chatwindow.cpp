/*
 * Runs the main window's life: the first showing builds the ChatView, and later showings bring the
 * same view back. Makers and actions given before that are kept and handed over when the view is
 * built. How the window appears depends on the character and the platform: either at once, or at
 * zero opacity until a splash card reports its end. An event filter on the view and the card turns
 * paints, closing, hiding and activation into state changes. Closing and minimising share one path
 * that marks the window unseen and releases held alerts; coming back from minimised undoes the
 * marking.
 */
#include "ui/window/chatwindow.h"

#include "core/feed/conversationlist.h"
#include "core/platform/settings.h"
#include "core/platform/windowbackground.h"
#include "core/platform/windowopacity.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/iconbutton.h"
#include "ui/design/palette.h"
#include "ui/design/splashmark.h"
#include "ui/design/talvomark.h"
#include "ui/pages/home/homeview.h"
#include "ui/uiversion.h"
#include "ui/window/chatview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace talvo {

// No widget is made here; the first showWindow() does that. The state is built from m_defaults, so
// m_defaults has to be initialised before it.
ChatWindow::ChatWindow(FeedView feed, WindowActions actions, EngineDownLine *line, Settings *defaults, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_actions(std::move(actions))
    , m_line(line)
    , m_defaults(defaults ? *defaults : Settings::shared())
    , m_state(m_defaults)
    , m_isActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
    , m_opacityHides(windowOpacityHides)
    , m_makeCharacter([] { return std::make_unique<TalvoCharacter>(QStringLiteral("embed&size=1.23")); })
{
}

ChatWindow::~ChatWindow()
{
    // The splash panel has no parent, so it is deleted here.
    delete m_splash;
    // Unwatched first: the view's QWidget destructor hides it after its ChatView part is gone.
    if (m_view)
        m_view->removeEventFilter(this);
    // The view holds a reference to m_state and a pointer to the character, so it goes while those
    // members still exist.
    delete m_view;
}

QWidget *ChatWindow::window() const { return m_view; }

ChatView *ChatWindow::view() const { return m_view; }

HomeView *ChatWindow::home() const { return m_view ? m_view->home() : nullptr; }

TalvoCharacter &ChatWindow::character()
{
    if (!m_character) {
        m_character = m_makeCharacter();
        // A splash card may be up before the character exists: it follows the character from here.
        connect(m_character.get(), &TalvoCharacter::readyChanged, this, [this] {
            if (m_splashCard)
                m_splashCard->readyChanged(m_character->isReady());
        });
    }
    return *m_character;
}

void ChatWindow::makeWindow()
{
    // A copy, so that the callback added below stays out of the stored composer.
    HomeComposer composer = m_composer;
    composer.box.openAccounts = [this] { openSettings(SettingsPage::accounts); };
    Q_ASSERT(m_conversationMaker);
    auto *view = new ChatView(m_state, m_feed, m_actions, m_defaults, m_conversationMaker, &character(), m_line,
                              std::move(composer));
    view->setWindowTitle(QString::fromLatin1(ui::applicationDisplayName));
    view->setWindowIcon(talvoIcon());
    view->setMinimumSize(minimumSize);
    view->resize(defaultSize);
    // Restoring fails when nothing usable is stored, as on a first run; the window then keeps its
    // default size and is centred on the primary screen's free area.
    if (!view->restoreGeometry(m_defaults.value(QString::fromLatin1(geometryKey)).toByteArray())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), defaultSize);
            frame.moveCenter(screen->availableGeometry().center());
            view->move(frame.topLeft());
        }
    }
    if (!m_menuActions.isEmpty()) {
        // A control like the title bar's own: the keyboard reaches it and draws its ring.
        auto *menu = new QMenu(view);
        // Adding the actions doesn't pass their ownership to the menu; the menu itself belongs to
        // the view.
        menu->addActions(m_menuActions);
        auto *button = new IconButton(QStringLiteral("ellipsis"), false, false, menuButtonSize, [this] { popMenu(); });
        button->setName(tr("Menu"));
        view->setCornerWidget(button);
        m_menuButton = button;
        m_menu = menu;
    }
    // Makers given before the window existed reach it here; those given later go straight through
    // the setters.
    for (auto maker = m_settingsMakers.cbegin(); maker != m_settingsMakers.cend(); ++maker)
        view->setSettingsView(maker.key(), maker.value());
    if (m_taskParts)
        view->setTaskPageParts(m_taskParts);
    if (m_sessionParts)
        view->setSessionParts(m_sessionParts);
    view->installEventFilter(this);
    view->winId(); // the native window, whose state changes are followed
    // windowHandle() is null until winId() has created the native window, so this and the
    // background below must come after it.
    connect(view->windowHandle(), &QWindow::windowStateChanged, this, &ChatWindow::windowStateChanged);
    // Shown before its first frame is flushed, the window is in the page's colour, not a hole
    // onto what lies under it.
    setNativeBackground(*view->windowHandle(), Palette::window);
    // Set once the view is complete and before the signal, so that window() already answers in its
    // slots. Until now the event filter matches no event of the view.
    m_view = view;
    Q_EMIT windowMade(view);
}

void ChatWindow::popMenu()
{
    // Popping up needs both, and they exist only if makeWindow() found menu actions.
    if (!m_menuButton || !m_menu)
        return;
    // Under the button, its right edge on the button's: the button sits at the window's right.
    const QPoint corner(m_menuButton->width() - m_menu->sizeHint().width(), m_menuButton->height());
    // For a button 28 wide and a menu 200 wide, x is 28 - 200 = -172: the menu starts 172 left of
    // the button and ends at its right edge.
    m_menu->popup(m_menuButton->mapToGlobal(corner));
}

// Sees each event before its target does and consumes none. At a Paint nothing is drawn yet, which
// is why both paint branches put their work off with a zero timer.
bool ChatWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_splashCard.data()) {
        // Only the card's first paint counts, so the filter comes off at once.
        m_splashCard->removeEventFilter(this);
        // The frame painted now reaches the screen when this turn of the event loop ends.
        QTimer::singleShot(0, this, [this] {
            m_splashDrawn = true;
            Q_EMIT splashDrawn();
        });
    }
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Paint:
            // Flushed to the screen before this turn of the event loop ends, like the splash's.
            if (!std::exchange(m_drawn, true))
                QTimer::singleShot(0, this, &ChatWindow::firstFrameDrawn);
            break;
        case QEvent::Close:
            m_defaults.setValue(QString::fromLatin1(geometryKey), m_view->saveGeometry());
            // A Hide is treated as closing only when a Close came before it; hiding the view in
            // another way doesn't run hidden().
            m_closing = true;
            break;
        case QEvent::Hide:
            // Once hidden, so that what was held back while the window was seen is told now.
            if (std::exchange(m_closing, false))
                hidden();
            break;
        case QEvent::WindowActivate:
            if (const std::optional<AlertPlace> place = shownPlace(); place && m_actions.withdrawNotifications)
                m_actions.withdrawNotifications(*place);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChatWindow::windowStateChanged(Qt::WindowState state)
{
    const bool minimised = state == Qt::WindowMinimized;
    // Only crossing into or out of minimised matters. Normal to maximised returns here; minimised
    // to maximised runs restored().
    if (minimised == m_minimised)
        return;
    m_minimised = minimised;
    if (minimised)
        hidden();
    else
        restored();
}

void ChatWindow::hidden()
{
    // A window hidden while its splash is up has zero opacity; without this it could come back
    // invisible.
    if (m_view)
        m_view->setWindowOpacity(1);
    // Without the reveal, since revealing would raise and activate a window that is going away.
    dismissSplash(false, true);
    if (m_actions.setWindowVisible)
        m_actions.setWindowVisible(false);
    m_state.setVisible(false);
    // Last, once both the action and the state have the window as not visible.
    if (m_actions.deliverHeldAlerts)
        m_actions.deliverHeldAlerts();
}

void ChatWindow::restored()
{
    if (m_actions.setWindowVisible)
        m_actions.setWindowVisible(true);
    m_state.setVisible(true);
    const std::optional<WindowStep> last = m_state.trail().last();
    if (m_actions.markReplyRead && last && last->kind == WindowStep::Kind::talk)
        m_actions.markReplyRead();
}

void ChatWindow::open(const std::optional<QString> &job, bool home)
{
    // The state moves before showWindow(), so a view made there starts from the step asked for.
    m_state.open(job);
    if (home) {
        m_state.setSection(PanelSection::home);
        m_state.goHome();
    }
    if (m_actions.setWindowVisible)
        m_actions.setWindowVisible(true);
    if (!job && m_actions.markReplyRead)
        m_actions.markReplyRead();
    showWindow();
}

void ChatWindow::openSettings(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight)
{
    m_state.setVisible(true);
    m_state.openSettings(page, spotlight);
    if (m_actions.setWindowVisible)
        m_actions.setWindowVisible(true);
    showWindow();
}

void ChatWindow::setSettingsView(SettingsPage page, SettingsViewMaker make)
{
    // Copied here before the move below, so that makeWindow() still has it when there is no view
    // yet.
    m_settingsMakers[page] = make;
    if (m_view)
        m_view->setSettingsView(page, std::move(make));
}

void ChatWindow::setConversationView(PageMaker make)
{
    // The maker reaches the view only through its constructor, so it must be set before the first
    // showing.
    Q_ASSERT(!m_view);
    m_conversationMaker = std::move(make);
}

void ChatWindow::setTaskPageParts(std::function<TaskPageParts(const QString &job)> make)
{
    m_taskParts = make;
    if (m_view)
        m_view->setTaskPageParts(std::move(make));
}

void ChatWindow::setSessionParts(SessionPartsMaker make)
{
    m_sessionParts = make;
    if (m_view)
        m_view->setSessionParts(std::move(make));
}

QWidget *ChatWindow::settingsView(SettingsPage page) const { return m_view ? m_view->settingsView(page) : nullptr; }

// The id is taken by value because the coroutine may outlive the caller's string. Without the
// action it finishes having done nothing.
QCoro::Task<> ChatWindow::openConversation(QString id)
{
    if (m_actions.openConversation)
        co_await m_actions.openConversation(std::move(id));
}

std::optional<AlertPlace> ChatWindow::shownPlace() const
{
    // Qualified, because this method's own name hides the free function.
    return talvo::shownPlace(m_state.trail(), m_feed.conversations().shown());
}

bool ChatWindow::isOpen() const { return m_view && m_view->isVisible(); }

// Qt counts a minimised window as visible, so that is checked apart. isOpen() comes first, as it
// rules out a null view.
bool ChatWindow::isSeen() const { return m_isActive() && isOpen() && !m_view->isMinimized(); }

bool ChatWindow::isShowing(const AlertPlace &place) const
{
    if (!isSeen())
        return false;
    if (place.kind == AlertPlace::Kind::window)
        return true;
    // With no place shown the optional is empty and the comparison is false.
    return shownPlace() == place;
}

bool ChatWindow::isShowingConversation() const
{
    const std::optional<WindowStep> last = m_state.trail().last();
    return isSeen() && last && last->kind == WindowStep::Kind::talk;
}

bool ChatWindow::isShowingHomeOrConversation() const
{
    const std::optional<WindowStep> last = m_state.trail().last();
    // An empty trail means the home page.
    return isSeen() && (!last || last->kind == WindowStep::Kind::talk);
}

bool ChatWindow::isShowingSettings(SettingsPage page) const
{
    const std::optional<WindowStep> last = m_state.trail().last();
    // Unlike isSeen(), this doesn't ask for the application to be active: a window behind another
    // program's still counts.
    return isOpen() && !m_view->isMinimized() && last && last->kind == WindowStep::Kind::settings && last->page == page;
}

void ChatWindow::showWindow()
{
    if (m_view) {
        m_view->setWindowOpacity(1);
        if (m_splash)
            dismissSplash(false, true);
        // Clears the minimised flag alone, so a maximised window comes back maximised.
        m_view->setWindowState(m_view->windowState() & ~Qt::WindowMinimized);
        m_view->show();
        bringForward();
        return;
    }
    makeWindow();
    // A desktop that draws a window whatever its opacity (X11 without a compositor, Wayland)
    // shows it at once: a splash there would only cover a window already in view. A launch's
    // splash stays until the window's first frame is on screen, which takes a while.
    if (character().isReady() || !m_opacityHides()) {
        m_view->show();
        bringForward();
        if (m_splash) {
            // Has firstFrameDrawn() take the splash down.
            m_splashUntilDrawn = true;
            m_splash->raise();
        }
        return;
    }
    // Unseen until the splash ends.
    m_view->setWindowOpacity(0);
    m_view->show();
    m_view->raise();
    if (m_splash)
        m_splash->raise(); // the launch's card stays over the window
    else
        showSplash();
}

void ChatWindow::firstFrameDrawn()
{
    if (!m_view)
        return;
    setNativeBackground(*m_view->windowHandle(), std::nullopt);
    if (std::exchange(m_splashUntilDrawn, false))
        dismissSplash(false, true);
}

void ChatWindow::showSplash()
{
    // One splash at a time. It may also be asked for before the window exists, and is then centred
    // on the primary screen.
    if (m_splash)
        return;
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(QString::fromLatin1(ui::applicationDisplayName));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // A dismissed panel is deleted later and may outlive this object, so its callbacks check a
    // guarded pointer.
    QPointer<ChatWindow> owner(this);
    // The character may not exist yet: the card reads it, and is told of it, once it does.
    auto *card = new SplashMark([owner] { return owner && owner->m_character && owner->m_character->isReady(); },
                                [owner](bool reduceMotion) {
                                    if (owner)
                                        owner->dismissSplash(true, reduceMotion);
                                });
    layout->addWidget(card);
    m_splashCard = card;
    m_splashDrawn = false;
    card->installEventFilter(this);
    // Sizes the panel to its card first, as the centring below uses that size.
    panel->adjustSize();
    const QScreen *screen = m_view && m_view->screen() ? m_view->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    panel->show();
    m_splash = panel;
}

void ChatWindow::dismissSplash(bool reveal, bool reduceMotion)
{
    QWidget *panel = m_splash;
    if (!panel)
        return;
    // Cleared first, so that a second call finds no splash and returns.
    m_splash.clear();
    m_splashUntilDrawn = false;
    panel->hide();
    // Not deleted directly: the call may come from the card's own callback, which is still
    // running.
    panel->deleteLater();
    if (!reveal || !m_view)
        return;
    if (reduceMotion) {
        m_view->setWindowOpacity(1);
    } else {
        // Owned by the view, so it ends with it. It starts from the present opacity, 0 for a
        // window waiting under its splash.
        auto *fade = new QPropertyAnimation(m_view, "windowOpacity", m_view);
        fade->setDuration(fadeInMs);
        fade->setStartValue(m_view->windowOpacity());
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    bringForward();
}

// Needs a view: callers reach it only after checking for one or making it.
void ChatWindow::bringForward()
{
    m_view->raise();
    m_view->activateWindow();
}

} // namespace talvo
