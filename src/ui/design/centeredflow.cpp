/*
 * Flows items into rows like words in a paragraph, with each row centred or starting at the left.
 * breakRows decides which items share a row, flowSize adds the rows up, and placeRows turns them
 * into frames; these work on indexes and sizes and never touch a widget. heightForWidth and
 * setGeometry break rows with the same measure and the same width inside the margins, so the
 * height asked for matches the rows laid out.
 */
#include "ui/design/centeredflow.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace talvo {

namespace {

qreal rowWidth(const FlowRow &row, qreal spacing)
{
    if (row.isEmpty())
        return 0;
    qreal width = spacing * qreal(row.size() - 1);
    for (const FlowEntry &entry : row)
        width += entry.size.width();
    return width;
}

qreal rowHeight(const FlowRow &row)
{
    qreal height = 0;
    for (const FlowEntry &entry : row)
        height = std::max(height, entry.size.height());
    return height;
}

} // namespace

QList<FlowRow> breakRows(qsizetype count, const FlowMeasure &measure, qreal maxWidth, qreal spacing)
{
    // Starts with one empty row, so even without items flowSize counts zero gaps rather than minus
    // one.
    QList<FlowRow> rows(1);
    qreal running = 0;
    for (qsizetype index = 0; index < count; ++index) {
        QSizeF size = measure(index, std::nullopt);
        // Only an item whose ideal width exceeds the whole row is measured again, at the row's
        // width.
        if (maxWidth < size.width())
            size = measure(index, maxWidth);
        // With maxWidth 200 and spacing 8, widths 90 and 100 share a row (198), and a following 60
        // would make 266 and starts the next. An exact fit stays. The check for an empty row keeps
        // an item as wide as the row from leaving a blank row before it.
        if (!rows.last().isEmpty() && maxWidth < running + spacing + size.width()) {
            rows.append(FlowRow());
            running = 0;
        }
        running += size.width() + (rows.last().isEmpty() ? 0 : spacing);
        rows.last().append({index, size});
    }
    return rows;
}

QSizeF flowSize(const QList<FlowRow> &rows, qreal maxWidth, qreal spacing)
{
    qreal widest = 0, height = 0;
    for (const FlowRow &row : rows) {
        widest = std::max(widest, rowWidth(row, spacing));
        height += rowHeight(row);
    }
    height += spacing * qreal(rows.size() - 1);
    return {std::min(widest, maxWidth), height};
}

QList<QRectF> placeRows(const QList<FlowRow> &rows, const QRectF &bounds, qreal spacing, bool centred)
{
    QList<QRectF> frames;
    qreal y = bounds.top();
    for (const FlowRow &row : rows) {
        // Each row is centred by itself: in bounds from 0 to 200, a row 166 wide starts at 100 -
        // 83 = 17.
        qreal x = centred ? bounds.center().x() - rowWidth(row, spacing) / 2 : bounds.left();
        for (const FlowEntry &entry : row) {
            if (frames.size() <= entry.index)
                frames.resize(entry.index + 1);
            // Stored under the entry's index, so the caller can match frames to items without
            // knowing the rows.
            frames[entry.index] = QRectF(QPointF(x, y), entry.size);
            x += entry.size.width() + spacing;
        }
        y += rowHeight(row) + spacing;
    }
    return frames;
}

CenteredFlow::CenteredFlow(qreal spacing, bool centred, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_centred(centred)
{
    setContentsMargins(0, 0, 0, 0);
}

CenteredFlow::~CenteredFlow() { qDeleteAll(m_items); }

void CenteredFlow::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *CenteredFlow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *CenteredFlow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QSizeF CenteredFlow::measure(qsizetype index, std::optional<qreal> width) const
{
    QLayoutItem *item = m_items.at(index);
    if (item->isEmpty())
        return {};
    const QSize ideal = item->sizeHint();
    if (!width)
        return ideal;
    const int atWidth = int(std::floor(*width));
    // The item takes the whole width offered, and its height is asked for at the width rounded
    // down, so wrapped text is not measured wider than its space.
    return QSizeF(*width, item->hasHeightForWidth() ? item->heightForWidth(atWidth) : ideal.height());
}

int CenteredFlow::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right();
    const auto measured = [this](qsizetype index, std::optional<qreal> at) { return measure(index, at); };
    const qreal rows = flowSize(breakRows(m_items.size(), measured, inner, m_spacing), inner, m_spacing).height();
    return int(std::ceil(rows)) + margins.top() + margins.bottom();
}

QSize CenteredFlow::sizeHint() const
{
    // No width exceeds infinity, so nothing wraps and the hint is all the items in one row.
    constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();
    const auto measured = [this](qsizetype index, std::optional<qreal> at) { return measure(index, at); };
    const QSize rows =
        flowSize(breakRows(m_items.size(), measured, unbounded, m_spacing), unbounded, m_spacing).toSize();
    return rows.grownBy(contentsMargins());
}

QSize CenteredFlow::minimumSize() const
{
    // Items can each have a row of their own, so the widest single minimum is enough, not their
    // sum.
    int widest = 0;
    for (QLayoutItem *item : m_items)
        widest = std::max(widest, item->minimumSize().width());
    return QSize(widest, 0).grownBy(contentsMargins());
}

void CenteredFlow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto measured = [this](qsizetype index, std::optional<qreal> at) { return measure(index, at); };
    const QList<QRectF> frames =
        placeRows(breakRows(m_items.size(), measured, inner.width(), m_spacing), inner, m_spacing, m_centred);
    // frames[i] belongs to item i because breakRows keeps the item's index in each entry.
    for (qsizetype i = 0; i < frames.size() && i < m_items.size(); ++i)
        m_items[i]->setGeometry(frames[i].toRect());
}

} // namespace talvo
