/*
 * Answers size requests from a cache of row heights by key, calling the measure function when a
 * key is new or the width has changed.
 */
#include "ui/pages/conversation/threaddelegate.h"

#include "core/models/threadmodel.h"

namespace talvo {

ThreadDelegate::ThreadDelegate(Measure measure, RowWidth width, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_measure(std::move(measure))
    , m_width(std::move(width))
{
}

QSize ThreadDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = m_width();
    const QString key = index.data(ThreadModel::KeyRole).toString();
    // A new entry starts at width -1, so it is measured; m_measure must not change m_heights,
    // because held points into it.
    Height &held = m_heights[key];
    if (held.width != width) {
        held.width = width;
        held.height = m_measure(index, width);
        ++m_measures;
    }
    return {width, held.height};
}

void ThreadDelegate::forget(const QString &key, const QModelIndex &index)
{
    if (m_heights.remove(key) && index.isValid())
        Q_EMIT sizeHintChanged(index);
}

void ThreadDelegate::forgetAll() { m_heights.clear(); }

qint64 ThreadDelegate::takeMeasures() { return std::exchange(m_measures, 0); }

} // namespace talvo
