/*
 * Keeps the thread's items as rows, together with a map from key to row number. setItems brings in
 * a new list and then renews the map, which rowOf reads and touch uses to announce a change in a
 * single row.
 */
#include "core/models/threadmodel.h"

namespace talvo {

int ThreadModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant ThreadModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const ThreadItem &item = m_items.at(index.row());
    switch (role) {
    case KeyRole:
        return item.key;
    case KindRole:
        // The number follows the order of the types in Content, from 0 for a turn to 4 for a line,
        // so reordering them changes what views receive.
        return int(item.content.index());
    case Qt::AccessibleTextRole:
        return spokenText(item);
    // StreamedRole and StepsRole end here too: they carry no value and only name what changed.
    default:
        return {};
    }
}

QString ThreadModel::spokenText(const ThreadItem &item)
{
    if (const auto *turn = std::get_if<ThreadItem::TurnRow>(&item.content)) {
        const Turn &said = turn->row.turn;
        return tr("%1: %2", "who said a turn, then its words")
            .arg(said.who == Turn::Who::user ? tr("You") : tr("Talvo"), said.text);
    }
    if (const auto *asked = std::get_if<InboxItem>(&item.content))
        return asked->title;
    if (const auto *record = std::get_if<PermissionRecord>(&item.content))
        return record->permission.title;
    if (const auto *notice = std::get_if<WatchNotice>(&item.content))
        return notice->title;
    // The tests above leave only the line; a type added to Content without its own test would make
    // this throw.
    return std::get<ThreadLine>(item.content).text;
}

void ThreadModel::setItems(const QList<ThreadItem> &items)
{
    // The first fill is one reset: thousands of inserts would each be laid out alone.
    if (m_items.isEmpty() && !items.isEmpty()) {
        beginResetModel();
        m_items = items;
        endResetModel();
    } else {
        applyRows(m_items, items, [](const ThreadItem &item) -> const QString & { return item.key; });
    }
    // One insert or removal shifts the rows behind it, so the map is made anew instead of patched.
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        m_rows.insert(m_items.at(i).key, i);
}

std::optional<int> ThreadModel::rowOf(const QString &key) const
{
    const auto row = m_rows.constFind(key);
    if (row == m_rows.constEnd())
        return std::nullopt;
    return *row;
}

void ThreadModel::touch(const QString &key, Role role)
{
    // A key without a row is passed over silently.
    if (const std::optional<int> row = rowOf(key))
        Q_EMIT dataChanged(index(*row), index(*row), {role});
}

} // namespace talvo
