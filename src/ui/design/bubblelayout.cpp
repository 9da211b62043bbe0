/*
 * Sizes and places a single child against the right edge. The two free functions hold the
 * arithmetic and learn the child's size through a callback; BubbleLayout passes measureFirst for
 * its height, its hint and its geometry, so the three agree. The layout owns its items until
 * takeAt hands one back.
 */
#include "ui/design/bubblelayout.h"

#include <cmath>

namespace talvo {

QSizeF bubbleSize(std::optional<qreal> proposedWidth, const BubbleMeasure &measure)
{
    const qreal width = proposedWidth.value_or(bubbleDefaultWidth);
    // The full width is claimed but the height is the child's at its share: given 500, the child
    // is measured at 400.
    return {width, measure(width * bubbleShare).height()};
}

QRectF bubblePlace(const QRectF &bounds, const BubbleMeasure &measure)
{
    const QSizeF child = measure(bounds.width() * bubbleShare);
    return QRectF(QPointF(bounds.right() - child.width(), bounds.top()), child);
}

BubbleLayout::BubbleLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

BubbleLayout::~BubbleLayout() { qDeleteAll(m_items); }

void BubbleLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *BubbleLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *BubbleLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

// A child offered a width takes its own ideal width up to it, and the height it needs there.
QSizeF BubbleLayout::measureFirst(qreal width) const
{
    if (m_items.isEmpty())
        return {};
    QLayoutItem *child = m_items.constFirst();
    const QSize ideal = child->sizeHint();
    // Rounded down to stay within the share: a layout 333 wide offers 266.4, so at most 266 is
    // taken, while a child whose ideal is 120 keeps 120.
    const int taken = std::min(ideal.width(), int(std::floor(width)));
    return QSizeF(taken, child->hasHeightForWidth() ? child->heightForWidth(taken) : ideal.height());
}

int BubbleLayout::heightForWidth(int width) const
{
    return int(std::ceil(bubbleSize(width, [this](qreal at) { return measureFirst(at); }).height()));
}

QSize BubbleLayout::sizeHint() const
{
    return bubbleSize(std::nullopt, [this](qreal at) { return measureFirst(at); }).toSize();
}

QSize BubbleLayout::minimumSize() const { return {0, 0}; }

void BubbleLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    m_items.constFirst()->setGeometry(bubblePlace(rect, [this](qreal at) { return measureFirst(at); }).toRect());
}

} // namespace talvo
