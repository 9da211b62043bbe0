/*
 * Builds the settings page for pairing phones and keeps its widgets in step with a PairingPage.
 * The constructor makes each row once; after that PairingPage::changed leads to refresh(), which
 * sets texts and visibility, while the device model's row signals lead to fitList(). Clicks and
 * keys go the other way, as actions on the page. Showing the view starts two loads under the token
 * m_shown, and hiding it, a switch of runner or destruction cancels them. An empty m_shown means
 * that nothing has been loaded for this showing.
 */
#include "ui/remote/pairingview.h"

#include "core/feed/feedstore.h"
#include "core/models/paireddevicelistmodel.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/remote/pairing/pairingpage.h"
#include "ui/design/actionrunner.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/remote/paireddevicedelegate.h"
#include "ui/remote/qrcodeview.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/spotlit.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace talvo {

namespace {

QPushButton *settingsButton(const QString &title, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(QLatin1StringView(name));
    SetButtonStyle::apply(button);
    return button;
}

QLabel *plainLabel(const QFont &font, const QColor &colour, QWidget *parent)
{
    return makePlainLabel({}, font, colour, parent);
}

// A free function has no tr() of its own, so it borrows PairingView's and the strings stay in that
// translation context. Anything but remote is titled Tailscale, so a further kind needs its own
// branch.
QString routeTitle(const PairingRoute &route)
{
    return route.kind == PairingRoute::Kind::remote ? PairingView::tr("Remote access") : PairingView::tr("Tailscale");
}

} // namespace

// Every widget is made before the first refresh() and fitList() at the end, as both use member
// pointers that are uninitialised until then. `store` and `window` may be null; what depends on
// them is then left unconnected or does nothing.
PairingView::PairingView(PairingPage &page, const FeedStore *store, ChatState *window, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_window(window)
{
    // "Pair a device": the invitation, the notice, the choice of route and the button.
    m_pairGroup = new SetGroup(tr("Pair a device"), std::nullopt, this);
    m_pairGroup->setObjectName(QStringLiteral("pairGroup"));
    m_pairGroup->card().keepsFocusOnTheCard();

    auto *code = new QWidget;
    auto *codeColumn = new QVBoxLayout(code);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(Metrics::gap);
    m_qr = new QrCodeView(code);
    codeColumn->addWidget(m_qr, 0, Qt::AlignLeft);
    m_fallback = plainLabel(monospacedFont(15), Palette::text, code);
    m_fallback->setObjectName(QStringLiteral("fallbackCode"));
    m_fallback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeColumn->addWidget(m_fallback, 0, Qt::AlignLeft);
    m_invitationRow = new SetRow(QString(), code, QString(), true);
    m_invitationRow->setObjectName(QStringLiteral("invitationRow"));
    m_pairGroup->addRow(m_invitationRow);

    auto *noticeButtons = new QWidget;
    auto *buttonColumn = new QVBoxLayout(noticeButtons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(Metrics::smallGap);
    m_openSphere = settingsButton(tr("Open Talvosphere"), "openSphereButton", noticeButtons);
    m_allowRemote = settingsButton(tr("Allow Remote Access"), "allowRemoteButton", noticeButtons);
    m_checkAgain = settingsButton(tr("Check again"), "checkAgainButton", noticeButtons);
    for (QPushButton *button : {m_openSphere, m_allowRemote, m_checkAgain})
        buttonColumn->addWidget(button, 0, Qt::AlignRight);
    m_noticeRow = new SetRow(QString(), noticeButtons, QString());
    m_noticeRow->setObjectName(QStringLiteral("noticeRow"));
    m_pairGroup->addRow(m_noticeRow);

    m_routeSelect = new QComboBox;
    m_routeSelect->setObjectName(QStringLiteral("routeSelect"));
    m_routeSelect->setAccessibleName(tr("Pair over"));
    m_routeSelect->setFont(fontFor(FontRole::body));
    m_pairOverRow = new SetRow(tr("Pair over"), m_routeSelect);
    m_pairOverRow->setObjectName(QStringLiteral("pairOverRow"));
    m_pairGroup->addRow(m_pairOverRow);

    m_invite = settingsButton(tr("Pair a device"), "inviteButton", nullptr);
    m_routeLine = new SetRow(QString(), m_invite);
    // Two objects stand for one row: refresh() shows or hides the wrapper m_routeRow, which also
    // carries the spotlight, and writes the label on the inner m_routeLine.
    m_routeRow = new Spotlit(SettingsSpotlight::pairDevice, m_routeLine);
    m_routeRow->setObjectName(QStringLiteral("routeRow"));
    m_pairGroup->addRow(m_routeRow);

    // "Paired devices": a list as tall as its rows, or "None yet" (or why it could not be read).
    m_devicesGroup = new SetGroup(
        tr("Paired devices"),
        tr("Revoke a lost phone here. It will need to pair again before it can reach this computer."), this);
    m_devicesGroup->setObjectName(QStringLiteral("devicesGroup"));
    auto *devices = new QWidget;
    auto *deviceColumn = new QVBoxLayout(devices);
    deviceColumn->setContentsMargins(0, Metrics::settingsRowInset, 0, Metrics::settingsRowInset);
    deviceColumn->setSpacing(0);
    m_devices = new PairedDeviceListModel(page, this);
    m_delegate = new PairedDeviceDelegate(this);
    m_list = new QListView(devices);
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setAccessibleName(tr("Paired devices"));
    m_list->setModel(m_devices);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without selection the view still has a current index, and that is the row the keys and the
    // context menu act on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->installEventFilter(this);
    auto *revokeAction = new QAction(tr("Revoke"), m_list);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_list->addAction(revokeAction);
    deviceColumn->addWidget(m_list);
    m_devicesGroup->addRow(devices);
    // The settings pages' own empty row, inset as every row's label is.
    m_noneYet = makeMessageRow(tr("None yet"));
    m_noneYet->setObjectName(QStringLiteral("noneYet"));
    m_devicesGroup->addRow(m_noneYet);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pairGroup);
    layout->addWidget(m_devicesGroup);

    // activated comes only from a user's choice, so refresh() may set the index without calling
    // choose(). m_offered holds the options in the same order, so one index serves both.
    connect(m_routeSelect, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_offered.size())
            m_page.choose(m_offered.at(index));
    });
    // The action captures the page and not the view, because it may finish after the view is gone,
    // and the page outlives it.
    connect(m_invite, &QPushButton::clicked, this, [this] {
        if (m_window)
            m_window->clearSpotlight(SettingsSpotlight::pairDevice);
        // The button follows busy(): no second invitation starts while one is made.
        runAction(nullptr, nullptr, [page = &m_page] { return page->createInvitation(); });
    });
    connect(m_openSphere, &QPushButton::clicked, this, [this] {
        if (m_window)
            m_window->openSettings(SettingsPage::sphere);
    });
    connect(m_allowRemote, &QPushButton::clicked, this, [this] {
        if (m_window)
            m_window->openSettings(SettingsPage::remote, SettingsSpotlight::remoteAccess);
    });
    // refresh() leaves this button's enabled state alone, so the button itself is handed to
    // runAction. The check takes no token from m_shown: hiding the page does not cancel it.
    connect(m_checkAgain, &QPushButton::clicked, this,
            [this] { runAction(m_checkAgain, nullptr, [page = &m_page] { return page->refreshRoute(); }); });
    connect(m_delegate, &PairedDeviceDelegate::revokeClicked, this, &PairingView::revoke);
    connect(revokeAction, &QAction::triggered, this, [this] { revoke(m_list->currentIndex()); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_devices, signal, this, &PairingView::fitList);
    connect(m_devices, &QAbstractItemModel::modelReset, this, &PairingView::fitList);
    connect(&page, &PairingPage::changed, this, &PairingView::refresh);
    if (store) {
        m_switches = store->state().runner.switches;
        connect(store, &FeedStore::runnerChanged, this, [this, store] {
            if (std::exchange(m_switches, store->state().runner.switches) != m_switches)
                runnerSwitched();
        });
    }
    if (window) {
        // The lambda reads the QPointer m_window, which turns null when the window goes. The
        // signal tells of changes only, hence the setOn() after it for a spotlight already on.
        connect(window, &ChatState::spotlightChanged, this,
                [this] { m_routeRow->setOn(m_window && m_window->spotlight() == SettingsSpotlight::pairDevice); });
        m_routeRow->setOn(window->spotlight() == SettingsSpotlight::pairDevice);
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            checkRouteWhileShown();
    });
    refresh();
    fitList();
}

// The page outlives the view, so loads still running would go on without it unless they are
// cancelled here.
PairingView::~PairingView()
{
    if (m_shown)
        m_shown->cancel();
}

// Copies the page's whole state into the widgets, so it can be called at any time and needs no
// word of what changed. Rows are shown or hidden, never made or removed.
void PairingView::refresh()
{
    const bool inSphere = m_page.inSphere();
    const QList<PairingRoute> routes = m_page.routes();
    const std::optional<PairingRoute> route = m_page.route();
    const std::optional<PairingPage::Notice> notice = m_page.notice();
    const bool everything = m_page.everything();
    const std::optional<GatewayInvitation> &invitation = m_page.invitation();

    const bool invited = invitation && m_page.invited();
    if (invited) {
        m_invitationRow->setAbout(*m_page.invited() + tr(". Valid for two minutes. The code is single-use."));
        m_qr->setPayload(invitation->qrPayload());
        // A payload that yields no image leaves modules() null, and the empty 180 by 180 square is
        // then hidden.
        m_qr->setVisible(!m_qr->modules().isNull());
        m_fallback->setText(tr("Fallback code: %1").arg(invitation->code));
        m_fallback->setVisible(everything && !inSphere);
    } else {
        m_qr->setPayload(std::nullopt); // no code of an invitation gone stays behind
    }
    m_invitationRow->setVisible(invited);

    const bool noticeShown = !inSphere && notice;
    if (noticeShown) {
        m_noticeRow->setLabel(notice->title);
        m_noticeRow->setAbout(notice->text);
        m_allowRemote->setVisible(everything && m_page.hasRemoteAccess() && routes.isEmpty());
    }
    m_noticeRow->setVisible(noticeShown);

    // changed() may bring the same routes again; the select is refilled only when the list
    // differs, so its entries stay put otherwise.
    if (routes != m_offered) {
        m_offered = routes;
        const QSignalBlocker quiet(m_routeSelect);
        m_routeSelect->clear();
        for (const PairingRoute &offered : routes)
            m_routeSelect->addItem(routeTitle(offered));
    }
    // A route missing from the list gives index -1, which leaves the select with no entry chosen.
    if (route)
        m_routeSelect->setCurrentIndex(int(routes.indexOf(*route)));
    m_pairOverRow->setVisible(!inSphere && routes.size() >= 2);

    // A route check that found no way leaves the row out; the notice says what to do.
    m_routeRow->setVisible(inSphere || !m_page.tailnet() || !routes.isEmpty());
    m_routeLine->setLabel(m_page.routeText());
    const bool busy = m_page.busy();
    m_invite->setText(busy ? tr("Creating…") : invitation ? tr("Create new invitation") : tr("Pair a device"));
    // When inSphere() holds, no route is needed; otherwise the button waits for one.
    m_invite->setEnabled(!busy && (inSphere || route));

    // The problem is the runner's sentence or ours: the group shows it as plain text.
    m_pairGroup->setProblem(m_page.problem());

    // An empty list is "None yet" only when it was read.
    const std::optional<QString> &unread = m_page.devicesProblem();
    // Only the text is chosen here. Whether the row shows is up to fitList(), which goes by the
    // number of devices listed.
    m_noneYet->setLabel(unread ? tr("Couldn't read the paired devices. %1").arg(*unread) : tr("None yet"));
}

void PairingView::fitList()
{
    const int rows = m_devices->rowCount();
    // Three phones make 3 * 52 = 156 px. The delegate's rows must have this same height, since the
    // list shows no scroll bar to reach what is cut off.
    m_list->setFixedHeight(rows * PairedDeviceDelegate::rowHeight);
    // The list's row goes with it, its hairline too.
    m_list->setVisible(rows > 0);
    m_list->parentWidget()->setVisible(rows > 0);
    m_noneYet->setVisible(rows == 0);
}

// The click on a row, the context menu and the keys all end here. An invalid index, as when no row
// is current, and a row already being revoked are ignored, so a second press sends no second
// request.
void PairingView::revoke(const QModelIndex &index)
{
    if (!index.isValid() || index.data(PairedDeviceListModel::RevokingRole).toBool())
        return;
    // The device is copied out first: the index is good only until the model next changes, while
    // the action may run longer.
    const PairedGatewayDevice device = m_devices->device(index.row());
    // Its failure goes to the page's problem line; the row stays dimmed until the answer.
    runAction(nullptr, nullptr, [page = &m_page, device] { return page->revoke(device); });
}

// Only the route is checked again, not the devices, and under the token of the current showing, so
// hiding the page cancels this check too.
void PairingView::checkRouteWhileShown()
{
    if (m_shown && isVisible())
        runDetached(m_page.refreshRoute(*m_shown), Logger::remote(),
                    QStringLiteral("checking the pairing route failed: "));
}

// The order matters: the old runner's loads are cancelled before the page forgets it, and only
// then do new loads start under a fresh token. While the view is hidden, m_shown stays empty and
// the next showEvent() does the loading.
void PairingView::runnerSwitched()
{
    if (m_shown) {
        m_shown->cancel();
        m_shown.reset();
    }
    m_page.forgetRunner();
    if (isVisible())
        startLoads();
}

// A window restored from minimised comes here with m_shown still set, as hideEvent() kept it, so
// nothing is loaded twice.
void PairingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown)
        startLoads();
}

// Callers see to it that m_shown is empty: a token overwritten here could no longer be cancelled.
// Neither load waits for the other, and each logs its failure with its own prefix.
void PairingView::startLoads()
{
    m_shown = CancellationToken();
    runDetached(m_page.loadDevices(*m_shown), Logger::remote(), QStringLiteral("reading the paired devices failed: "));
    runDetached(m_page.refreshRoute(*m_shown), Logger::remote(), QStringLiteral("checking the pairing route failed: "));
}

void PairingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window still shows the page; only going away ends its loads.
    if (event->spontaneous())
        return;
    if (m_shown) {
        m_shown->cancel();
        m_shown.reset();
    }
    if (m_window)
        m_window->clearSpotlight(SettingsSpotlight::pairDevice);
}

// Returning true takes the key away from the list even when revoke() had nothing to do; other keys
// and events pass on as usual.
bool PairingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // The row's Revoke wears the list's focus ring: Space presses it, as on any button.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Space) {
            revoke(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talvo
