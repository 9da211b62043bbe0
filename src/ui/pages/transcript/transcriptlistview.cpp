/*
 * Lays out, scrolls and paints the rows from a table of heights that starts as guesses and is
 * corrected as rows come near the viewport. HeightIndex holds those heights, each with the gap
 * below its row, and vertical positions are read from it. Changes of model or width rebuild the
 * table or drop measured flags; measureAround then measures, places editors, sets the scroll range
 * and corrects the position. m_index and m_measured must keep one entry per model row, and
 * m_measuredCount the number of flags set. Corrections of the position run with m_adjusting set,
 * so that scrollContentsBy does not start another measure.
 */
#include "ui/pages/transcript/transcriptlistview.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace talvo {

// Builds the tree in O(n): a node is complete when the loop reaches it and then adds its sum to
// the next node that covers it. Heights 26, 46, 26 give nodes 26, 72, 26: node 1 passes its 26 to
// node 2, while nodes 2 and 3 would pass to node 4, past the end.
void HeightIndex::assign(std::vector<int> heights)
{
    m_heights = std::move(heights);
    const std::size_t n = m_heights.size();
    m_tree.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        // i & (~i + 1) is the lowest set bit of i, which is also how many rows node i sums: 6
        // (binary 110) gives 2, so node 6 covers rows 4 and 5 and passes them on to node 8.
        const std::size_t up = i + (i & (~i + 1));
        if (up <= n)
            m_tree[up] += m_tree[i];
    }
}

// Adds only the difference, to the O(log n) nodes that cover the row. The row must be below
// size().
void HeightIndex::set(int row, int height)
{
    const qint64 delta = height - m_heights[std::size_t(row)];
    m_heights[std::size_t(row)] = height;
    for (std::size_t i = std::size_t(row) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

// Clears the lowest set bit at each step, so row 6 sums nodes 6 and 4. A row equal to size() is
// allowed and gives the total; rowsRemoved relies on this when the last row goes.
qint64 HeightIndex::top(int row) const
{
    qint64 sum = 0;
    for (std::size_t i = std::size_t(row); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

// Goes down the tree in halving steps, taking a node when its whole sum fits in what is left of y.
// With heights 26, 46, 26, y = 71 is short of node 2 (72), takes node 1 and ends at row 1; y = 72
// takes node 2 and ends at row 2.
int HeightIndex::rowAt(qint64 y) const
{
    const std::size_t n = m_heights.size();
    if (n == 0)
        return -1;
    // The largest count of whole rows whose heights sum to at most y.
    std::size_t at = 0;
    std::size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        if (at + step <= n && m_tree[at + step] <= y) {
            at += step;
            y -= m_tree[at];
        }
    }
    // Past the content every row is taken and the result is brought back to the last one; a
    // negative y takes none and gives row 0. A caller that must tell these apart checks y itself,
    // as indexAt does.
    return int(std::min(at, n - 1));
}

namespace {

// Qt calls this with the class names up an object's inheritance chain, so the name is compared
// before the cast. Null leaves the object to the other factories.
QAccessibleInterface *listAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(TranscriptListView::staticMetaObject.className()) && object
        && object->isWidgetType()) {
        auto *view = static_cast<TranscriptListView *>(object);
        return rowsAccessible(view, view);
    }
    return nullptr;
}

} // namespace

TranscriptListView::TranscriptListView(QWidget *parent)
    : QAbstractItemView(parent)
{
    // A static initialiser runs once, so the factory is installed with the first view and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(listAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // The scroll value is then a y in content pixels, which the sums with HeightIndex here take
    // for granted.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(20);
    // The list fills what it repaints with the window colour it stands on (see paintEvent): a
    // viewport known to be opaque is repainted alone when a row moves, not with every widget
    // under it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TranscriptListView::setEstimate(Estimate estimate)
{
    m_estimate = std::move(estimate);
    estimateAll();
}

void TranscriptListView::setWantsEditor(WantsEditor wants) { m_wantsEditor = std::move(wants); }

void TranscriptListView::setModel(QAbstractItemModel *model)
{
    // Without this, a model set earlier would go on removing rows from the heights of the new one.
    disconnect(m_removed);
    QAbstractItemView::setModel(model);
    if (model)
        m_removed = connect(model, &QAbstractItemModel::rowsRemoved, this, &TranscriptListView::rowsRemoved);
    estimateAll();
}

int TranscriptListView::rowWidth() const { return viewport()->width(); }

// The height for one inserted row. Before the first layout on screen it is a fixed placeholder,
// replaced when estimateAll runs with a real width; with no estimate function the delegate
// measures the row at once.
int TranscriptListView::estimate(int row) const
{
    if (m_width < 0)
        return 20 + rowGap;
    return m_estimate ? m_estimate(row, m_width) + rowGap : measure(row);
}

// Asks the delegate for the height at the current viewport width. The gap is added here and in the
// guesses, so both kinds of height can stand in the same index.
int TranscriptListView::measure(int row) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, rowWidth(), 0);
    return itemDelegateForIndex(model()->index(row, 0, rootIndex()))
               ->sizeHint(option, model()->index(row, 0, rootIndex()))
               .height()
        + rowGap;
}

// Throws away all measures and guesses again. With keepPlace, a list scrolled 10 px into a row
// that started at 1000 and now starts at 1200 goes from 1010 to 1210.
void TranscriptListView::estimateAll(bool keepPlace)
{
    // The first visible row and how far it is scrolled past, to hold it where it is.
    const qint64 top = verticalScrollBar()->value();
    const int anchor = keepPlace ? m_index.rowAt(top) : -1;
    const qint64 anchorOffset = anchor >= 0 ? top - m_index.top(anchor) : 0;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    m_measured.assign(std::size_t(rows), 0);
    m_measuredCount = 0;
    // Hidden, the width is not known yet: the guesses wait for the first layout on screen.
    m_width = isVisible() ? rowWidth() : -1;
    std::vector<int> heights(std::size_t(rows), 20 + rowGap);
    if (m_estimate && m_width >= 0)
        for (int row = 0; row < rows; ++row)
            heights[std::size_t(row)] = m_estimate(row, m_width) + rowGap;
    m_index.assign(std::move(heights));
    if (anchor >= 0 && anchor < rows) {
        // The range must grow first, as a scroll bar cuts a value down to its present maximum.
        setRange();
        m_adjusting = true;
        verticalScrollBar()->setValue(
            int(std::min<qint64>(m_index.top(anchor) + anchorOffset, verticalScrollBar()->maximum())));
        m_adjusting = false;
    }
    if (m_width >= 0)
        measureAround();
}

// Drops the row's flag so that measureAround takes it up again. A row more than a screen away only
// loses its flag and is measured when it comes near.
void TranscriptListView::remeasure(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_index.size())
        return;
    if (m_measured[std::size_t(index.row())]) {
        m_measured[std::size_t(index.row())] = 0;
        --m_measuredCount;
    }
    measureAround();
    viewport()->update();
}

void TranscriptListView::relayout()
{
    measureAround();
    viewport()->update();
}

// With no rows, or before a width is known, only the range is set. The maximum must be above 0 to
// count as being at the bottom: a list shorter than the viewport has value and maximum both 0 and
// would otherwise jump down as it grows.
void TranscriptListView::measureAround()
{
    if (m_index.size() == 0 || !model() || m_width < 0) {
        setRange();
        return;
    }
    // A list at its bottom stays there as measures change what lies above; any other keeps
    // its first visible row where it is. A correction may bring unmeasured rows on screen:
    // a few rounds settle it.
    const bool atBottom = verticalScrollBar()->maximum() > 0
        && verticalScrollBar()->value() == verticalScrollBar()->maximum();
    for (int round = 0; round < 4 && measureOnce(atBottom); ++round) { }
    updateEditorGeometries();
}

// The anchor row and offset are taken before any height changes, then turned back into a position
// from the corrected heights.
bool TranscriptListView::measureOnce(bool atBottom)
{
    const int screen = std::max(1, viewport()->height());
    const qint64 top = verticalScrollBar()->value();
    const int anchor = m_index.rowAt(top);
    const qint64 anchorOffset = top - m_index.top(anchor);
    const int from = m_index.rowAt(std::max<qint64>(0, top - screen));
    // One screen above to one screen below: at scroll 1000 in a viewport of 600, the rows from y
    // 400 to y 2200.
    int to = m_index.rowAt(top + 2 * qint64(screen));
    for (int row = from; row <= to; ++row) {
        if (m_measured[std::size_t(row)])
            continue;
        m_measured[std::size_t(row)] = 1;
        ++m_measuredCount;
        const int height = measure(row);
        if (height != m_index.height(row))
            m_index.set(row, height);
        // Rows shrunk by the measure may bring more into the screen below.
        to = std::max(to, m_index.rowAt(top + 2 * qint64(screen)));
    }
    placeEditors(from, to);
    setRange();
    // At the bottom the new maximum is the goal; elsewhere it is the anchor's new top plus the old
    // offset.
    const qint64 wanted = atBottom ? verticalScrollBar()->maximum() : m_index.top(anchor) + anchorOffset;
    if (wanted == top || m_adjusting)
        return false;
    m_adjusting = true;
    verticalScrollBar()->setValue(int(std::min<qint64>(wanted, verticalScrollBar()->maximum())));
    m_adjusting = false;
    // The value may have been cut to the range and not have moved; false then ends the rounds.
    return verticalScrollBar()->value() != top;
}

// Closes before it opens, so that only rows from `from` to `to` that still want an editor hold
// one. Both must be valid rows, which measureAround ensures by leaving early on an empty list.
void TranscriptListView::placeEditors(int from, int to)
{
    if (!m_wantsEditor)
        return;
    // Editors beyond a screen go; the open rows near the viewport get theirs.
    std::erase_if(m_editors, [&](const QPersistentModelIndex &index) {
        if (index.isValid() && index.row() >= from && index.row() <= to && m_wantsEditor(index.row()))
            return false;
        // An index whose row has left the model has nothing to close and is only forgotten.
        if (index.isValid())
            closePersistentEditor(index);
        return true;
    });
    for (int row = from; row <= to; ++row) {
        if (!m_wantsEditor(row))
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (isPersistentEditorOpen(index))
            continue;
        openPersistentEditor(index);
        m_editors.emplace_back(index);
        // Its height now counts the editor.
        const int height = measure(row);
        if (height != m_index.height(row))
            m_index.set(row, height);
    }
}

// The gap after the last row is not scrolled to: heights 26, 46, 26 with a gap of 6 make 92, and a
// page of 60 leaves a maximum of 32. m_toldHeight starts at -1, so the first call tells the height
// even when it is 0.
void TranscriptListView::setRange()
{
    const qint64 total = std::max<qint64>(0, m_index.total() - rowGap);
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, int(std::max<qint64>(0, total - page)));
    if (total != m_toldHeight) {
        m_toldHeight = total;
        Q_EMIT contentHeightChanged(total);
    }
}

// The last row is the one at the viewport's last pixel, hence the - 1. With no rows, {0, -1} makes
// a loop from first to last run zero times.
std::pair<int, int> TranscriptListView::visibleRows() const
{
    if (m_index.size() == 0)
        return {0, -1};
    const qint64 top = verticalScrollBar()->value();
    return {m_index.rowAt(top), m_index.rowAt(top + std::max(0, viewport()->height() - 1))};
}

// In viewport coordinates and without the gap: a row at 26 with an indexed height of 46, scrolled
// by 10, gives y 16 and height 40.
QRect TranscriptListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_index.size())
        return {};
    const qint64 y = m_index.top(index.row()) - verticalScrollBar()->value();
    return QRect(0, int(y), rowWidth(), m_index.height(index.row()) - rowGap);
}

void TranscriptListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= m_index.size())
        return;
    const qint64 y = m_index.top(index.row());
    const int height = m_index.height(index.row()) - rowGap;
    const int page = viewport()->height();
    const qint64 top = verticalScrollBar()->value();
    qint64 value = top;
    switch (hint) {
    case EnsureVisible:
        // Moves as little as needed: a row at 1000 of height 40, in a page of 600 scrolled to 300,
        // ends below 900, so the value becomes 440. A row already in full view leaves it alone.
        if (y < top)
            value = y;
        else if (y + height > top + page)
            value = y + height - page;
        break;
    case PositionAtTop:
        value = y;
        break;
    case PositionAtBottom:
        value = y + height - page;
        break;
    case PositionAtCenter:
        value = y + height / 2 - page / 2;
        break;
    }
    verticalScrollBar()->setValue(int(std::clamp<qint64>(value, 0, verticalScrollBar()->maximum())));
}

// The range is checked first because rowAt would turn a point below the content into the last row.
QModelIndex TranscriptListView::indexAt(const QPoint &point) const
{
    if (!model() || m_index.size() == 0)
        return {};
    const qint64 y = point.y() + qint64(verticalScrollBar()->value());
    if (y < 0 || y >= m_index.total())
        return {};
    const int row = m_index.rowAt(y);
    if (y >= m_index.top(row) + m_index.height(row) - rowGap)
        return {}; // the gap between rows
    return model()->index(row, 0, rootIndex());
}

// Page moves go by pixels, not by a count of rows: from a row at 1000 with a page of 600, page up
// lands on the row at y 400. Actions not listed keep the current row, and the clamp stops moves at
// both ends.
QModelIndex TranscriptListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = m_index.size();
    if (rows == 0)
        return {};
    if (!currentIndex().isValid()) // the first key lands on the first row on screen
        return model()->index(m_index.rowAt(verticalScrollBar()->value()), 0, rootIndex());
    const int current = currentIndex().row();
    const int page = viewport()->height();
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = m_index.rowAt(std::max<qint64>(0, m_index.top(current) - page));
        break;
    case MovePageDown:
        row = m_index.rowAt(m_index.top(current) + page);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    default:
        break;
    }
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

int TranscriptListView::verticalOffset() const { return verticalScrollBar()->value(); }

void TranscriptListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags)
{
    const QModelIndex index = indexAt(rect.topLeft());
    if (index.isValid() && selectionModel())
        selectionModel()->select(index, flags);
}

QRegion TranscriptListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QModelIndex &index : selection.indexes())
        region += visualRect(index);
    return region;
}

// Qt's delayed layout ends up here too, which is how rows flagged by dataChanged and rowsInserted
// get measured. A new width makes every height stale, so all are guessed again; the place is kept
// only if an earlier layout had a real width.
void TranscriptListView::updateGeometries()
{
    if (rowWidth() != m_width && isVisible())
        estimateAll(m_width >= 0);
    else
        measureAround();
    QAbstractItemView::updateGeometries();
}

// Scrolling brings unmeasured rows near, so they are measured at once, except when the move is
// itself a correction made by the code that measures.
void TranscriptListView::scrollContentsBy(int dx, int dy)
{
    QAbstractItemView::scrollContentsBy(dx, dy);
    if (!m_adjusting)
        measureAround();
}

void TranscriptListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // The viewport is marked opaque, so Qt does not clear it: gaps and the space below the last
    // row would show old pixels without this fill.
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    if (!model() || m_index.size() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const qint64 top = verticalScrollBar()->value();
    const QModelIndex current = currentIndex();
    for (int row = m_index.rowAt(top + area.top()); row >= 0 && row < m_index.size(); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom())
            break;
        // The clock's ticks ask for a few marks across several rows: the rows between are left.
        if (!event->region().intersects(option.rect))
            continue;
        // The option is reused for all rows, so the state is set afresh or the focus mark would
        // carry over to the rows after the current one.
        option.state = QStyle::State_Enabled;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        // Clipped to what the repaint asks for in the row, so that the delegate can leave
        // out the lines it does not reach.
        painter.setClipRegion(event->region().intersected(option.rect));
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TranscriptListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

// Return, Enter, Space and copy need a current row; without one they go to the base class, as do
// the other keys except a plain End.
void TranscriptListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && currentIndex().isValid()) {
        Q_EMIT toggled(currentIndex());
        return;
    }
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        Q_EMIT copyAsked(currentIndex());
        return;
    }
    if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
        // The live end: the last row current and the list at its bottom, where it follows.
        if (m_index.size() > 0)
            setCurrentIndex(model()->index(m_index.size() - 1, 0, rootIndex()));
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void TranscriptListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    tellCurrentRow(*this);
}

// The base reset releases the open editors itself, so the list of them is only emptied, not closed
// one by one.
void TranscriptListView::reset()
{
    m_editors.clear();
    QAbstractItemView::reset();
    estimateAll();
}

// The base handler runs for any parent, but heights are kept only for rows under the root. Two
// rows inserted at 3 into five keep heights 0 to 2, add two guesses, and move old rows 3 and 4 to
// 5 and 6.
void TranscriptListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    std::vector<int> heights;
    heights.reserve(std::size_t(m_index.size() + end - start + 1));
    for (int row = 0; row < start; ++row)
        heights.push_back(m_index.height(row));
    for (int row = start; row <= end; ++row)
        heights.push_back(estimate(row));
    for (int row = start; row < m_index.size(); ++row)
        heights.push_back(m_index.height(row));
    m_measured.insert(m_measured.begin() + start, std::size_t(end - start + 1), 0);
    m_index.assign(std::move(heights));
    // Read before setRange, while the scroll bar still has the range from before the insertion;
    // afterwards a list that was at its bottom would no longer look so.
    const bool atBottom = verticalScrollBar()->maximum() > 0
        && verticalScrollBar()->value() == verticalScrollBar()->maximum();
    setRange();
    if (atBottom) {
        m_adjusting = true;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        m_adjusting = false;
    }
    // Measured with the turn's other changes, before the paint.
    scheduleDelayedItemsLayout();
}

// Runs once the model has dropped the rows, while m_index still has them, so their heights can be
// summed before the index is rebuilt.
void TranscriptListView::rowsRemoved(const QModelIndex &parent, int start, int end)
{
    if (parent != rootIndex() || end >= m_index.size())
        return;
    // A removal above the first visible row keeps the text read where it was.
    const qint64 top = verticalScrollBar()->value();
    // Removing rows 0 and 1 of heights 26 and 46 from a list scrolled to 500 gives 72, and the
    // list moves to 428.
    const qint64 removedAbove = start <= m_index.rowAt(top) ? m_index.top(end + 1) - m_index.top(start) : 0;
    std::vector<int> heights;
    heights.reserve(std::size_t(m_index.size() - (end - start + 1)));
    for (int row = 0; row < m_index.size(); ++row)
        if (row < start || row > end)
            heights.push_back(m_index.height(row));
    // Flags are 0 or 1, so subtracting them takes off just the removed rows that had been
    // measured.
    for (int row = start; row <= end; ++row)
        m_measuredCount -= m_measured[std::size_t(row)];
    m_measured.erase(m_measured.begin() + start, m_measured.begin() + end + 1);
    m_index.assign(std::move(heights));
    std::erase_if(m_editors, [](const QPersistentModelIndex &index) { return !index.isValid(); });
    setRange();
    if (removedAbove > 0) {
        m_adjusting = true;
        verticalScrollBar()->setValue(int(std::max<qint64>(0, top - removedAbove)));
        m_adjusting = false;
    }
    measureAround();
    viewport()->update();
}

void TranscriptListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QList<int> &roles)
{
    // The rows are measured and painted once with the turn's other changes, in the delayed
    // layout; Qt's own handling would paint them once more before it.
    Q_UNUSED(roles);
    if (!topLeft.isValid() || bottomRight.row() >= m_index.size())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // Only the flag is dropped. The old height stays in the index until the layout, so
        // positions asked for in between still hold together.
        if (m_measured[std::size_t(row)]) {
            m_measured[std::size_t(row)] = 0;
            --m_measuredCount;
        }
    }
    scheduleDelayedItemsLayout();
}

} // namespace talvo
