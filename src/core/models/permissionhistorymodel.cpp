#include "core/models/permissionhistorymodel.h"

namespace talvo {

namespace {

template<class T>
QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

PermissionHistoryModel::PermissionHistoryModel(const FeedStore &store, QObject *parent)
    : KeyedListModel(parent)
    , m_store(store)
    , m_rows(store.state().permissions.history)
{
    connect(&store, &FeedStore::permissionsChanged, this, &PermissionHistoryModel::refresh);
}

void PermissionHistoryModel::refresh()
{
    applyRows(m_rows, m_store.state().permissions.history, [](const PermissionRecord &record) { return record.id(); });
}

int PermissionHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PermissionHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const PermissionRecord &record = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return record.permission.title;
    case IdRole:
        return record.id();
    case JobRole:
        return record.job;
    case ToolRole:
        return optional(record.permission.tool);
    case DetailRole:
        return optional(record.permission.detail);
    case CreatedRole:
        return record.created;
    case DoneRole:
        return optional(record.done);
    case AnswerRole:
        return optional(record.answer);
    case LaterRole:
        return optional(record.later);
    default:
        return {};
    }
}

QHash<int, QByteArray> PermissionHistoryModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(JobRole, "job");
    names.insert(ToolRole, "tool");
    names.insert(DetailRole, "detail");
    names.insert(CreatedRole, "created");
    names.insert(DoneRole, "done");
    names.insert(AnswerRole, "answer");
    names.insert(LaterRole, "later");
    return names;
}

} // namespace talvo
