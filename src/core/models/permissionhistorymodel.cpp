/*
 * Keeps a private copy of the store's permission history and changes it in step with the store's
 * signals, so views read rows that match what they were last told. An inserted or changed record
 * comes with its row number and is applied at that place without a search; a history reset copies
 * the list again. The row numbers fit just as long as no signal is missed, since nothing here
 * compares the two lists in between.
 */
#include "core/models/permissionhistorymodel.h"

namespace talvo {

namespace {

// An unset optional becomes an invalid QVariant, so a view can tell "no value" from an empty
// string.
template<class T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

PermissionHistoryModel::PermissionHistoryModel(const FeedStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_rows(copyOf(store.state().permissions.history))
{
    // The insert must stand between the begin and end calls: views and persistent indexes shift
    // their rows by the announced place.
    connect(&store, &FeedStore::permissionRecordInserted, this, [this](qsizetype row, const PermissionRecord &record) {
        beginInsertRows({}, int(row), int(row));
        m_rows.insert(row, record);
        endInsertRows();
    });
    connect(&store, &FeedStore::permissionRecordChanged, this, [this](qsizetype row, const PermissionRecord &record) {
        m_rows[row] = record;
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    });
    connect(&store, &FeedStore::permissionHistoryReset, this, [this] {
        beginResetModel();
        m_rows = copyOf(m_store.state().permissions.history);
        endResetModel();
    });
}

// Building from iterators allocates a new buffer. Returning `history` itself would share the
// store's buffer through Qt's implicit sharing, and the next write on either side would have to
// copy it whole.
QList<PermissionRecord> PermissionHistoryModel::copyOf(const QList<PermissionRecord> &history)
{
    return QList<PermissionRecord>(history.cbegin(), history.cend());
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
        return optionalValue(record.permission.tool);
    case DetailRole:
        return optionalValue(record.permission.detail);
    case CreatedRole:
        return record.created;
    case DoneRole:
        return optionalValue(record.done);
    case AnswerRole:
        return optionalValue(record.answer);
    case LaterRole:
        return optionalValue(record.later);
    default:
        return {};
    }
}

QHash<int, QByteArray> PermissionHistoryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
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
