#pragma once

// The permission requests of the jobs' agents, as the feed keeps them, as a list model in
// history order, followed row by row.

#include "core/feed/feedstore.h"
#include "core/models/keyedlistmodel.h"

namespace talvo {

class PermissionHistoryModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the job's id, "/" and the request's
        JobRole,
        ToolRole,
        DetailRole,
        CreatedRole,
        DoneRole,
        AnswerRole, // "Allowed once", "Always allowed" or "Denied"
        LaterRole,
    };
    Q_ENUM(Role)

    explicit PermissionHistoryModel(const FeedStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refresh();

    const FeedStore &m_store;
    QList<PermissionRecord> m_rows;
};

} // namespace talvo
