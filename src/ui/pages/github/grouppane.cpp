/*
 * Shows a work group's page as a list in which only rows near the view have widgets. The model
 * supplies the rows; its signals have changed rows measured again and start the m_place timer,
 * after which placeWidgets makes missing frames and drops distant ones. rowHeight answers for rows
 * without a widget too, so the list can be laid out first. Frames and heights are kept by row id,
 * while m_cards keeps each item's busy flag and problem, so a card made again after scrolling
 * looks as it did. Choices on a card run in the detached coroutine start(), which reports back
 * through setCardState.
 */
#include "ui/pages/github/grouppane.h"

#include "core/platform/cancellation.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "ui/cards/answercards.h"
#include "ui/design/bones.h"
#include "ui/design/browseropen.h"
#include "ui/design/heading.h"
#include "ui/design/linetabs.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/textbutton.h"
#include "ui/design/widgetrows.h"
#include "ui/pages/github/connectgithubcard.h"
#include "ui/pages/github/githubcard.h"
#include "ui/pages/github/grouppanedelegate.h"
#include "ui/pages/github/grouprows.h"
#include "ui/pages/github/workfilters.h"
#include "ui/settings/upcomingroutinecard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talvo {

namespace {

using Kind = GroupPaneRow::Kind;

const Logger &gitHubLogger()
{
    static const Logger logger(QStringLiteral("github"));
    return logger;
}

// The list, with its pending layout done on request: rows are measured before widgets go in.
class GroupList : public WidgetRowsView
{
public:
    using WidgetRowsView::WidgetRowsView;
    // The base class keeps this call protected; placeWidgets needs it so that visualRect answers
    // from up-to-date positions.
    void settle() { executeDelayedItemsLayout(); }
};

// The frame of a row's widget: the widget, then the room before the next row. A row the user
// works with takes the presses on its widget; a press in the room, or on a row that takes
// none, reaches the page behind and closes it.
class PaneRowFrame : public WidgetRow
{
public:
    PaneRowFrame(QWidget *content, int gap, bool takesPresses)
        : m_takesPresses(takesPresses)
    {
        // The list's viewport reads Base behind its rows, which would make labels take the
        // Text colour over their own: a row is on the window like the page.
        setBackgroundRole(QPalette::Window);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, gap);
        layout->setSpacing(0);
        // The page's last row is taller by its foot, which stays empty under the widget.
        layout->addWidget(content, 0, Qt::AlignTop);
        m_content = content;
    }

    QWidget *content() const override { return m_content; }
    // Takes over the new widget. Deleting the old one also takes it out of the layout, so the
    // frame never holds two.
    void setContent(QWidget *content)
    {
        delete m_content;
        m_content = content;
        static_cast<QVBoxLayout *>(layout())->addWidget(content, 0, Qt::AlignTop);
    }

    // The side margins are 0, so the content is measured at the row's full width. Content 120 px
    // high with a gap of 12 gives 132; the page's foot is not included.
    int rowHeight(int width) const
    {
        const QMargins margins = layout()->contentsMargins();
        const int inner = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                         : m_content->sizeHint().height();
        return margins.top() + inner + margins.bottom();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Both the content's geometry and the event's position are in the frame's coordinates, so
        // a press in the gap below the content falls outside. An ignored press goes on to the
        // list's viewport, where eventFilter handles it.
        if (m_takesPresses && m_content->geometry().contains(event->position().toPoint()))
            event->accept();
        else
            event->ignore();
    }

private:
    QWidget *m_content;
    bool m_takesPresses;
};

LineTabs::Counts countsOf(const GroupPaneRules::TabCounts &counts)
{
    LineTabs::Counts shown{{WorkList::Tab::running, counts.running}, {WorkList::Tab::done, counts.done}};
    // A missing to-do count adds no entry, so the tabs can tell it from a count of 0.
    if (counts.todo)
        shown.insert(WorkList::Tab::todo, *counts.todo);
    return shown;
}

bool takesPresses(Kind kind) { return kind != Kind::title && kind != Kind::bones && kind != Kind::boardBones; }

} // namespace

// The model is given the member m_feed because the parameter has been moved into it, which needs
// m_feed declared before m_model. The row widgets are not made here: that waits for placeWidgets.
GroupPane::GroupPane(FeedView feed, Settings &defaults, WorkType kind, GroupPaneModel::Tasks tasks, Actions actions,
                     GroupPaneMakers makers, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_defaults(defaults)
    , m_actions(std::move(actions))
    , m_makers(std::move(makers))
    , m_model(new GroupPaneModel(m_feed, defaults, std::move(kind), std::move(tasks), this))
    , m_list(new GroupList(this))
    , m_delegate(new GroupPaneDelegate(this))
    , m_noticeStates(new CardStates(this))
{
    m_noticeStates->followRunner(m_feed.store());
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::window);
    setPalette(colours);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(m_model->kind().label());

    // One column of at most 540 px, centred; presses beside it land on the page itself.
    auto *column = new QWidget(this);
    column->setMaximumWidth(columnWidth);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    // The stretch of 100 against 1 gives the column nearly all the width until it reaches its
    // maximum; the sides then share the rest. A page 1000 px wide leaves 230 px on each side.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(20, 16, 20, 0);
    inner->addWidget(m_list);

    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows can be tall cards, and scrolling by item would jump a whole card at a time.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus); // Tab goes through the rows' own controls
    m_list->setResizeMode(QListView::Adjust);
    m_list->setAccessibleName(m_model->kind().label());
    // Neither the viewport nor the list fills its background, so the page's window colour shows
    // behind the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);

    // With an interval of 0 the placing waits for the event loop, and several starts before that
    // end in a single run.
    m_place.setSingleShot(true);
    m_place.setInterval(0);
    connect(&m_place, &QTimer::timeout, this, &GroupPane::placeWidgets);
    const auto place = [this] { m_place.start(); };
    // The foot moves with the last row: the rows that end the page now and ended it before
    // are measured again.
    const auto placeAfterRows = [this] {
        // With five rows this measures rows 3 and 4; the lower bound keeps the index valid when
        // one row or none is left.
        for (int row = std::max(0, m_model->rowCount() - 2); row < m_model->rowCount(); ++row)
            m_delegate->remeasure(m_model->index(row));
        m_place.start();
    };
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int) {
        // The row above the new ones may have ended the page until now and carried its foot. Rows
        // added at 5 have row 4 measured again; rows added at the top have none above them.
        if (first > 0)
            m_delegate->remeasure(m_model->index(first - 1));
        m_place.start();
    });
    connect(m_model, &QAbstractItemModel::rowsMoved, this, placeAfterRows);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, placeAfterRows);
    // Runs before the removal, while the model can still give the ids of the rows that are about
    // to go.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        // The list deletes their widgets; a row of the same id made again gets a new one.
        for (int row = first; row <= last; ++row)
            forget(m_model->rows().at(row).id);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &GroupPane::rowsChanged);
    connect(m_model, &GroupPaneModel::rebuilt, this, &GroupPane::followModel);

    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &GroupPane::tick);
}

GroupPane::~GroupPane()
{
    // Cards are deleted with the list; the measuring one is ours.
    delete m_measure;
}

// Gives null for a row that is painted or has no widget at the moment, so callers must check. The
// cast relies on m_frames holding nothing but PaneRowFrame objects.
QWidget *GroupPane::rowWidget(const QString &id) const
{
    const QPointer<QWidget> frame = m_frames.value(id);
    return frame ? static_cast<PaneRowFrame *>(frame.data())->content() : nullptr;
}

GitHubCard *GroupPane::card(const QString &itemID) const
{
    // The "card/" prefix is part of the model's row id. choose and setCardState build the same
    // key, so all three must stay alike.
    return qobject_cast<GitHubCard *>(rowWidget(QStringLiteral("card/") + itemID));
}

LineTabs *GroupPane::tabs() const { return qobject_cast<LineTabs *>(rowWidget(QStringLiteral("tabs"))); }

WorkFilters *GroupPane::filters() const { return qobject_cast<WorkFilters *>(rowWidget(QStringLiteral("filters"))); }

// Makes a row's widget without a parent; the frame it goes into takes it over. Null means the row
// has no widget, and both makeFrame and placeWidgets then pass it by.
QWidget *GroupPane::makeContent(const GroupPaneRow &row)
{
    switch (row.kind) {
    case Kind::title: {
        QLabel *title = makePlainLabel(row.text, fontFor(FontRole::pageTitle), Palette::text);
        markAsHeading(title);
        return title;
    }
    case Kind::tabs: {
        auto *tabs = new LineTabs(m_model->tab(), countsOf(m_model->counts()));
        // The pick goes to the model alone; the tabs are brought in line by followModel once the
        // model has rebuilt its rows.
        connect(tabs, &LineTabs::picked, this, [this](WorkList::Tab tab) { m_model->pick(tab); });
        return tabs;
    }
    case Kind::filters: {
        const WorkType &kind = m_model->kind();
        auto *filters = new WorkFilters(
            m_defaults,
            {GroupPaneModel::projectsKey(kind), GroupPaneModel::reposKey(kind), GroupPaneModel::milestonesKey(kind)});
        filters->setColumns(m_model->unfiltered());
        return filters;
    }
    case Kind::connect:
        return new ConnectGitHubCard(ConnectGitHubCard::groupLine(), m_actions.connectGitHub);
    case Kind::notice: {
        InlineNotice::Answer answer = m_actions.answerNotice;
        // Stands in for a missing action with a coroutine that ends at once, so the notice always
        // gets something it can call and await.
        if (!answer)
            answer = [](QString, std::optional<QString>, std::optional<QDateTime>) -> QCoro::Task<> { co_return; };
        return new InlineNotice(std::get<WatchNotice>(row.payload), std::move(answer), m_noticeStates);
    }
    case Kind::card: {
        const auto &item = std::get<GitHubWork::Item>(row.payload);
        auto *card = new GitHubCard(item, m_feed.now());
        // An item without an entry is idle, because setCardState removes entries that are neither
        // busy nor in trouble. This is how a card dropped by scrolling gets its state back.
        const CardState state = m_cards.value(item.id);
        card->setBusy(state.busy);
        card->setProblem(state.problem);
        // The lambdas keep a copy of the id and not the item, whose place in the model may change
        // or vanish while the card lives.
        const QString id = item.id;
        connect(card, &GitHubCard::chosen, this, [this, id](const CardOption &option) { choose(id, option); });
        connect(card, &GitHubCard::putOff, this, [this, id] {
            // Putting off is ignored while a job on the same item is starting.
            if (m_actions.putOff && !m_cards.value(id).busy)
                m_actions.putOff(id);
        });
        return card;
    }
    case Kind::routine:
        return new UpcomingRoutineCard(std::get<RunnerRoutine>(row.payload), [feed = m_feed] { return feed.now(); });
    case Kind::task: {
        const auto &task = std::get<GroupTask>(row.payload);
        std::function<void()> open = [this, job = task.job.job->id] {
            if (m_actions.openJob)
                m_actions.openJob(job);
        };
        // A task row comes from the host's maker when there is one, otherwise from the plain row.
        return m_makers.task ? m_makers.task(task, std::move(open)) : PlainGroupRow::forTask(task, std::move(open));
    }
    case Kind::boardBones:
        return new CardBones(3);
    case Kind::bones:
        return new CardBones(2);
    case Kind::archiveLink: {
        auto *link = new TextButton(row.text, fontFor(FontRole::caption), Palette::textTertiary);
        connect(link, &TextButton::clicked, this, [this] {
            if (m_actions.openArchive)
                m_actions.openArchive();
        });
        auto *centred = new QWidget;
        auto *layout = new QHBoxLayout(centred);
        layout->setContentsMargins(0, Metrics::gap, 0, 0);
        layout->addStretch(1);
        layout->addWidget(link);
        layout->addStretch(1);
        return centred;
    }
    // The painted kinds have no widget. They are listed one by one, without a default, so the
    // compiler can warn when a new kind is left out.
    case Kind::heading:
    case Kind::note:
    case Kind::error:
    case Kind::boardEmpty:
    case Kind::empty:
        break;
    }
    return nullptr;
}

QWidget *GroupPane::makeFrame(const GroupPaneRow &row)
{
    QWidget *content = makeContent(row);
    if (!content)
        return nullptr;
    auto *frame = new PaneRowFrame(content, GroupPaneDelegate::gapBelow(int(row.kind)), takesPresses(row.kind));
    // A LayoutRequest on the frame tells eventFilter that the content wants another size, and the
    // stored height is then dropped.
    if (row.kind == Kind::task)
        frame->installEventFilter(this); // a task's widget changes its height by itself
    return frame;
}

// Tries the cheapest source that is right: the delegate for painted rows, then the live frame,
// then a height kept for this width, and only then a fresh measurement. The page's foot is added
// elsewhere, as placeWidgets shows.
int GroupPane::rowHeight(int row, int width) const
{
    const GroupPaneRow &shown = m_model->rows().at(row);
    if (shown.isPainted())
        return GroupPaneDelegate::paintedHeight(int(shown.kind), shown.text, width);
    if (const QPointer<QWidget> frame = m_frames.value(shown.id))
        return static_cast<PaneRowFrame *>(frame.data())->rowHeight(width);
    // A kept height counts only for the width it was measured at: one stored for 500 px is not
    // used at 480.
    const auto kept = m_heights.constFind(shown.id);
    if (kept != m_heights.cend() && kept->first == width)
        return kept->second;
    // Measured without a widget of its own: a card by the one measuring card, anything else
    // by a widget made and dropped at once.
    int height = 0;
    // The list asks for heights through a const method, but making widgets and wiring them to the
    // page needs a non-const one.
    auto *self = const_cast<GroupPane *>(this);
    if (shown.kind == Kind::card) {
        const auto &item = std::get<GitHubWork::Item>(shown.payload);
        if (!m_measure)
            self->m_measure = new GitHubCard(item, m_feed.now());
        // The measuring card still holds the previous item's data, so item, busy flag and problem
        // must all be set before its height is read; a leftover problem line would make the row
        // too tall.
        m_measure->setItem(item);
        const CardState state = m_cards.value(item.id);
        m_measure->setBusy(state.busy);
        m_measure->setProblem(state.problem);
        height = m_measure->heightForWidth(width) + GroupPaneDelegate::gapBelow(int(shown.kind));
    } else if (QWidget *frame = self->makeFrame(shown)) {
        height = static_cast<PaneRowFrame *>(frame)->rowHeight(width);
        delete frame;
    }
    // A row for which no widget was made is kept with a height of 0.
    m_heights.insert(shown.id, {width, height});
    return height;
}

// Drops only what is remembered about the row; the widget itself is not deleted here.
void GroupPane::forget(const QString &id)
{
    m_frames.remove(id);
    m_heights.remove(id);
}

void GroupPane::placeWidgets()
{
    // Laying out and putting widgets in can lead back here through signals, and m_placing stops
    // such a nested run from changing m_frames under the loops below.
    if (m_placing || m_model->rowCount() == 0)
        return;
    m_placing = true;
    // This run does the work of a start still waiting, for instance when showEvent calls in
    // directly.
    m_place.stop();
    static_cast<GroupList *>(m_list)->settle();
    const int height = m_list->viewport()->height();
    const int width = m_list->viewport()->width();
    // The rows in view and a screen around them get their widgets; beyond two screens they go.
    const QRect near(0, -height, width, 3 * height);
    // With a viewport 600 px high, widgets are made between -600 and 1199 and dropped outside
    // -1200 to 1799. The band between the two keeps a small scroll back and forth from making and
    // deleting the same row.
    const QRect far(0, -2 * height, width, 5 * height);
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        const std::optional<int> row = m_model->rowOf(it.key());
        const QModelIndex index = row ? m_model->index(*row) : QModelIndex();
        // Either the widget has been deleted elsewhere or its row has left the model; only the
        // entry needs to go.
        if (!it.value() || !index.isValid()) {
            it = m_frames.erase(it);
        } else if (!m_list->visualRect(index).intersects(far)) {
            // Clearing the row may already delete the frame. The QPointer then reads null and the
            // delete below does nothing.
            const QPointer<QWidget> gone = it.value();
            m_list->setRowWidget(index, nullptr);
            delete gone.data();
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
    bool made = false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        const QRect rect = m_list->visualRect(index);
        // Rows lie from top to bottom, so the first one below the near band ends the search.
        if (rect.top() > near.bottom())
            break;
        const GroupPaneRow &shown = m_model->rows().at(row);
        if (shown.isPainted() || !rect.intersects(near) || m_frames.value(shown.id))
            continue;
        QWidget *frame = makeFrame(shown);
        if (!frame)
            continue;
        // Entered before the frame goes into the list, so that rowHeight takes any height asked
        // for from here on from the frame itself.
        m_frames.insert(shown.id, frame);
        m_list->setRowWidget(index, static_cast<PaneRowFrame *>(frame));
        frame->show();
        made = true;
        // The row was laid out from a measured height. If the real frame plus the foot differs,
        // say 132 px against 120, the row is measured again.
        if (static_cast<PaneRowFrame *>(frame)->rowHeight(width) + footBelow(row) != rect.height())
            m_delegate->remeasure(index);
    }
    if (made)
        orderFocus();
    m_placing = false;
}

void GroupPane::orderFocus()
{
    // Widgets made later join the end of the focus chain: Tab follows the rows' order instead.
    QWidget *previous = nullptr;
    for (const GroupPaneRow &row : m_model->rows()) {
        const QPointer<QWidget> frame = m_frames.value(row.id);
        if (!frame)
            continue;
        // Collected first and linked afterwards, because setTabOrder changes the very chain this
        // loop walks.
        QList<QWidget *> focusable;
        for (QWidget *at = frame->nextInFocusChain(); at != frame && frame->isAncestorOf(at);
             at = at->nextInFocusChain()) {
            if (at->focusPolicy() & Qt::TabFocus)
                focusable.append(at);
        }
        for (QWidget *widget : std::as_const(focusable)) {
            // `previous` carries over from row to row, which links the last control of one row to
            // the first of the next. Rows without a widget are skipped.
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
}

void GroupPane::rowsChanged(const QModelIndex &first, const QModelIndex &last)
{
    // Widgets that can take new data are changed in place. Replaced ones join the end of the focus
    // chain, which is why only they call for orderFocus.
    bool remade = false;
    for (int row = first.row(); row <= last.row(); ++row) {
        const GroupPaneRow &shown = m_model->rows().at(row);
        // Dropped for rows without a widget as well: their stored height belongs to the old
        // content.
        m_heights.remove(shown.id);
        if (const QPointer<QWidget> frame = m_frames.value(shown.id)) {
            auto *rowFrame = static_cast<PaneRowFrame *>(frame.data());
            QWidget *content = rowFrame->content();
            if (auto *card = qobject_cast<GitHubCard *>(content))
                card->setItem(std::get<GitHubWork::Item>(shown.payload));
            else if (auto *notice = qobject_cast<InlineNotice *>(content))
                notice->setNotice(std::get<WatchNotice>(shown.payload));
            else if (auto *routine = qobject_cast<UpcomingRoutineCard *>(content))
                routine->setRoutine(std::get<RunnerRoutine>(shown.payload));
            else if (shown.kind == Kind::task && m_makers.updateTask
                     && m_makers.updateTask(content, std::get<GroupTask>(shown.payload))) {
                // changed in place
            } else if (shown.kind != Kind::tabs && shown.kind != Kind::filters) {
                // Tabs and filters are kept out of this branch, as followModel updates them in
                // place.
                rowFrame->setContent(makeContent(shown)); // the others are made again
                remade = true;
            }
        }
        m_delegate->remeasure(m_model->index(row));
    }
    if (remade)
        orderFocus();
    m_place.start();
}

// Either row may have no widget just now. That loses nothing, because makeContent reads the same
// values from the model when it makes one.
void GroupPane::followModel()
{
    if (LineTabs *shown = tabs()) {
        shown->setCounts(countsOf(m_model->counts()));
        shown->setTab(m_model->tab());
    }
    if (WorkFilters *shown = filters())
        shown->setColumns(m_model->unfiltered());
}

void GroupPane::choose(const QString &itemID, const CardOption &option)
{
    // Looked up by id at the moment of the choice, as the row may have moved or gone since the
    // card was made.
    const std::optional<int> row = m_model->rowOf(QStringLiteral("card/") + itemID);
    if (!row)
        return;
    const auto &item = std::get<GitHubWork::Item>(m_model->rows().at(*row).payload);
    if (option.answer == u"open") {
        // The link is checked again just before it opens.
        if (const std::optional<QUrl> url = GitHubWork::webURL(item.url))
            openInBrowser(this, *url, m_actions.openUrl);
        return;
    }
    CardState state = m_cards.value(itemID);
    // A second choice while the first is running is dropped, so an item has one start under way at
    // a time.
    if (state.busy)
        return;
    state.busy = true;
    // Marked busy before the coroutine starts, so the guard above already holds when it first
    // waits. A problem from an earlier try stays in the state until start() reports.
    setCardState(itemID, state);
    runDetached(start(itemID), gitHubLogger(), QStringLiteral("starting GitHub work failed: "));
}

// The id is taken by value because the coroutine goes on after the caller has returned, when a
// reference could be dangling.
QCoro::Task<> GroupPane::start(QString itemID)
{
    const QPointer<GroupPane> self(this);
    // A copy, since the page and its m_actions may be deleted while the call is awaited.
    const auto starting = m_actions.start;
    std::optional<QString> problem;
    if (starting) {
        try {
            // Cancelling leaves `problem` empty, so the card goes back to idle without a message;
            // other errors become a sentence to show. Without a start action nothing is awaited
            // and the busy flag is simply cleared below.
            co_await starting(itemID);
        } catch (const Cancelled &) {
        } catch (const Error &error) {
            problem = error.sentence();
        } catch (const std::exception &error) {
            problem = problemSentence(error);
        }
    }
    // The page may have gone while the runner answered: the feed still has the job.
    if (!self)
        co_return;
    self->setCardState(itemID, CardState{false, problem});
}

void GroupPane::setCardState(const QString &itemID, CardState state)
{
    // Only states worth showing are kept. A start that succeeds ends here with neither flag nor
    // problem, and its entry goes.
    if (!state.busy && !state.problem)
        m_cards.remove(itemID);
    else
        m_cards.insert(itemID, state);
    const QString id = QStringLiteral("card/") + itemID;
    // The problem line changes the card's height, so the stored one no longer holds.
    m_heights.remove(id);
    // The card may be out of reach of the view; the state then waits in m_cards until makeContent
    // builds it again.
    if (GitHubCard *shown = card(itemID)) {
        shown->setBusy(state.busy);
        shown->setProblem(state.problem);
    }
    if (const std::optional<int> row = m_model->rowOf(id))
        m_delegate->remeasure(m_model->index(*row));
}

// Only rows with a live widget need the new time, as a card made later asks the feed for it.
void GroupPane::tick()
{
    const QDateTime now = m_feed.now();
    for (const QPointer<QWidget> &frame : std::as_const(m_frames)) {
        if (frame) {
            QWidget *content = static_cast<PaneRowFrame *>(frame.data())->content();
            if (auto *card = qobject_cast<GitHubCard *>(content))
                card->setNow(now);
            else if (auto *routine = qobject_cast<UpcomingRoutineCard *>(content))
                routine->retime();
        }
    }
}

void GroupPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->shown();
    // The timer stands still while the page is hidden, so the shown times are brought up to date
    // before it starts again.
    tick();
    m_tick.start();
    if (GroupPaneRules::isGitHubGroup(m_model->kind()) && m_actions.refresh)
        runDetached(m_actions.refresh(), gitHubLogger(), QStringLiteral("refreshing GitHub work failed: "));
    // Called directly and not through the timer, so the rows have their widgets without another
    // turn of the event loop.
    placeWidgets();
}

void GroupPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

void GroupPane::keyPressEvent(QKeyEvent *event)
{
    // Without a close action Escape is left to the base class, which lets it go on to the parent.
    if (event->key() == Qt::Key_Escape && m_actions.close) {
        m_actions.close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Gets the presses beside the column. Those inside the list that no row takes are caught earlier,
// in eventFilter.
void GroupPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_actions.close) {
        m_actions.close();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Listens to three kinds of object: the viewport for presses and resizes, the list for Escape, and
// the frames of task rows for layout requests. Returning true ends the event there; the other
// branches let it run on.
bool GroupPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A press on bare background or a painted row: nothing there takes it.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_actions.close) {
            m_actions.close();
            return true;
        }
    }
    // The list and its viewport get layout requests too, but they match no entry in m_frames and
    // pass through untouched.
    if (event->type() == QEvent::LayoutRequest) {
        for (auto frame = m_frames.cbegin(); frame != m_frames.cend(); ++frame) {
            if (frame.value() != watched)
                continue;
            m_heights.remove(frame.key());
            if (const std::optional<int> row = m_model->rowOf(frame.key()))
                m_delegate->remeasure(m_model->index(*row));
            m_place.start();
            break;
        }
    }
    // Wrapped text has another height at another width, so all the stored heights go, and a larger
    // viewport may also need more widgets.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        m_heights.clear();
        m_place.start();
    }
    // The list takes no focus, but a key that a row's control leaves unused passes up through it.
    // Escape is taken here before the list's own key handling sees it.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_actions.close) {
        m_actions.close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talvo
