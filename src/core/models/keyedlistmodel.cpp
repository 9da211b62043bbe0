/*
 * Finishes a layout change by carrying the views' persistent indexes to their rows' new places,
 * once the caller has announced the change and reordered its rows.
 */
#include "core/models/keyedlistmodel.h"

namespace talvo {

void KeyedListModel::relayout(const QList<qsizetype> &to)
{
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.row() < to.size() ? this->index(int(to.at(index.row())), index.column()) : index);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace talvo
