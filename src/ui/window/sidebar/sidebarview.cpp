/*
 * Builds the window's sidebar: an icon strip beside a stack that holds either the shared section
 * panel (Home's tasks, conversations or settings pages under one header) or the sphere panel. The
 * chosen section lives in ChatState; its change signal runs showSection, which swaps the panels
 * and then brings the settings rows, the archived row and the overlays up to date. refreshArchived
 * and refreshSettings read the current state afresh, so several signals can lead to them and
 * repeated calls end in the same result. Whether this computer is shared is asked in the
 * background, and the answer reaches the screen through refreshSettings.
 */
#include "ui/window/sidebar/sidebarview.h"

#include "core/app/chatstate.h"
#include "core/app/sidebarhome.h"
#include "core/feed/conversationlist.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/iconbutton.h"
#include "ui/design/palette.h"
#include "ui/design/panelrows.h"
#include "ui/design/symbols.h"
#include "ui/design/windowdragarea.h"
#include "ui/pages/workspace/spherepanel.h"
#include "ui/window/sidebar/conversationspanel.h"
#include "ui/window/sidebar/iconstrip.h"
#include "ui/window/sidebar/sidebarlist.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace talvo {

namespace {

// Left and right margin of the section's column. The constructor and the chromeChanged handler
// both set the margins, so they share this value.
constexpr int sideInset = 16;

} // namespace

// m_home is made from m_feed and not from the parameter, which has been moved from by then; m_feed
// must therefore stay declared before m_home. The body uses m_feed and m_actions for the same
// reason.
SidebarView::SidebarView(ChatState &state, FeedView feed, WindowActions actions, Settings &defaults,
                         std::function<void()> onNewTask, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_feed(std::move(feed))
    , m_actions(std::move(actions))
    , m_defaults(defaults)
    , m_home(new SidebarHome(m_feed, state, defaults, this))
{
    setObjectName(QStringLiteral("sidebar"));
    auto *row = new QHBoxLayout(this);
    // The one pixel left free on the right is where paintEvent draws the dividing line; without it
    // the panels would cover the line.
    row->setContentsMargins(0, 0, 1, 0);
    row->setSpacing(0);
    m_rail = new IconStrip(m_feed, state, *m_home, m_actions);
    row->addWidget(m_rail);
    connect(m_rail, &IconStrip::sectionChosen, this, &SidebarView::focusSection);
    // Plain layers, not stacked widgets: a screen reader names a stacked widget ("layered pane")
    // on every move into the sidebar.
    auto *panels = new QWidget;
    m_panels = new QStackedLayout(panels);
    row->addWidget(panels, 1);

    m_section = new QWidget;
    // The focus of a section chosen: a screen reader says its name, Tab goes on to its controls.
    m_section->setFocusPolicy(Qt::ClickFocus);
    // A child of the section but in no layout: placeOverlays gives it its place over the top bar.
    m_drag = new WindowDragArea(m_section);
    auto *column = new QVBoxLayout(m_section);
    column->setContentsMargins(sideInset, int(state.chrome().bar), sideInset, 0);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    header->setContentsMargins(0, 0, 0, 12);
    // A narrow panel fades the title's end rather than cutting it off at its edge.
    m_title = new FadeTruncated;
    m_title->setFont(sidebarFont(24, QFont::DemiBold));
    m_title->setSmallestSize(18); // "Conversations" whole beside the panel's buttons
    m_title->setColor(Palette::text);
    m_title->setFixedHeight(32);
    header->addSpacing(10);
    header->addWidget(m_title, 1);
    // The layout puts its own spacing of 4 between title and button, so 6 more makes the gap 10,
    // equal to the one before the title.
    header->addSpacing(10 - header->spacing());
    m_options = new QMenu(this);
    // The menu is filled anew each time it is about to show, so its check marks match the settings
    // of that moment.
    connect(m_options, &QMenu::aboutToShow, this, &SidebarView::buildOptions);
    m_optionsButton = new IconButton(QStringLiteral("ellipsis"), true, false, 32, [this] {
        m_options->popup(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    });
    m_optionsButton->setName(tr("Home options"));
    header->addWidget(m_optionsButton);
    column->addLayout(header);

    m_searchBox = new QWidget;
    // 34 for the box that eventFilter paints and 8 of empty space under it. The bottom margin of 8
    // below keeps the field centred in the box and not in the whole widget.
    m_searchBox->setFixedHeight(34 + 8);
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(10, 0, 10, 8);
    searchRow->setSpacing(8);
    m_searchField = new QLineEdit;
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setAccessibleName(tr("Search"));
    m_searchField->setFont(sidebarFont(13));
    QPalette field = m_searchField->palette();
    field.setColor(QPalette::Text, Palette::text);
    // A clear base lets the outline painted on m_searchBox show through the field.
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_searchField->setPalette(field);
    m_searchField->installEventFilter(this);
    // With the left margin of 10 the field starts at 24, just past the magnifying glass, which
    // eventFilter paints from 10 to 22.
    searchRow->addSpacing(14);
    searchRow->addWidget(m_searchField, 1);
    m_searchBox->installEventFilter(this);
    m_searchBox->hide();
    column->addWidget(m_searchBox);
    // One field, a search of its own for each list: what is typed over the conversations
    // leaves Home's tasks unfiltered, and each list's words come back with it.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The text belongs to the list on show now, so the section must already be current when
        // the field changes. Each stored text and its list's search are set together, which lets
        // showSection put the text back without searching again.
        if (showsConversations()) {
            m_conversationsSearch = text;
            m_conversations->setSearch(text);
        } else {
            m_homeSearch = text;
            m_home->setSearch(text);
        }
    });

    auto *lists = new QWidget;
    m_lists = new QStackedLayout(lists);
    m_list = new SidebarListView(m_home->model(), m_feed, state, m_actions, {std::move(onNewTask)});
    m_lists->addWidget(m_list);
    m_settings = new QWidget;
    auto *pages = new QVBoxLayout(m_settings);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(2);
    // The stretch stays last: refreshSettings inserts its rows by index from 0, which keeps them
    // above it and packed at the top.
    pages->addStretch(1);
    m_lists->addWidget(m_settings);
    m_conversations = new ConversationsPanel(m_feed, state, m_actions);
    m_lists->addWidget(m_conversations);
    column->addWidget(lists, 1);
    column->addSpacing(8);

    m_archived = new ArchivedRow([this] { m_state.setTrail(WindowTrail{{WindowStep::archived()}}); });
    column->addWidget(m_archived);
    m_panels->addWidget(m_section);

    // Also outside the layouts: it sits in the top bar, above the column, where placeOverlays
    // moves it.
    m_searchButton = new IconButton(
        QStringLiteral("magnifyingglass"), false, false, 32, [this] { toggleSearch(); }, m_section);
    m_searchButton->setName(tr("Search"));
    // The section is sized by the layouts after the sidebar's own resize: its overlays follow
    // its size, not the sidebar's.
    m_section->installEventFilter(this);

    connect(&state, &ChatState::sectionChanged, this, &SidebarView::showSection);
    connect(&state, &ChatState::trailChanged, this, [this] {
        refreshArchived();
        refreshSettings();
    });
    // The column belongs to m_section's layout. The bar's height is both the column's top margin
    // and the measure for the overlays, so both follow a change of chrome.
    connect(&state, &ChatState::chromeChanged, this, [this, column] {
        column->setContentsMargins(sideInset, int(m_state.chrome().bar), sideInset, 0);
        placeOverlays();
    });
    connect(m_home, &SidebarHome::rebuilt, this, &SidebarView::refreshArchived);
    connect(&m_feed.conversations(), &ConversationList::servedChanged, this, &SidebarView::showSection);
    connect(&m_feed.store(), &FeedStore::runnerChanged, this, &SidebarView::refreshSharing);
    connect(&defaults, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1StringView(SidebarHome::everythingKey))
            refreshSettings();
    });
    if (m_actions.remoteAccessOn)
        refreshSettings();
    // The connections above bring only later changes; this shows the section the state holds
    // already.
    showSection();
    refreshArchived();
}

// Stops a sharing lookup still under way. Its coroutine also holds the sidebar by QPointer, so an
// answer that arrives later finds nothing to write to.
SidebarView::~SidebarView()
{
    if (m_sharingLookup)
        m_sharingLookup->cancel();
}

void SidebarView::setSidebarWidth(int width) { setFixedWidth(width); }

// Does nothing while the sphere panel is in front, since m_section is then hidden and could not
// take the focus.
void SidebarView::focusSection()
{
    if (m_panels->currentWidget() == m_section)
        m_section->setFocus(Qt::OtherFocusReason);
}

// The chosen section alone is not enough: while the feed does not serve conversations, that
// section shows Home. Title, search and archived row all go by this answer, so they agree on which
// list is in front.
bool SidebarView::showsConversations() const
{
    return m_feed.conversations().served() && m_state.section() == PanelSection::conversations;
}

SpherePanel *SidebarView::spherePanel() const { return m_sphere; }

// Rows come back in the order they were created, which is the order of the pages. refreshSettings
// compares the two index by index and relies on this.
QList<SettingsRow *> SidebarView::settingsRows() const
{
    return m_settings->findChildren<SettingsRow *>(Qt::FindDirectChildrenOnly);
}

// Runs on a change of section and also when conversations start or stop being served, so it may be
// called with the section unchanged. A sphere panel already showing is then kept as it is.
void SidebarView::showSection()
{
    const PanelSection section = m_state.section();
    if (section == PanelSection::sphere) {
        // Each showing is a fresh panel: its folds, its model and its refresh start over.
        if (!m_sphere) {
            SpherePanelModel::Parts parts;
            parts.runner = m_actions.sphereRunner;
            m_sphere = new SpherePanel(m_state, std::move(parts));
            m_panels->addWidget(m_sphere);
        }
        m_panels->setCurrentWidget(m_sphere);
        return;
    }
    m_panels->setCurrentWidget(m_section);
    // Later: the change may come from the panel's own call.
    if (m_sphere)
        m_sphere->deleteLater();
    // Cleared at once, though the old panel lives until the event loop deletes it, so a quick
    // return to the section makes a new panel and does not reuse the dying one.
    m_sphere = nullptr;
    const bool settings = section == PanelSection::settings;
    const bool conversations = showsConversations();
    m_title->setText(settings ? tr("Settings") : (conversations ? tr("Conversations") : tr("Home")));
    m_title->setAccessibleName(m_title->text());
    m_section->setAccessibleName(m_title->text());
    m_optionsButton->setVisible(!settings && !conversations);
    m_searchButton->setVisible(!settings);
    // m_searching outlives a visit to Settings: the box is only hidden there and comes back with
    // the next list.
    m_searchBox->setVisible(m_searching && !settings);
    if (!settings) {
        // The list is already filtered by the text put back here, so the textChanged handler need
        // not run and send it the same search again.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->setText(conversations ? m_conversationsSearch : m_homeSearch);
    }
    m_lists->setCurrentWidget(
        settings ? m_settings
                 : (conversations ? static_cast<QWidget *>(m_conversations) : static_cast<QWidget *>(m_list)));
    // The rows below are first drawn from the last known answer; a new one redraws them when it
    // arrives.
    if (settings)
        refreshSharing();
    refreshSettings();
    refreshArchived();
    placeOverlays();
}

// The row appears on Home only, and only with at least one archived task. Home includes the
// conversations section while that is not served.
void SidebarView::refreshArchived()
{
    const bool home = m_state.section() != PanelSection::settings && m_state.section() != PanelSection::sphere
        && !showsConversations();
    const qsizetype count = m_home->archivedCount();
    m_archived->setCount(count);
    const std::optional<WindowStep> last = m_state.trail().last();
    m_archived->setOn(last && last->kind == WindowStep::Kind::archived);
    m_archived->setVisible(home && count >= 1);
}

// Rows are rebuilt only when the list of pages differs. Otherwise the widgets stay, with any focus
// they hold, and only their marks are set again.
void SidebarView::refreshSettings()
{
    const bool everything = m_home->showEverything();
    // The callback is optional; without one, remote access counts as off.
    const bool remote = m_actions.remoteAccessOn && m_actions.remoteAccessOn();
    const QList<SettingsPage> pages = shownSettingsPages(everything, remote, m_sharingOn);
    const std::optional<WindowStep> last = m_state.trail().last();
    const auto onPage = [&last](SettingsPage page) {
        return last && last->kind == WindowStep::Kind::settings && last->page == page;
    };
    QList<SettingsRow *> rows = settingsRows();
    // The sizes are compared first: when they differ the loop never starts, so pages.at(i) stays
    // in range.
    bool same = rows.size() == pages.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows.at(i)->page() == pages.at(i);
    if (!same) {
        // A deleted widget leaves its layout by itself, so only the stretch remains. Inserting at
        // 0, 1, 2 and so on then puts the new rows in page order before it.
        qDeleteAll(rows);
        rows.clear();
        auto *column = static_cast<QVBoxLayout *>(m_settings->layout());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const SettingsPage page = pages.at(i);
            auto *row = new SettingsRow(
                page, false, [this, page] { m_state.openSettings(page); }, m_settings);
            column->insertWidget(int(i), row);
            rows.append(row);
        }
    }
    for (SettingsRow *row : std::as_const(rows))
        row->setOn(onPage(row->page()));
}

// Asks at most once for each state of the runner's connection. runnerChanged can fire with the
// state unchanged, and such a call returns early. m_lookedUp lets the first call through, when
// m_lookedUpAt holds no real state yet.
void SidebarView::refreshSharing()
{
    if (m_state.section() != PanelSection::settings || !m_actions.sharesThisMac)
        return;
    const RunnerConnection::State at = m_feed.state().runner.connection.state;
    if (m_lookedUp && at == m_lookedUpAt)
        return;
    // Noted before the answer is in, so further signals during the lookup do not start another. A
    // lookup that gives no answer leaves m_sharingOn at its last value.
    m_lookedUp = true;
    m_lookedUpAt = at;
    if (m_sharingLookup)
        m_sharingLookup->cancel();
    if (m_home->showEverything())
        return;
    const CancellationToken cancel;
    // The member keeps the token also given to the coroutine, so the destructor or the next lookup
    // can cancel this one.
    m_sharingLookup = cancel;
    // The lambda captures nothing and takes all it needs as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would be gone with the lambda object at the
    // first suspension.
    runDetached(
        [](QPointer<SidebarView> self, decltype(m_actions.sharesThisMac) ask,
           CancellationToken cancel) -> QCoro::Task<> {
            auto asking = ask(cancel);
            const std::optional<bool> on = co_await asking;
            // A lookup replaced or cancelled, or a sidebar gone, writes nothing.
            if (!self || cancel.isCancelled() || !on)
                co_return;
            self->m_sharingOn = *on;
            self->refreshSettings();
        }(this, m_actions.sharesThisMac, cancel),
        Logger::runner(), QStringLiteral("asking whether this computer is shared failed: "));
}

void SidebarView::buildOptions()
{
    m_options->clear();
    m_options->addSection(tr("Group by"));
    // Each half of the menu has its own exclusive group, so a choice of grouping leaves the check
    // mark of the archiving half alone.
    auto *grouping = new QActionGroup(m_options);
    grouping->setExclusive(true);
    const GroupBy by = m_home->groupBy();
    for (GroupBy choice : allGroupBy) {
        QAction *action =
            m_options->addAction(choice == GroupBy::type ? QStringLiteral("Type") : QStringLiteral("Status"));
        action->setCheckable(true);
        action->setChecked(choice == by);
        action->setActionGroup(grouping);
        connect(action, &QAction::triggered, this, [this, choice] { m_home->setGroupBy(choice); });
    }
    m_options->addSeparator();
    m_options->addSection(tr("Archive completed"));
    auto *archiving = new QActionGroup(m_options);
    archiving->setExclusive(true);
    for (ArchiveAfter after : allArchiveAfter) {
        QAction *action = m_options->addAction(menuLabel(after));
        action->setCheckable(true);
        action->setChecked(after == m_state.archiveAfter());
        action->setActionGroup(archiving);
        connect(action, &QAction::triggered, this, [this, after] { m_state.setArchiveAfter(after); });
    }
}

void SidebarView::toggleSearch()
{
    m_searching = !m_searching;
    m_searchButton->setOn(m_searching);
    m_searchBox->setVisible(m_searching && m_state.section() != PanelSection::settings);
    // The focus waits for the next turn of the event loop, when the box just shown has been laid
    // out. By then the search may be closed again, hence the check for visibility. Turning the
    // search off drops the words of both lists.
    if (m_searching)
        QTimer::singleShot(0, m_searchField, [field = QPointer<QLineEdit>(m_searchField)] {
            if (field && field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        });
    else
        clearSearches();
}

void SidebarView::closeSearch()
{
    m_searching = false;
    m_searchButton->setOn(false);
    m_searchBox->hide();
    clearSearches();
}

// Clearing the field only reaches the list on show, and not even that when the field is already
// empty, as no textChanged comes then. Both stored texts and both searches are therefore cleared
// by hand.
void SidebarView::clearSearches()
{
    m_searchField->clear();
    m_homeSearch.clear();
    m_conversationsSearch.clear();
    m_home->setSearch(QString());
    m_conversations->setSearch(QString());
}

// Watches three widgets: the section for its size, the search field for Escape and focus, and the
// search box to paint it without a subclass. Events not taken here go on to their widget.
bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_section && event->type() == QEvent::Resize)
        placeOverlays();
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Escape closes the search; with a modifier held the key goes on to the
        // field.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closeSearch();
            key->accept();
            return true; // taken: the window does not go back
        }
    }
    if (watched == m_searchBox && event->type() == QEvent::Paint) {
        QPainter painter(m_searchBox);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the 1 pixel outline on whole pixels, so its straight sides
        // stay sharp: the box of 34 is drawn from 0.5 to 33.5.
        const QRectF box = QRectF(0, 0, m_searchBox->width(), 34).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(m_searchField->hasFocus() ? Palette::white25 : Palette::white10, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 10, 10);
        paintSymbol(painter, QRectF(10, 11, 12, 12), QStringLiteral("magnifyingglass"), Palette::textTertiary);
        return true;
    }
    // The outline's colour depends on the field's focus, but a focus change does not repaint the
    // parent box, so it is asked for here.
    if (watched == m_searchField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_searchBox->update();
    return QWidget::eventFilter(watched, event);
}

// Lowers the drag area beneath the section's other children and raises the button above them, so
// that a press on the button is not taken as a drag. The button is 32 wide and ends 10 short of
// the right edge: a section of 260 puts it at 218, and a bar of 52 puts its top at 10.
void SidebarView::placeOverlays()
{
    const qreal bar = m_state.chrome().bar;
    m_drag->setGeometry(0, 0, m_section->width(), int(bar));
    m_drag->lower();
    m_searchButton->move(m_section->width() - 10 - 32, int((bar - 32) / 2));
    m_searchButton->raise();
}

void SidebarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::card);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Palette::white08);
}

} // namespace talvo
