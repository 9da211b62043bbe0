/*
 * Shows a conversation as a scrolling list of turns, cards and page lines, with a waiting bar
 * above and a question and the composer below. Changes in the feed start a zero-delay timer, after
 * which rebuild() makes keyed items, updates the model and its widgets and settles the list. Rows
 * get widgets when they come near the viewport or wait for an answer, and stand at an estimated
 * height before that. Streamed words and steps go to one row through turnMoved(). A changed height
 * is first forgotten, then the list settled, then the scroll bar corrected.
 */
#include "ui/pages/conversation/conversationpage.h"

#include "core/app/chatstate.h"
#include "core/app/islandmodel.h"
#include "core/composer/talkkey.h"
#include "core/composer/tray.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/drafts.h"
#include "core/feed/echoes.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/records/agentnames.h"
#include "ui/cards/answercards.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/listeningline.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/replyline.h"
#include "ui/design/actionrunner.h"
#include "ui/design/appearance.h"
#include "ui/design/bones.h"
#include "ui/design/chipbutton.h"
#include "ui/design/focushalo.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/pages/conversation/brainquestion.h"
#include "ui/pages/conversation/messagerow.h"
#include "ui/pages/conversation/rowframe.h"
#include "ui/pages/conversation/runnerofflinenotice.h"
#include "ui/pages/conversation/talvoatwork.h"
#include "ui/pages/conversation/threaddelegate.h"
#include "ui/pages/conversation/toolsteps.h"
#include "ui/pages/conversation/waitingbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace talvo {

namespace {

using Line = ThreadItem::Line;

constexpr int topInset = 16;
// measure() adds one pixel to this, so the end row is 25 pixels high.
constexpr int bottomInset = 24;
constexpr int earlierGap = 16;
constexpr int problemGap = 12;
constexpr int hintGap = 40;
constexpr int cardGap = 12; // under a decision, a permission request or a notice
constexpr int wheelLine = 20; // pixels a scroll line moves

// The page's calls, going back through the page's own back action unless told otherwise.
ConversationPageController::Calls pageCalls(IslandModel &island, const ConversationPage::Actions &actions)
{
    // Works on a copy, so the actions keep what the caller gave. The fallbacks hold the island by
    // reference, so it must outlive the controller that gets these calls.
    ConversationPageController::Calls calls = actions.calls;
    if (!calls.back)
        calls.back = actions.back ? actions.back : [] {};
    // Escape and stopping read the island even on a page without a composer.
    if (!calls.talk)
        calls.talk = [&island] { return island.talk(); };
    if (!calls.cancelTalk)
        calls.cancelTalk = [&island] { island.cancelTalk(); };
    if (!calls.listening)
        calls.listening = [&island] { return island.listening(); };
    if (!calls.stepRunning)
        calls.stepRunning = [&island] { return island.view().conversation().anyStepRunning(); };
    // The rows list a task's follow-ups by the controller's rule on any page.
    if (!calls.followUps) {
        calls.followUps = [&island](const QString &job, const QSet<QString> &shown) {
            return followUpTree(job, island.view().store().state().jobs, shown);
        };
    }
    if (!calls.turnEnded)
        calls.turnEnded = [&island](const QString &turn) {
            return island.view().conversation().ended().contains(turn);
        };
    return calls;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr)
{
    QLabel *label = makePlainLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

// The owner's name with its first letter raised, "studio" becoming "Studio". Missing extras, a
// missing machine and an empty name all give nullopt; the check for the empty name must stay ahead
// of owner[0].
std::optional<QString> macOwner(const RunnerJobExtras *extras)
{
    if (!extras || !extras->runsOn || extras->runsOn->owner.isEmpty())
        return std::nullopt;
    QString owner = extras->runsOn->owner;
    owner[0] = owner[0].toUpper();
    return owner;
}

} // namespace

// ---- The list ----

ThreadView::ThreadView(QWidget *parent)
    : WidgetRowsView(parent)
{
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useSlimScrollBars(*this);
    // A notch of the wheel moves about three lines of reading text, whatever the first row is.
    verticalScrollBar()->setSingleStep(wheelLine);
    setResizeMode(Adjust);
    setUniformItemSizes(false);
    // Nothing is selected in the thread: showCurrent() marks the current row with a ring instead.
    setSelectionMode(NoSelection);
    setFrameShape(NoFrame);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The thread fills what it repaints with the window colour it stands on (see paintEvent): a
    // viewport known to be opaque is repainted without the page and every widget under it. The
    // face and the working lines paint that colour under themselves (ground()), so that their
    // frames repaint them alone, not the thread either.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Conversation with Talvo"));
}

void ThreadView::paintEvent(QPaintEvent *event)
{
    // The rows paint nothing themselves (their widgets do): the list lays out what it was told
    // and fills, without walking the rows a frame meets.
    executeDelayedItemsLayout();
    QPainter(viewport()).fillRect(event->rect(), ground());
}

QColor ThreadView::ground() const { return palette().color(QPalette::Window); }

// Lays the rows out and works out the scroll range at once instead of on the next pass of the
// event loop. Callers rely on this: straight after it they read visualRect() and set the bar
// against its new maximum.
void ThreadView::settle()
{
    doItemsLayout();
    updateGeometries();
}

// The name the page gives through the callback comes first. Without a callback, or when it returns
// an empty string as the page does for rows that aren't turns, the base class's text is used.
QString ThreadView::rowText(int row) const
{
    if (m_rowName)
        if (QString name = m_rowName(row); !name.isEmpty())
            return name;
    return WidgetRowsView::rowText(row);
}

// The first readable row from `row` on, `row` itself included, going down for a step of 1 and up
// for -1. It returns -1 when it runs off either end, so callers may pass a row that is already out
// of range, such as at - 1 from row 0. The step must not be 0, or a row that isn't read would hold
// the loop.
int ThreadView::readRow(int row, int step) const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (; row >= 0 && row < rows; row += step)
        if (reads(row))
            return row;
    return -1;
}

QModelIndex ThreadView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const QModelIndex current = currentIndex();
    // The list taking the focus picks no row: a key does.
    if (rows == 0 || (!current.isValid() && action == MoveNext))
        return current;
    // Without a current row the keys start from the first row on screen.
    const QModelIndex from = current.isValid() ? current : indexAt(QPoint(viewport()->width() / 2, 0));
    const int at = from.isValid() ? from.row() : 0;
    int row = -1;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        // Without a current row, Up doesn't go to the row above the screen: it takes the first
        // readable row from the top of the screen downward.
        row = current.isValid() ? readRow(at - 1, -1) : readRow(at, 1);
        break;
    case MoveDown:
    case MoveNext:
        row = readRow(current.isValid() ? at + 1 : at, 1);
        break;
    case MovePageUp:
    case MovePageDown: {
        const int step = action == MovePageUp ? -1 : 1;
        // The row's top moved by one viewport height: with a 600 pixel viewport and a row at 100,
        // Page Down looks at 700 and Page Up at -500.
        const int y = visualRect(from).top() + step * viewport()->height();
        const QModelIndex there = indexAt(QPoint(viewport()->width() / 2, y));
        // No row at that height means the jump went past an end, so the first or last row is
        // taken, by direction.
        int landed = there.isValid() ? there.row() : (step < 0 ? 0 : rows - 1);
        // A row taller than a page still moves on.
        if (current.isValid() && landed == at)
            landed += step;
        row = readRow(landed, step);
        // Nothing readable further on: look back the other way, so that paging near an end still
        // lands on the last row that can be read.
        if (row < 0)
            row = readRow(landed, -step);
        break;
    }
    case MoveHome:
        row = readRow(0, 1);
        break;
    case MoveEnd:
        row = readRow(rows - 1, -1);
        break;
    default:
        break;
    }
    // A row of -1 means there is nothing to read that way, and the current index stays as it was.
    return row >= 0 ? model()->index(row, 0, rootIndex()) : current;
}

void ThreadView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A row taller than the view is read from its top.
    if (hint == EnsureVisible && visualRect(index).height() > viewport()->height())
        hint = PositionAtTop;
    WidgetRowsView::scrollTo(index, hint);
}

// The cursor move a key stands for in the thread, or nullopt. keyPressEvent() and eventFilter()
// both ask here, so a row's button gives up just the keys the list will take. A key held with a
// modifier is no move and gets its usual handling.
std::optional<QAbstractItemView::CursorAction> ThreadView::moveOf(const QKeyEvent &event)
{
    static const QHash<int, CursorAction> moves{
        {Qt::Key_Up, MoveUp},         {Qt::Key_Down, MoveDown},
        {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown},
        {Qt::Key_Home, MoveHome},     {Qt::Key_End, MoveEnd},
    };
    const auto move = moves.constFind(event.key());
    if (move == moves.constEnd() || event.modifiers() != Qt::NoModifier)
        return std::nullopt;
    return *move;
}

// Climbs from the widget through its parents to the row of this view that holds it. The result is
// -1 for a null widget, for one outside the rows, and for a row whose index is no longer valid.
int ThreadView::rowHolding(const QWidget *widget) const
{
    for (const QWidget *up = widget; up && up != viewport(); up = up->parentWidget())
        if (auto *row = qobject_cast<const WidgetRow *>(up); row && row->view() == this && row->index().isValid())
            return row->index().row();
    return -1;
}

void ThreadView::keyPressEvent(QKeyEvent *event)
{
    const std::optional<CursorAction> move = moveOf(*event);
    if (!move) {
        WidgetRowsView::keyPressEvent(event);
        return;
    }
    // A row's control left the key to the thread: the move starts from that control's row, not
    // from a row read before Tab went into the rows, and the list takes the keys once the row
    // has moved, so that the row is told once.
    const bool taken = !hasFocus();
    // This comes before moveCursor(), which counts from the current index. If the focused widget
    // is in no row, the current row stays the starting point.
    if (taken)
        if (const int row = rowHolding(QApplication::focusWidget()); row >= 0)
            setCurrentIndex(model()->index(row, 0, rootIndex()));
    m_ring.focusIn(Qt::TabFocusReason); // the keyboard moves the ring from here on
    const QModelIndex next = moveCursor(*move, Qt::NoModifier);
    // A new row is brought into view by the change of current index. When the move leads nowhere,
    // as with Down on the last row, the current row is scrolled to instead, since it may have been
    // scrolled away.
    if (next.isValid() && next != currentIndex())
        setCurrentIndex(next);
    else if (next.isValid())
        scrollTo(next);
    // End is the live end, where the thread follows what arrives.
    if (*move == MoveEnd)
        scrollToBottom();
    if (taken)
        setFocus(Qt::TabFocusReason); // and so tells the current row
    showCurrent();
    event->accept();
}

bool ThreadView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's buttons take the arrows for Tab and would leave the thread with them: on a row's
    // button the thread's keys go on up to the list.
    if (event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton *>(watched)
        && moveOf(*static_cast<QKeyEvent *>(event))) {
        // Returning true keeps the key from the button, and ignoring the event lets Qt offer it to
        // the button's parents, where keyPressEvent() gets it.
        event->ignore();
        return true;
    }
    return WidgetRowsView::eventFilter(watched, event);
}

void ThreadView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Past QListView's own, which tells the row before the list scrolls to it: the row is told
    // once it shows, with its widget and words.
    QAbstractItemView::currentChanged(current, previous);
    // The Tab order and the ring both depend on the current row, so they are brought up to date
    // before the row is told.
    rowsChanged();
    tellCurrentRow(*this);
}

void ThreadView::focusInEvent(QFocusEvent *event)
{
    m_ring.focusIn(event->reason());
    WidgetRowsView::focusInEvent(event);
    showCurrent();
    // The list that takes the focus back (Shift+Tab from a row's control, a key a row's control
    // left to it) is read as its current row: told once Qt has told the list itself, which
    // comes after this and would be the last word.
    QMetaObject::invokeMethod(
        this, [this] { tellCurrentRow(*this); }, Qt::QueuedConnection);
}

void ThreadView::focusOutEvent(QFocusEvent *event)
{
    m_ring.focusOut(event->reason());
    WidgetRowsView::focusOutEvent(event);
    showCurrent();
}

// To be called when rows gain or lose widgets and when the current row changes, since the Tab
// order and the ring are worked out from both.
void ThreadView::rowsChanged()
{
    orderTabStops();
    showCurrent();
}

void ThreadView::orderTabStops()
{
    // The stops inside the rows' widgets, rows in order, each row's in its own focus order:
    // one walk round the window's focus chain.
    QList<std::pair<int, QWidget *>> stops;
    // The focus chain is a ring, so the walk ends when it comes back to the list itself.
    for (QWidget *at = nextInFocusChain(); at != this; at = at->nextInFocusChain()) {
        if (at->focusPolicy() == Qt::NoFocus || !viewport()->isAncestorOf(at))
            continue;
        if (const int row = rowHolding(at); row >= 0) {
            stops.append({row, at});
            if (qobject_cast<QAbstractButton *>(at))
                at->installEventFilter(this); // once: a filter installed again only moves to the front
        }
    }
    // Stable, because two stops of the same row compare as equal and must keep the order in which
    // the chain gave them.
    std::stable_sort(stops.begin(), stops.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // The list stands just before the current row's stops, else before them all.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    QList<QWidget *> order;
    order.reserve(stops.size() + 1);
    for (const auto &[row, stop] : std::as_const(stops)) {
        // With stops in rows 2, 5, 5 and 9 and row 5 current, the order becomes 2, list, 5, 5, 9.
        // Without a current row the comparison is with -1, so the list comes first.
        if (row >= current && !order.contains(this))
            order.append(this);
        order.append(stop);
    }
    // All stops lie in rows before the current one, or there are none: the list goes last.
    if (!order.contains(this))
        order.append(this);
    // After the stop before the thread, where the list stood.
    QWidget *before = previousInFocusChain();
    // The list's own descendants are about to be ordered, so none of them can serve as the fixed
    // point before the thread.
    while (before != this && (isAncestorOf(before) || before->focusPolicy() == Qt::NoFocus))
        before = before->previousInFocusChain();
    // The walk came full circle, so nothing outside the thread takes the focus. The first stop
    // then has nothing to follow and the chain starts from it.
    if (before == this)
        before = nullptr;
    for (QWidget *stop : std::as_const(order)) {
        if (before)
            setTabOrder(before, stop);
        before = stop;
    }
}

// Keeps the ring on the current row's content. The halo is made anew when that widget changes,
// which also happens when a row loses its widget by scrolling far away and gets another later. A
// current row without a widget has no ring.
void ThreadView::showCurrent()
{
    const WidgetRow *row = currentIndex().isValid() ? rowWidget(currentIndex().row()) : nullptr;
    QWidget *target = row ? row->content() : nullptr;
    if (target != m_ringed) {
        delete m_halo;
        m_ringed = target;
        // A row keeps its room above inside itself: the ring keeps off the row before.
        const QMargins room(Metrics::focusPadding.left(), 0, Metrics::focusPadding.right(),
                            Metrics::focusPadding.bottom());
        if (target)
            m_halo = new FocusHalo(target, room, Metrics::boxRadius);
    }
    // The ring shows while the list itself has the focus and the keyboard brought it there; a
    // click gives the focus without a ring.
    if (m_halo)
        m_halo->setOn(hasFocus() && m_ring.fromKeyboard());
}

// The signal goes out after the base class has moved the rows, because the page answers it by
// reading their positions and giving widgets to those now on screen.
void ThreadView::scrollContentsBy(int dx, int dy)
{
    WidgetRowsView::scrollContentsBy(dx, dy);
    Q_EMIT scrolled();
}

void ThreadView::resizeEvent(QResizeEvent *event)
{
    WidgetRowsView::resizeEvent(event);
    // A taller viewport shows more rows without any scrolling, so the page must hear of this as
    // well.
    Q_EMIT scrolled();
}

// ---- The page ----

ConversationPage::ConversationPage(IslandModel &island, const TalkKey *talkKey, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_island(island)
    , m_feed(island.view())
    , m_talkKey(talkKey)
    , m_actions(std::move(actions))
    , m_layout(new QVBoxLayout(this))
    , m_barRow(new QWidget(this))
    , m_bar(new WaitingBar(this, m_barRow))
    , m_list(new ThreadView(this))
    , m_questionSlot(new QWidget(this))
    , m_controller(pageCalls(island, m_actions))
{
    // The delegate asks back for heights: it calls measure() for a row and reads the viewport's
    // width at the time, so it needs no word of a resize.
    m_delegate = new ThreadDelegate([this](const QModelIndex &index, int width) { return measure(index, width); },
                                    [this] { return m_list->viewport()->width(); }, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_cards.followRunner(m_feed.store());

    auto *barLayout = new QHBoxLayout(m_barRow);
    barLayout->setContentsMargins(sideInset, Metrics::gap, sideInset, 0);
    barLayout->addStretch();
    barLayout->addWidget(m_bar);
    barLayout->addStretch();
    m_barRow->hide();
    connect(m_bar, &WaitingBar::clicked, this, &ConversationPage::jumpToWaiting);

    m_list->setModel(&m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setRowName([this](int row) {
        const auto *turn = std::get_if<ThreadItem::TurnRow>(&m_model.item(row).content);
        // A turn is read as its words and date. The empty string given for other rows makes
        // rowText() fall back to the base class's text.
        return turn ? MessageRow::spokenWords(turn->row.turn, ChatRuns::dateHeader(turn->row.turn.date, m_feed.now()))
                    : QString();
    });
    auto *questionLayout = new QVBoxLayout(m_questionSlot);
    questionLayout->setContentsMargins(sideInset, Metrics::gap, sideInset, 0);
    m_questionSlot->hide();

    m_layout->addWidget(m_barRow);
    m_layout->addWidget(m_list, 1);
    m_layout->addWidget(m_questionSlot);
    // A page that can't send gets no composer. m_box then stays null, which is why the code shared
    // by both kinds of page checks it.
    if (m_actions.calls.send)
        buildComposer();

    Motion::change().applyTo(m_jump);
    // The animation runs from 0 to 1 and carries no position: jumpStep() turns the progress into a
    // scroll value against a target that may move.
    m_jump.setStartValue(0.0);
    m_jump.setEndValue(1.0);
    connect(&m_jump, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { jumpStep(value.toReal()); });
    // While scrolling, just the rows on screen get widgets; placeWidgets(false) starts
    // m_placeMargins again each time, so the rows around them wait until the scrolling has paused
    // for marginDelay.
    connect(m_list, &ThreadView::scrolled, this, [this] { placeWidgets(false); });
    m_placeMargins.setSingleShot(true);
    m_placeMargins.setInterval(marginDelay);
    connect(&m_placeMargins, &QTimer::timeout, this, [this] { placeWidgets(true); });

    m_rebuild.setSingleShot(true);
    // With an interval of 0 the timer fires once the event loop is reached again. A burst of
    // signals from one update restarts the same timer and ends in one rebuild.
    m_rebuild.setInterval(0);
    connect(&m_rebuild, &QTimer::timeout, this, &ConversationPage::rebuild);
    m_tick.setInterval(tickInterval);
    connect(&m_tick, &QTimer::timeout, this, &ConversationPage::tick);
    m_tick.start();

    const FeedStore &store = m_feed.store();
    for (auto signal : {&FeedStore::jobsChanged, &FeedStore::inboxChanged, &FeedStore::permissionsChanged,
                        &FeedStore::noticesChanged, &FeedStore::conversationsChanged, &FeedStore::settingsChanged})
        connect(&store, signal, this, &ConversationPage::scheduleRebuild);
    connect(&store, &FeedStore::runnerChanged, this, &ConversationPage::showConnection);
    const ConversationModel &conversation = m_feed.conversation();
    connect(&conversation, &ConversationModel::turnInserted, this, &ConversationPage::scheduleRebuild);
    connect(&conversation, &ConversationModel::turnChanged, this, &ConversationPage::scheduleRebuild);
    connect(&conversation, &ConversationModel::turnRemoved, this, &ConversationPage::scheduleRebuild);
    connect(&conversation, &ConversationModel::turnsReset, this, &ConversationPage::scheduleRebuild);
    for (auto signal :
         {&ConversationModel::hasOlderChanged, &ConversationModel::loadingChanged, &ConversationModel::loadedChanged,
          &ConversationModel::problemChanged, &ConversationModel::artifactsChanged, &ConversationModel::goneChanged})
        connect(&conversation, signal, this, &ConversationPage::scheduleRebuild);
    // These two come often while a reply is written, so they go to turnMoved(), which updates one
    // row and asks for a rebuild only when the work line has to change.
    connect(&conversation, &ConversationModel::turnStreamed, this,
            [this](const QString &turn) { turnMoved(turn, true); });
    connect(&conversation, &ConversationModel::turnStepsChanged, this,
            [this](const QString &turn) { turnMoved(turn, false); });
    const ConversationList &conversations = m_feed.conversations();
    for (auto signal : {&ConversationList::servedChanged, &ConversationList::shownChanged,
                        &ConversationList::startingChanged, &ConversationList::creatingChanged})
        connect(&conversations, signal, this, &ConversationPage::scheduleRebuild);
    connect(&island, &IslandModel::talkChanged, this, [this] {
        // The question above the composer changes at once; the rows that depend on the talk follow
        // with the timed rebuild.
        showTalk();
        scheduleRebuild();
    });
    if (m_talkKey)
        connect(m_talkKey, &TalkKey::problemChanged, this, &ConversationPage::scheduleRebuild);

    showConnection();
    showTalk();
    // Called directly, so the thread stands when the constructor returns. showConnection() above
    // has also started the timer, and the rebuild that follows finds little to change.
    rebuild();
}

ConversationPage::~ConversationPage()
{
    // Child widgets are deleted after the page's own members. Left to that, the box would outlive
    // m_ownTray, which it was built on.
    delete m_box; // before a tray of the page's own
}

int ConversationPage::rowWidth() const { return m_list->viewport()->width(); }

// The content inside the row's frame, or null while the row has no widget. Most callers treat null
// as normal, because a row far from the viewport usually has none.
QWidget *ConversationPage::rowWidget(const QString &key) const
{
    const RowFrame *frame = m_widgets.value(key);
    return frame ? frame->content() : nullptr;
}

MessageRow *ConversationPage::messageRow(const QString &turnID) const
{
    return qobject_cast<MessageRow *>(rowWidget(ThreadBuilder::turnKey(turnID)));
}

bool ConversationPage::atBottom() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // Two pixels of slack: with a maximum of 1000, a value of 998 still counts as the end. A
    // thread shorter than the viewport has a maximum of 0 and is at the bottom as well.
    return bar->value() >= bar->maximum() - 2;
}

qint64 ConversationPage::takeMeasures() { return m_delegate->takeMeasures(); }

void ConversationPage::scheduleRebuild() { m_rebuild.start(); }

void ConversationPage::rebuildNow()
{
    // The pending timer is stopped first, or the same rebuild would run a second time.
    m_rebuild.stop();
    rebuild();
}

// The thread's rows with the page's own lines around them: the top space, what concerns older
// turns and problems, a hint or placeholder for an empty thread, then the turns and cards, the
// work line and the end. The fixed keys let rebuild() recognise a line from one pass to the next,
// so its widget is refreshed instead of made again.
QList<ThreadItem> ConversationPage::pageItems() const
{
    const ConversationModel &conversation = m_feed.conversation();
    const DeskTalk &talk = m_island.talk();
    const bool thinking = std::holds_alternative<DeskTalk::ThinkingCase>(talk.value);
    QList<ThreadItem> items;
    items.append({QStringLiteral("page/top"), Line{Line::Kind::top}, false});
    if (conversation.hasOlder()) {
        Line earlier{Line::Kind::earlier, conversation.loading() ? tr("Loading…") : tr("Earlier")};
        earlier.busy = conversation.loading();
        items.append({QStringLiteral("page/earlier"), earlier, false});
    }
    if (conversation.problem())
        items.append(
            {QStringLiteral("page/problem"),
             Line{Line::Kind::problem, tr("The runner's thread couldn't be read: %1").arg(*conversation.problem())},
             false});
    if (m_thread.turns.isEmpty() && !thinking) {
        // An empty thread shows the hint once it is known to be empty or can't be read for now:
        // after a problem, while a conversation starts, once loaded, or offline. Until then the
        // bones stand for turns that may still come.
        const bool settled = conversation.problem() || m_feed.conversations().starting() || conversation.loaded()
            || m_feed.state().runner.connection.isOffline();
        if (settled) {
            QString hint = tr("Ask Talvo anything.");
            // Talk by key is offered unless the talk key reports a problem; a page that was given
            // no key object offers it too.
            if (!m_talkKey || !m_talkKey->problem())
                hint += tr(" Hold %1 to talk.").arg(TalkKey::keyName());
            items.append({QStringLiteral("page/hint"), Line{Line::Kind::hint, hint}, false});
        } else {
            items.append({QStringLiteral("page/bones"), Line{Line::Kind::bones}, false});
        }
    }
    items += m_thread.items;
    if (std::optional<ThreadItem> work = workItem())
        items.append(std::move(*work));
    items.append({QStringLiteral("end"), Line{Line::Kind::end}, false});
    return items;
}

// The line under the thread while Talvo thinks or a step runs, and nullopt otherwise. pageItems()
// adds it to the list, and turnMoved() compares it with the row in the model to see whether that
// row is out of date.
std::optional<ThreadItem> ConversationPage::workItem() const
{
    const ConversationModel &conversation = m_feed.conversation();
    if (!std::holds_alternative<DeskTalk::ThinkingCase>(m_island.talk().value) && !conversation.anyStepRunning())
        return std::nullopt;
    Line work{Line::Kind::work, m_feed.state().conversations.stopProblem.value_or(QString())};
    work.busy = conversation.anyStepRunning();
    // The face stands in for the reply and goes as soon as there are streamed words to read.
    work.face = conversation.streamed().isEmpty();
    work.above = !m_thread.turns.isEmpty() && m_thread.turns.last().who == Turn::Who::talvo ? 12 : 16;
    if (!m_feed.state().conversations.stopProblem)
        work.text.clear();
    return ThreadItem{QStringLiteral("page/work"), work, false};
}

void ConversationPage::rebuild()
{
    // Read before anything below changes the rows, since afterwards the bar no longer tells where
    // the reader was. An empty model counts as being at the bottom, which makes the first build
    // open at the end.
    const bool wasAtBottom = atBottom() || m_model.rowCount() == 0;
    const std::optional<Place> hold = m_hold;
    // A held place serves one rebuild. Kept any longer, it would pull the list back to an old
    // position later on.
    m_hold.reset();

    const ConversationModel &conversation = m_feed.conversation();
    m_thread =
        ThreadBuilder::build(ThreadSnapshot::of(m_feed.state(), conversation, m_feed.conversations()), m_feed.now());

    // A turn of the user's own that was not there before: a send, which the list follows.
    const QList<Turn> pending = pendingTurns(m_feed.state(), m_feed.conversations().shown(),
                                             m_feed.conversations().creating(), conversation.runnerTurns());
    // A pending turn makes the list jump once: its id is remembered in m_knownPending, so later
    // rebuilds with the same turn leave a reader who has scrolled up alone.
    for (const Turn &turn : pending) {
        if (!m_knownPending.contains(turn.id)) {
            m_knownPending.insert(turn.id);
            m_followNext = true;
        }
    }

    const QList<ThreadItem> items = pageItems();
    // Rows whose content changed are measured again and their widgets refreshed.
    QHash<QString, const ThreadItem *> fresh;
    for (const ThreadItem &item : items)
        fresh.insert(item.key, &item);
    // This compares the items the model still holds with the new ones, so it must run before
    // setItems(). Rows that are new have no widget yet, and rows that are gone are dealt with
    // below.
    for (const ThreadItem &held : m_model.items()) {
        const ThreadItem *now = fresh.value(held.key);
        if (now && !(*now == held)) {
            m_delegate->forget(held.key, {});
            if (QWidget *widget = rowWidget(held.key))
                refreshWidget(widget, *now);
        }
    }
    // A time or a live value a turn row reads (a job, an artifact, an echo) changes without its
    // turn: the rows that have widgets look again, and measure again when they changed.
    for (const ThreadItem &item : items) {
        if (std::holds_alternative<ThreadItem::TurnRow>(item.content)) {
            // refreshWidget() returns false for a turn whose content is the same, and its measured
            // height is then kept.
            if (QWidget *widget = rowWidget(item.key); widget && refreshWidget(widget, item))
                m_delegate->forget(item.key, {});
        }
    }
    m_model.setItems(items);
    // Drops entries whose row has left the model and entries whose widget is already deleted. Left
    // in place, a null entry would do no harm to lookups, but the map would grow with every row
    // ever shown.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!m_model.rowOf(it.key()) || !it.value())
            it = m_widgets.erase(it);
        else
            ++it;
    }

    m_bar->setCount(m_thread.waitingKeys.size());
    m_barRow->setVisible(!m_thread.waitingKeys.isEmpty());

    // From here on row positions and the scroll range belong to the new items; the placing and
    // scrolling below depend on that.
    m_list->settle();
    // A send wins over everything. Otherwise a reader at the end stays at the end, unless a place
    // was held for older turns: then the held row decides, even if the thread was so short that
    // its top was also its bottom.
    const bool follow = m_followNext || (wasAtBottom && !hold);
    // Following the end, the rows get their widgets there only: rows where the list was would
    // be made, and their cards look artifacts up, only to be let go at once.
    if (!follow)
        placeWidgets(true);
    followEnd(follow, hold);
    m_followNext = false;
    lastTurnChanged();
    refreshCards();
}

std::optional<ConversationPage::Place> ConversationPage::readPlace() const
{
    // The first turn on screen, else the first row.
    const int width = m_list->viewport()->width();
    std::optional<Place> first;
    // Probes the middle of the viewport every 8 pixels from the top. Turns are preferred because
    // their keys stay when older turns arrive, while page lines such as the earlier chip may go.
    // The result is nullopt when no row is on screen.
    for (int y = 0; y < m_list->viewport()->height(); y += 8) {
        const QModelIndex index = m_list->indexAt(QPoint(width / 2, y));
        if (!index.isValid())
            continue;
        const Place place{index.data(ThreadModel::KeyRole).toString(), m_list->visualRect(index).top()};
        if (place.key.startsWith(u"turn/"))
            return place;
        if (!first)
            first = place;
    }
    return first;
}

void ConversationPage::followEnd(bool follow, const std::optional<Place> &hold)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    if (follow) {
        scrollToEnd();
        return;
    }
    const std::optional<int> row = hold ? m_model.rowOf(hold->key) : std::nullopt;
    if (row) {
        // Moves the bar by as much as the row has moved: a row held at 120 that now stands at 420
        // needs 300 more. If the row has left the thread, the bar stays where it is.
        bar->setValue(bar->value() + m_list->visualRect(m_model.index(*row)).top() - hold->top);
        placeWidgets(true);
    }
}

void ConversationPage::scrollToEnd()
{
    // A jump still running would set the bar again on its next step and pull the list away from
    // the end.
    m_jump.stop();
    QScrollBar *bar = m_list->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Rows that get their widgets here may turn out taller than estimated. placeWidgets() sees
    // that the list was at the bottom and returns it there.
    placeWidgets(true);
}

void ConversationPage::lastTurnChanged()
{
    const std::optional<QString> last = m_thread.turns.isEmpty() ? std::nullopt
                                                                 : std::optional<QString>(m_thread.turns.last().id);
    // A rebuild that leaves the last turn the same must not mark anything as read.
    if (last == m_lastTurn)
        return;
    // Remembered even while the page is hidden; a reply that comes then is marked as read by
    // showEvent().
    m_lastTurn = last;
    // The page is kept while other pages show: a reply is read only while it is in view.
    if (isVisible() && m_island.chatWindowVisible())
        m_island.markReplyRead();
}

// ---- Rows ----

int ConversationPage::measure(const QModelIndex &index, int width)
{
    // A row's height has three sources, tried in this order: a fixed number for the top and end
    // lines, the widget if the row has one, and otherwise an estimate. placeWidgets() compares the
    // widget's height with the one laid out and has the row measured again when they differ.
    const ThreadItem &item = m_model.item(index.row());
    if (const auto *line = std::get_if<Line>(&item.content)) {
        if (line->kind == Line::Kind::top)
            return topInset;
        if (line->kind == Line::Kind::end)
            return 1 + bottomInset;
    }
    if (const RowFrame *frame = m_widgets.value(item.key))
        return frame->rowHeight(width);
    return estimate(item, RowFrame::contentWidth(width));
}

int ConversationPage::estimate(const ThreadItem &item, int width) const
{
    // Text laid out as the row's widget lays it; fixed parts by their measures.
    const auto textHeight = [](const QString &text, const QFont &font, int room) {
        qreal height = 0;
        int paragraphs = 0;
        // Blank lines part the text into paragraphs. Each is laid out line by line at the given
        // width, with line spacing between its lines and one Metrics::gap between two paragraphs:
        // three paragraphs add two gaps. Empty text gives 0.
        for (const QString &paragraph : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QTextLayout layout(paragraph, font);
            layout.beginLayout();
            int lines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(room);
                height += line.height();
                ++lines;
            }
            layout.endLayout();
            height += Metrics::lineSpacing * std::max(0, lines - 1);
            ++paragraphs;
        }
        return int(std::ceil(height)) + Metrics::gap * std::max(0, paragraphs - 1);
    };
    const auto *turnRow = std::get_if<ThreadItem::TurnRow>(&item.content);
    if (!turnRow)
        return 96; // a card or a line of the page: measured exactly once near
    const Turn &turn = turnRow->row.turn;
    const QFont reading = fontFor(FontRole::reading);
    const QFont caption = fontFor(FontRole::caption);
    int height = MessageRow::topPadding(turnRow->row, turnRow->first);
    if (turn.who == Turn::Who::user) {
        const QMargins insets = Metrics::bubbleInsets;
        // The user's bubble takes at most 80 percent of the row: at a width of 500 it has 400, and
        // the text gets that less the insets on both sides.
        height += textHeight(turn.text, reading, int(width * 0.8) - insets.left() - insets.right()) + insets.top()
            + insets.bottom();
        if (turnRow->row.endsRun)
            height += 6 + QFontMetrics(caption).height();
        return height;
    }
    // A turn that continues a run has no header, so neither these 22 pixels nor the 8 between
    // header and text are added.
    if (!turnRow->row.continues)
        height += 22;
    if (!turn.text.isEmpty())
        height += (turnRow->row.continues ? 0 : 8) + textHeight(turn.text, reading, width);
    const int jobs = turn.jobs ? int(turn.jobs->size()) : 0;
    // A flat 64 pixels for a task and 12 above it: two tasks add 152. Follow-ups and artifacts are
    // left out, and the widget's own height corrects this later.
    height += jobs * (12 + 64);
    if (turnRow->row.endsRun)
        height += 3 + QFontMetrics(caption).height();
    return height;
}

Ground ConversationPage::threadGround() const
{
    // Captures the list and reads its colour on each call, so a row painted after a palette change
    // gets the new colour.
    return [list = m_list] { return list->ground(); };
}

// Builds the content for an item and wraps it in a RowFrame that carries the room above and below
// it. Turns become a MessageRow, page lines a small widget by kind, and the rest an answer card.
// The caller stores the frame in m_widgets and hands it to the list; this method does neither.
RowFrame *ConversationPage::makeWidget(const ThreadItem &item)
{
    QWidget *content = nullptr;
    int above = 0;
    int below = 0;
    if (std::holds_alternative<ThreadItem::TurnRow>(item.content)) {
        MessageRow::Actions actions;
        actions.openJob = m_actions.openJob;
        actions.lookUpArtifact = m_actions.lookUpArtifact;
        // Actions are set only where the page has the call behind them, so a row can tell from an
        // empty function what it can't offer.
        if (m_actions.calls.loadJob) {
            actions.loadJobs = [this](QList<QString> jobs, CancellationToken cancel) {
                return m_controller.loadMissingJobs(std::move(jobs), std::move(cancel));
            };
        }
        if (m_actions.stopJob) {
            // The chip has no room for a sentence: a refused stop is told as the window tells a task's.
            actions.stopJob = [this](const QString &job) {
                if (m_actions.state)
                    m_actions.state->attempt([stop = m_actions.stopJob, job] { return stop(job); });
                else
                    runAction(nullptr, nullptr, [stop = m_actions.stopJob, job] { return stop(job); });
            };
        }
        if (m_actions.calls.send) {
            const QString turn = std::get<ThreadItem::TurnRow>(item.content).row.turn.id;
            // The buttons keep the turn's id and look the turn up when clicked. They so act on the
            // turn as the last rebuild left it, and do nothing if it has gone, instead of using a
            // copy from when the row was made.
            const auto find = [this, turn]() -> std::optional<Turn> {
                for (const Turn &shown : m_thread.turns)
                    if (shown.id == turn)
                        return shown;
                return std::nullopt;
            };
            actions.retry = [this, find] {
                if (const std::optional<Turn> shown = find())
                    m_controller.retry(*shown);
            };
            actions.edit = [this, find] {
                if (const std::optional<Turn> shown = find())
                    m_controller.edit(*shown);
            };
        }
        auto *row = new MessageRow(rowContent(item), actions);
        row->setGround(threadGround());
        followSteps(row, item.key);
        content = row;
    } else if (const auto *line = std::get_if<Line>(&item.content)) {
        switch (line->kind) {
        case Line::Kind::earlier: {
            auto *box = new QWidget;
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            auto *button = new ChipButton(line->text, box);
            button->setObjectName(QStringLiteral("earlier"));
            button->setEnabled(!line->busy);
            // The button is passed along so that runAction() knows which control started the
            // loading.
            connect(button, &ChipButton::clicked, this, [this, button] { loadOlder(button); });
            row->addStretch();
            row->addWidget(button);
            row->addStretch();
            below = earlierGap;
            content = box;
            break;
        }
        case Line::Kind::problem:
            content = plainLabel(line->text, fontFor(FontRole::caption), Palette::orange);
            below = problemGap;
            break;
        case Line::Kind::hint: {
            QLabel *hint = plainLabel(line->text, fontFor(FontRole::reading), Palette::textTertiary);
            hint->setAlignment(Qt::AlignHCenter);
            // The watch notices that every conversation shows stand under it, clear of it.
            above = hintGap;
            below = hintGap;
            content = hint;
            break;
        }
        case Line::Kind::bones:
            content = new ThreadBones;
            break;
        case Line::Kind::work: {
            auto *work = new TalvoAtWork(line->busy, line->text.isEmpty() ? std::nullopt : std::optional(line->text),
                                         line->face);
            work->setGround(threadGround());
            content = work;
            above = line->above;
            break;
        }
        case Line::Kind::top:
        case Line::Kind::end:
            content = new QWidget;
            break;
        }
    } else {
        AnswerCard *card = nullptr;
        const bool canTell = m_actions.calls.send != nullptr;
        if (const auto *inbox = std::get_if<InboxItem>(&item.content)) {
            auto *decision = new InlineDecision(*inbox, m_feed, m_actions.cards, canTell, &m_cards);
            // The item and its permission are read when the user asks to tell, because
            // refreshWidget() may have given the card a newer item since.
            connect(decision, &AnswerCard::tell, this,
                    [this, decision] { m_controller.replyTo(decision->item(), decision->livePermission()); });
            card = decision;
        } else if (const auto *record = std::get_if<PermissionRecord>(&item.content)) {
            auto *permission = new InlinePermission(*record, m_feed, m_actions.cards, canTell, &m_cards);
            connect(permission, &AnswerCard::tell, this, [this, permission] {
                m_controller.replyTo(permission->record().job, permission->record().permission);
            });
            card = permission;
        } else {
            const auto &notice = std::get<WatchNotice>(item.content);
            card = new InlineNotice(notice, m_actions.cards.answerNotice, &m_cards);
        }
        // The keys work on a card that waits for an answer; refreshWidget() sets this again
        // whenever the item changes.
        card->setKeyboardEnabled(item.waiting);
        connect(card, &AnswerCard::openJob, this, [this](const QString &job) {
            if (m_actions.openJob)
                m_actions.openJob(job);
        });
        content = card;
        std::tie(above, below) = cardRoom(item);
    }
    auto *frame = new RowFrame(content, above, below, m_list->viewport());
    frame->setProperty("key", item.key);
    // The key is captured, not the row number, which shifts when rows are added or removed above.
    frame->onResized([this, key = item.key] { rowResized(key); });
    return frame;
}

std::pair<int, int> ConversationPage::cardRoom(const ThreadItem &item) const
{
    if (std::holds_alternative<WatchNotice>(item.content))
        return {0, cardGap};
    // A decision or a permission request keeps clear of the turn it follows (and of that
    // turn's date line); one that stands before the first turn keeps clear of it.
    const std::optional<QString> anchor = m_thread.anchors.value(item.key);
    // With an anchor, a turn stands above the card and the 12 pixels go there; without one they go
    // below.
    return anchor ? std::pair(cardGap, 0) : std::pair(0, cardGap);
}

// Brings an existing widget up to its item. True means that its height may have changed and must
// be measured again; cards, the work line and page lines say so without comparing, while a turn is
// compared first. The item must be of the kind the widget was made for, which holds because both
// are found by the same key.
bool ConversationPage::refreshWidget(QWidget *widget, const ThreadItem &item)
{
    if (auto *frame = qobject_cast<RowFrame *>(widget))
        widget = frame->content();
    if (auto *card = qobject_cast<AnswerCard *>(widget)) {
        if (auto *decision = qobject_cast<InlineDecision *>(card))
            decision->setItem(std::get<InboxItem>(item.content));
        else if (auto *permission = qobject_cast<InlinePermission *>(card))
            permission->setRecord(std::get<PermissionRecord>(item.content));
        else if (auto *notice = qobject_cast<InlineNotice *>(card))
            notice->setNotice(std::get<WatchNotice>(item.content));
        card->setKeyboardEnabled(item.waiting);
        const auto [above, below] = cardRoom(item);
        // Relies on makeWidget() having put the content straight into a RowFrame. The room is set
        // again because the card's anchor turn can appear or go between rebuilds.
        static_cast<RowFrame *>(card->parentWidget())->setRoom(above, below);
        return true;
    }
    if (auto *work = qobject_cast<TalvoAtWork *>(widget)) {
        const Line &line = std::get<Line>(item.content);
        work->set(line.busy, line.text.isEmpty() ? std::nullopt : std::optional(line.text), line.face);
        static_cast<RowFrame *>(work->parentWidget())->setRoom(line.above, 0);
        return true;
    }
    if (const auto *line = std::get_if<Line>(&item.content)) {
        if (line->kind == Line::Kind::earlier) {
            if (auto *button = widget->findChild<ChipButton *>()) {
                button->setText(line->text);
                button->setEnabled(!line->busy);
            }
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            label->setText(line->text);
        }
        return true;
    }
    auto *row = qobject_cast<MessageRow *>(widget);
    if (!row || !std::holds_alternative<ThreadItem::TurnRow>(item.content))
        return false;
    const MessageRow::Content content = rowContent(item);
    // rebuild() comes here for every turn row with a widget, so this comparison is what keeps
    // unchanged rows from being filled and measured again.
    if (content == row->content())
        return false;
    row->setContent(content);
    // New content may have brought a new ToolSteps, which then needs its open state and its
    // connection.
    followSteps(row, item.key);
    return true;
}

MessageRow::Content ConversationPage::rowContent(const ThreadItem &item)
{
    // The item must be a turn row, as the pointer is used unchecked below; makeWidget() and
    // refreshWidget() both make sure of it first.
    const auto *turnRow = std::get_if<ThreadItem::TurnRow>(&item.content);

    const FeedState &state = m_feed.state();
    const ConversationModel &conversation = m_feed.conversation();
    const Turn &turn = turnRow->row.turn;
    const QDateTime now = m_feed.now();
    MessageRow::Content content;
    content.row = turnRow->row;
    content.first = turnRow->first;
    content.dateLine = ChatRuns::dateHeader(turn.date, now);
    if (turn.who == Turn::Who::user)
        content.echoProblem = echoProblem(state, turn.id);
    content.steps =
        ConversationState::shownSteps(turn, conversation.steps(), conversation.latestStepTurn(), m_thread.turns);
    if (conversation.arrived().contains(turn.id))
        content.arrived = conversation.arrived().value(turn.id);
    content.streamed = conversation.displayedTurns(turn, m_thread.turns);

    const auto artifactOf = [&](const ArtifactRef &ref) {
        // Starts with just the reference and whether the artifact is gone. The record is filled in
        // if the conversation already holds it, and the agent's name only if its job is also in
        // the store.
        MessageRow::Artifact artifact{ref, std::nullopt, conversation.gone().contains(ref.id), std::nullopt};
        const auto held = conversation.artifacts().constFind(ref.id);
        if (held != conversation.artifacts().constEnd()) {
            artifact.artifact = *held;
            if (held->job) {
                if (const std::optional<qsizetype> at = m_feed.store().rowOf(*held->job))
                    artifact.agent = agentDisplayName(state.jobs.at(*at).agent);
            }
        }
        return artifact;
    };
    // One card per artifact in a reply: the reply may name one that its task made, or name
    // it twice; the first place it shows is kept.
    QSet<QString> carded;
    const auto firstCard = [&carded](const ArtifactRef &ref) {
        if (carded.contains(ref.id))
            return false;
        carded.insert(ref.id);
        return true;
    };
    // The reply's own references go first, so an artifact named both in the text and by a task
    // shows under the text and is skipped at the task.
    for (const ArtifactRef &ref : conversation.refs().value(turn.id))
        if (firstCard(ref))
            content.artifacts.append(artifactOf(ref));

    // Carries just the two fields filled in here, for startTurn() to place a job under its turn; a
    // full snapshot for each row is spared.
    const ThreadSnapshot snapshot = [&] {
        ThreadSnapshot made;
        made.extras = state.permissions.extras;
        made.shown = m_feed.conversations().shown();
        return made;
    }();
    const auto taskOf = [&](const Job &job, bool withArtifacts) {
        const auto extras = state.permissions.extras.constFind(job.id);
        const RunnerJobExtras *found = extras == state.permissions.extras.constEnd() ? nullptr : &*extras;
        MessageRow::Task task{job, accountName(state, job), macOwner(found), {}};
        if (withArtifacts && found && found->artifacts) {
            for (const ArtifactRef &ref : *found->artifacts)
                if (firstCard(ref))
                    task.artifacts.append(artifactOf(ref));
        }
        return task;
    };
    const QList<Job> jobs = ChatRuns::jobsFor(turn, m_thread.turns, state.jobs,
                                              [&](const Job &job) { return ThreadBuilder::startTurn(snapshot, job); });
    for (const Job &job : jobs) {
        MessageRow::TaskGroup group{taskOf(job, true), {}};
        for (const Job &next : m_controller.followUps(job.id, turn.id, m_thread.jobs)) {
            // Follow-ups are listed without their artifacts, and firstCard() isn't asked for them,
            // so they don't use up a card that a later task could show.
            MessageRow::Task task = taskOf(next, false);
            group.followUps.append({ChatRuns::followUpNote(next, task.account), task});
        }
        content.tasks.append(group);
    }

    return content;
}

void ConversationPage::followSteps(MessageRow *row, const QString &key)
{
    const bool open = m_openSteps.contains(key);
    if (ToolSteps *steps = row->steps()) {
        // The open state lives in m_openSteps under the row's key, because the widget is deleted
        // when its row is scrolled far away. It is set before the connection is made, so restoring
        // it on a new widget isn't taken for a click.
        steps->setOpen(open);
        // The same ToolSteps may come by again after a refresh; the property keeps it from being
        // connected twice.
        if (!steps->property("followed").toBool()) {
            steps->setProperty("followed", true);
            connect(steps, &ToolSteps::openChanged, this, [this, key](bool opened) {
                if (opened)
                    m_openSteps.insert(key);
                else
                    m_openSteps.remove(key);
                if (const std::optional<int> at = m_model.rowOf(key))
                    m_delegate->forget(key, m_model.index(*at));
            });
        }
    }
}

void ConversationPage::placeWidgets(bool margins)
{
    // Setting the scroll bar below emits scrolled(), which leads back here, and new widgets can
    // report a resize. m_placing stops both until this pass is done; rowResized() checks it too.
    if (m_placing || m_model.rowCount() == 0)
        return;
    m_placing = true;
    const bool wasAtBottom = atBottom();
    const int height = m_list->viewport()->height();
    const int width = m_list->viewport()->width();
    // The visible rows get their widgets at once; those within a screen of them a moment later,
    // so that a fast scroll makes only what it shows; those beyond two screens lose theirs.
    const QRect near = margins ? QRect(0, -height, width, 3 * height) : QRect(0, 0, width, height);
    const QRect far(0, -2 * height, width, 5 * height);
    if (!margins)
        m_placeMargins.start();
    // The first row whose top is on screen stays where it is while rows above it are measured
    // exactly; a row measured again grows or shrinks below its top.
    QModelIndex anchor = m_list->indexAt(QPoint(width / 2, 0));
    // A row cut off at the top grows below its own top and would push the text being read, so the
    // row after it is the one held still, if there is one.
    if (anchor.isValid() && m_list->visualRect(anchor).top() < 0 && anchor.row() + 1 < m_model.rowCount())
        anchor = m_model.index(anchor.row() + 1);
    // Kept as a key and a position, since the layout is redone before they are used.
    const QString anchorKey = anchor.data(ThreadModel::KeyRole).toString();
    const int anchorTop = m_list->visualRect(anchor).top();

    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        const std::optional<int> row = m_model.rowOf(it.key());
        const QModelIndex index = row ? m_model.index(*row) : QModelIndex();
        // What waits for the user keeps its widget: it is a Tab stop wherever it stands.
        if (index.isValid() && m_list->indexWidget(index) && !m_model.item(index.row()).waiting
            && !m_list->visualRect(index).intersects(far)) {
            // The view lets go of it without deleting it; its view state stays in the page.
            const QPointer<QWidget> gone = m_list->indexWidget(index);
            // The list must let go of the widget before it is deleted; the QPointer covers the
            // case that letting go already deleted it.
            m_list->setRowWidget(index, nullptr);
            delete gone.data();
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }

    bool moved = false;
    const auto place = [&](int row) {
        const QModelIndex index = m_model.index(row);
        const QRect rect = m_list->visualRect(index);
        const ThreadItem &item = m_model.item(row);
        // The operator makes an empty entry if there is none, and a frame that exists already is
        // used again.
        QPointer<RowFrame> &frame = m_widgets[item.key];
        if (!frame)
            frame = makeWidget(item);
        m_list->setRowWidget(index, frame);
        frame->show();
        // The list laid the row out by its estimate, or by an older measure. A difference is only
        // noted here, and one layout after the loop serves all the rows placed.
        if (frame->rowHeight(width) != rect.height()) {
            m_delegate->forget(item.key, {});
            moved = true;
        }
    };
    // Starts at the row on the upper edge of `near`. When nothing is found there, as above the
    // first row, it starts from row 0.
    const QModelIndex start = m_list->indexAt(QPoint(width / 2, near.top()));
    for (int row = start.isValid() ? start.row() : 0; row < m_model.rowCount(); ++row) {
        const QModelIndex index = m_model.index(row);
        const QRect rect = m_list->visualRect(index);
        if (rect.top() > near.bottom())
            break;
        if (!rect.intersects(near) || m_list->indexWidget(index))
            continue;
        const ThreadItem &item = m_model.item(row);
        // The top and end lines are empty space with a fixed height and get no widget.
        if (const auto *line = std::get_if<Line>(&item.content);
            line && (line->kind == Line::Kind::top || line->kind == Line::Kind::end))
            continue;
        place(row);
    }
    // Waiting cards get their widgets wherever they stand, so that Tab can reach them off screen.
    for (const QString &key : std::as_const(m_thread.waitingKeys)) {
        const std::optional<int> row = m_model.rowOf(key);
        if (row && !m_list->indexWidget(m_model.index(*row)))
            place(*row);
    }
    if (moved) {
        m_list->settle();
        QScrollBar *bar = m_list->verticalScrollBar();
        if (wasAtBottom) {
            bar->setValue(bar->maximum());
        } else if (const std::optional<int> at = m_model.rowOf(anchorKey)) {
            // If the held row stood at 40 and now stands at 100, the bar moves on by 60 and the
            // row is back at 40.
            bar->setValue(bar->value() + m_list->visualRect(m_model.index(*at)).top() - anchorTop);
        }
    }
    m_placing = false;
    // The Tab order and the ring are renewed last, when all widgets are in place.
    m_list->rowsChanged();
}

// The key of the row that shows a turn: its own if it is listed, else that of the latest user
// turn. It is nullopt when the thread holds no user turn either.
std::optional<QString> ConversationPage::rowKeyOfTurn(const QString &turn) const
{
    const QString key = ThreadBuilder::turnKey(turn);
    if (m_model.rowOf(key))
        return key;
    // A reply streams under the user's last turn until it is listed.
    for (auto it = m_thread.turns.crbegin(); it != m_thread.turns.crend(); ++it) {
        if (it->who == Turn::Who::user)
            return ThreadBuilder::turnKey(it->id);
    }
    return std::nullopt;
}

void ConversationPage::turnMoved(const QString &turn, bool words)
{
    const std::optional<QString> key = rowKeyOfTurn(turn);
    const std::optional<int> row = key ? m_model.rowOf(*key) : std::nullopt;
    // No row shows this turn yet; the next rebuild will read its words from the conversation.
    if (!row)
        return;
    const bool wasAtBottom = atBottom();
    const ConversationModel &conversation = m_feed.conversation();
    const ThreadItem &item = m_model.item(*row);
    // What the work line shows follows the words and the steps: the face goes with the first
    // word, "Working" comes with a running step.
    const std::optional<ThreadItem> work = workItem();
    const std::optional<int> workRow = m_model.rowOf(QStringLiteral("page/work"));
    // The work line has to appear, go or change, which takes a full rebuild. That only starts a
    // timer, so the item and index taken from the model stay valid for the rest of this method.
    if (work.has_value() != workRow.has_value() || (workRow && !(m_model.item(*workRow) == *work)))
        scheduleRebuild();
    const QModelIndex index = m_model.index(*row);
    m_model.touch(*key, words ? ThreadModel::StreamedRole : ThreadModel::StepsRole);
    if (auto *message = qobject_cast<MessageRow *>(rowWidget(*key))) {
        const Turn &shown = std::get<ThreadItem::TurnRow>(item.content).row.turn;
        if (words)
            message->setStreamed(conversation.displayedTurns(shown, m_thread.turns));
        else
            message->setSteps(ConversationState::shownSteps(shown, conversation.steps(), conversation.latestStepTurn(),
                                                            m_thread.turns),
                              conversation.displayedTurns(shown, m_thread.turns).has_value());
        // Most words land on a line the row already has: then nothing moves.
        const auto *frame = static_cast<const RowFrame *>(message->parentWidget());
        // The widget already holds the new content here, so comparing its height with the laid out
        // one tells whether the text has grown by a line. If not, the costly layout below is
        // skipped.
        if (frame->rowHeight(m_list->viewport()->width()) == m_list->visualRect(index).height())
            return;
    }
    // A widget made later measures the row anew; until then only its height is out of date.
    m_delegate->forget(*key, index);
    m_list->settle();
    placeWidgets(true);
    // wasAtBottom was read before the row grew. A reader at the end follows the reply, and one who
    // has scrolled up is left in place.
    if (wasAtBottom)
        scrollToEnd();
}

// ---- Actions ----

void ConversationPage::loadOlder(QWidget *button)
{
    if (!m_actions.loadOlder)
        return;
    runAction(button, nullptr, m_actions.loadOlder);
    // The older turns come above: the turn read now stays where it is.
    m_hold = readPlace();
    // The rebuild that shows the busy chip may use up m_hold before the older turns arrive. When
    // the loading ends, the place is read again; rebuild() runs from a timer, so this comes before
    // the new rows.
    connect(
        &m_feed.conversation(), &ConversationModel::loadingChanged, this,
        [this] {
            if (!m_feed.conversation().loading() && !m_hold)
                m_hold = readPlace();
        },
        Qt::SingleShotConnection);
}

void ConversationPage::jumpToWaiting()
{
    const QList<QString> &waiting = m_thread.waitingKeys;
    if (waiting.isEmpty())
        return;
    // Goes round the waiting cards: with three of them and the second shown last, (1 + 1) % 3
    // gives the third, and the next click (2 + 1) % 3 the first. A key no longer in the list has
    // index -1, which gives 0, the first card.
    const QString key = waiting.at((waiting.indexOf(m_jumpKey) + 1) % waiting.size());
    const std::optional<int> row = m_model.rowOf(key);
    if (!row)
        return;
    const QModelIndex index = m_model.index(*row);
    m_list->setCurrentIndex(index);
    m_jump.stop();
    m_jumpKey = key;
    // Read after setCurrentIndex(), which may itself have scrolled the list; the animation starts
    // from where the list really stands.
    m_jumpStart = m_list->verticalScrollBar()->value();
    m_jump.start();
    // The card takes the keys at once; its widget is made if it has none yet.
    QPointer<RowFrame> &frame = m_widgets[key];
    if (!frame)
        frame = makeWidget(m_model.item(*row));
    if (!m_list->indexWidget(index)) {
        m_list->setRowWidget(index, frame);
        frame->show();
        m_list->rowsChanged();
    }
    // The controller comes first: the page answers its decisionFocusChanged by clearing the
    // editor's focus, and that must not happen after the card has taken it.
    m_controller.focusDecision();
    QWidget *content = frame->content();
    if (auto *card = qobject_cast<AnswerCard *>(content))
        card->requestFocus();
    else
        content->setFocus(Qt::ShortcutFocusReason);
}

void ConversationPage::jumpStep(qreal progress)
{
    // The target is worked out again on each step: rows measured on the way move it.
    const std::optional<int> row = m_model.rowOf(m_jumpKey);
    if (!row)
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    const QRect rect = m_list->visualRect(m_model.index(*row));
    // Centres the card in the viewport, within the range of the bar, so a card near either end
    // simply stops at that end.
    const int target =
        std::clamp(bar->value() + rect.center().y() - m_list->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // From a start of 200 to a target of 1000, a progress of 0.25 sets 400. At 1 the bar is
    // exactly on the target, however often that moved on the way.
    bar->setValue(m_jumpStart + int(std::lround((target - m_jumpStart) * progress)));
}

void ConversationPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // From a waiting card Escape never leaves the conversation: it ends Talvo's thinking, or
        // is the card's (its Later, when the card holds the keys itself).
        bool onCard = false;
        // Looks for a card among the parents of the focused widget, since the focus may be on a
        // button inside it. The walk ends at the page.
        for (QWidget *at = QApplication::focusWidget(); at && at != this && !onCard; at = at->parentWidget())
            onCard = qobject_cast<AnswerCard *>(at) != nullptr;
        m_controller.escape(!onCard);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConversationPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_island.markReplyRead();
    // The rows may have been given another width or content while the page was hidden, so the
    // layout is settled before the end is looked for.
    m_list->settle();
    scrollToEnd();
    if (m_box)
        m_box->requestFocus();
}

void ConversationPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box may grow to half the page: 350 pixels of 700. At least 1 is kept for a page that has
    // no height yet.
    if (m_box)
        m_box->setMaximumBoxHeight(std::max(1, event->size().height() / 2));
}

void ConversationPage::showTalk()
{
    const auto *question = std::get_if<DeskTalk::QuestionCase>(&m_island.talk().value);
    // The talk is in another state, such as thinking or idle, so the question and its slot both
    // go.
    if (!question) {
        delete m_question;
        m_question = nullptr;
        m_questionSlot->hide();
        return;
    }
    delete m_question;
    // Copied, because the talk's state may already have changed by the time the user answers. The
    // island gets both texts back with the answer.
    const QString said = question->said;
    const QString text = question->question.text;
    m_question = new BrainQuestion(
        question->question, [this, said, text](const QString &answer) { m_island.answer(answer, said, text); },
        [this] { m_island.cancelTalk(); }, m_questionSlot);
    m_question->setMaximumWidth(columnWidth);
    static_cast<QVBoxLayout *>(m_questionSlot->layout())->addWidget(m_question, 0, Qt::AlignHCenter);
    m_questionSlot->show();
}

void ConversationPage::showConnection()
{
    const bool offline = m_feed.state().runner.connection.isOffline();
    // The notice is made when the connection is lost and deleted when it returns; further signals
    // in the same state leave it as it is. The rebuild at the end is needed either way, as
    // pageItems() reads the connection too.
    if (offline && !m_offline) {
        m_offline = new RunnerOfflineNotice(m_actions.placeName ? m_actions.placeName() : tr("The runner"), this);
        m_layout->insertWidget(0, m_offline);
    } else if (!offline && m_offline) {
        delete m_offline;
        m_offline = nullptr;
    }
    scheduleRebuild();
}

// ---- Cards and the composer ----

AnswerCard *ConversationPage::card(const QString &key) const { return qobject_cast<AnswerCard *>(rowWidget(key)); }

void ConversationPage::rowResized(const QString &key)
{
    const std::optional<int> row = m_model.rowOf(key);
    const RowFrame *frame = m_widgets.value(key);
    // While widgets are being placed, placeWidgets() compares the heights itself, and a layout
    // from here would upset its pass.
    if (!row || !frame || m_placing)
        return;
    const QModelIndex index = m_model.index(*row);
    if (frame->rowHeight(rowWidth()) == m_list->visualRect(index).height())
        return;
    // The row takes the height its widget wants now; what the reader looks at stays put.
    const bool wasAtBottom = atBottom();
    const std::optional<Place> hold = readPlace();
    m_delegate->forget(key, index);
    m_list->settle();
    if (wasAtBottom) {
        scrollToEnd();
    } else if (const std::optional<int> at = hold ? m_model.rowOf(hold->key) : std::nullopt) {
        QScrollBar *bar = m_list->verticalScrollBar();
        // Unlike in placeWidgets(), the held place is the first turn on screen. It is put back by
        // the distance its row has moved in the new layout.
        bar->setValue(bar->value() + m_list->visualRect(m_model.index(*at)).top() - hold->top);
    }
    placeWidgets(false);
}

void ConversationPage::refreshCards()
{
    // The cards read more than their item (the runner's words, a job's extras and title):
    // each looks again and changes only when what it shows changed.
    QSet<QString> keys;
    for (const ThreadItem &item : m_thread.items) {
        if (std::holds_alternative<ThreadItem::TurnRow>(item.content) || std::holds_alternative<Line>(item.content))
            continue;
        // Collects the keys of the cards in the thread, also those without a widget, so what
        // m_cards keeps for a card scrolled out of sight isn't dropped.
        keys.insert(item.key);
        if (AnswerCard *shown = card(item.key))
            shown->refresh();
    }
    m_cards.keepOnly(keys);
}

QString ConversationPage::draftKey() const { return Drafts::conversationKey(m_feed.conversations().shown()); }

// Builds the part below the thread: the listening line if there is a voice, the reply line, the
// problem row and the box. The controller's ReplyComposer holds the text, target and sending
// state; the connections here carry edits to it and its changes back to the widgets. It is called
// once, from the constructor, when the page can send.
void ConversationPage::buildComposer()
{
    m_composerSlot = new QWidget(this);
    auto *column = new QVBoxLayout(m_composerSlot);
    column->setContentsMargins(sideInset, Metrics::gap, sideInset, Metrics::rowGap);
    column->setSpacing(Metrics::smallGap);
    m_replyLine = new ReplyLine(m_composerSlot);
    m_replyLine->hide();
    connect(m_replyLine, &ReplyLine::cancelRequested, this, [this] { m_controller.cancelReply(); });
    auto *problemRow = new QWidget(m_composerSlot);
    auto *problemLayout = new QHBoxLayout(problemRow);
    problemLayout->setContentsMargins(Metrics::rowGap, 0, Metrics::rowGap, 0);
    problemLayout->setSpacing(Metrics::gap);
    m_sendProblem = plainLabel(QString(), fontFor(FontRole::caption), Palette::errorText, problemRow);
    m_tryAgain = new ChipButton(tr("Try again"), problemRow);
    m_tryAgain->setAccessibleName(tr("Try again"));
    connect(m_tryAgain, &ChipButton::clicked, this,
            [this] { runDetached(m_controller.send(), Logger::runner(), QStringLiteral("sending failed: ")); });
    problemLayout->addWidget(m_sendProblem, 1);
    problemLayout->addWidget(m_tryAgain, 0, Qt::AlignTop);
    problemRow->hide();

    const ComposerParts &parts = m_actions.composer;
    // The caller may share a tray with the page. Otherwise the page makes its own, which must live
    // longer than the box.
    if (!parts.tray)
        m_ownTray = std::make_unique<Tray>();
    m_box = new MessageBox(parts.tray ? *parts.tray : *m_ownTray, m_composerSlot);
    m_box->setLabel(tr("Reply to Talvo"));
    m_box->setMaximumWidth(columnWidth);
    m_box->setAttachments(true);
    m_box->setVoice(parts.voice);
    m_box->followUsage(m_feed);
    m_box->followTasks(m_feed);
    m_box->setOpenSettings(parts.openAccounts);
    m_box->setOnStop([this] { return m_controller.stopIfBusy(); });
    m_box->setOnEscape([this] { m_controller.escape(); });
    m_box->setStopTurn([this]() -> QCoro::Task<> {
        m_controller.stop();
        co_return;
    });
    if (parts.voice) {
        m_listening = new ListeningLine(*parts.voice, m_composerSlot);
        m_listening->hide();
        column->addWidget(m_listening);
    }
    column->addWidget(m_replyLine);
    column->addWidget(problemRow);
    column->addWidget(m_box);
    // The composer keeps to the thread's column, centred.
    m_composerSlot->setMaximumWidth(columnWidth + 2 * sideInset);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_composerSlot, 100);
    centred->addStretch(1);
    m_layout->addLayout(centred);

    ReplyComposer &composer = m_controller.composer();
    connect(m_box, &MessageBox::sendRequested, this, [this] {
        // Set before the sending starts, so the next rebuild goes to the end even if the reader
        // had scrolled up.
        m_followNext = true;
        runDetached(m_controller.send(), Logger::runner(), QStringLiteral("sending failed: "));
    });
    connect(m_box, &MessageBox::textChanged, this, [this] {
        // Text goes both ways between the box and the composer. The flag stops the echo: a change
        // made by one side raises the other's signal, which would otherwise write the text back
        // into a box still being typed in.
        if (m_syncingText)
            return;
        m_syncingText = true;
        m_controller.composer().setText(m_box->text());
        m_syncingText = false;
    });
    connect(&composer, &ReplyComposer::textChanged, this, [this] {
        if (m_syncingText || m_box->text() == m_controller.composer().text())
            return;
        m_syncingText = true;
        m_box->setText(m_controller.composer().text());
        m_syncingText = false;
    });
    for (auto signal : {&ReplyComposer::targetChanged, &ReplyComposer::sendingChanged, &ReplyComposer::problemChanged})
        connect(&composer, signal, this, [this, problemRow] {
            showReply();
            problemRow->setVisible(m_controller.composer().problem().has_value());
        });
    connect(&m_controller, &ConversationPageController::composerFocusChanged, this, [this] { m_box->requestFocus(); });
    connect(&m_controller, &ConversationPageController::decisionFocusChanged, this, [this] {
        if (m_box->editor())
            m_box->editor()->clearFocus();
    });
    const auto working = [this] {
        // The same test as in workItem(), so the box offers to stop the turn while the thread
        // shows its work line.
        m_box->setWorking(std::holds_alternative<DeskTalk::ThinkingCase>(m_island.talk().value)
                          || m_feed.conversation().anyStepRunning());
    };
    connect(&m_island, &IslandModel::talkChanged, this, working);
    connect(&m_feed.conversation(), &ConversationModel::turnStepsChanged, this, working);
    // Called once by hand, as neither signal comes for a turn that was already running when the
    // page was made.
    working();
    if (parts.drafts) {
        // Drafts are kept by conversation: the key is worked out again whenever the shown
        // conversation changes, and the box is then moved to the draft of the new one.
        m_box->keepDraft(draftKey(), *parts.drafts, m_feed.clock());
        connect(&m_feed.conversations(), &ConversationList::shownChanged, this,
                [this] { m_box->keepDraft(draftKey(), *m_actions.composer.drafts, m_feed.clock()); });
    }
    followTalkKey(parts, this, [this](bool listening) {
        if (m_box)
            m_box->setTalkKeyListening(listening);
    });
    followTalkCard(parts, this, [this](bool shown) {
        if (m_listening)
            m_listening->setVisible(shown);
    });
    // After "New conversation" or a click on a conversation the keys go to the box at once.
    if (m_actions.state)
        connect(m_actions.state, &ChatState::composerFocusRequestChanged, m_box, &MessageBox::requestFocus);
    // Gives the placeholder, the reply line and the problem text their first state, before any
    // signal from the composer.
    showReply();
}

// Reads the composer's whole state each time instead of following single changes, so it can be
// called after any of its signals in any order. While a message is being sent the box is disabled,
// which keeps its text as it was sent.
void ConversationPage::showReply()
{
    const ReplyComposer &composer = m_controller.composer();
    m_replyLine->setVisible(composer.target().has_value());
    if (composer.target())
        m_replyLine->setTitle(composer.target()->title);
    m_replyLine->setSending(composer.sending());
    showProblem(*m_sendProblem, composer.problem());
    m_tryAgain->setVisible(composer.target().has_value());
    m_box->setPlaceholder(composer.placeholder(tr("Reply to Talvo…")));
    m_box->setEnabled(!composer.sending());
}

} // namespace talvo
