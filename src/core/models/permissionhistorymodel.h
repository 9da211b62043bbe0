#pragma once

// The permission requests of the jobs' agents, as the feed keeps them, as a list model in
// history order. It applies the records the store's permission rows carry: an event costs
// the same however long the history is.

#include "core/feed/feedstore.h"

#include <QAbstractListModel>

namespace talvo {

class PermissionHistoryModel : public QAbstractListModel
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
    // A list of its own: one that shared the store's would make the store's next record copy
    // the whole history.
    static QList<PermissionRecord> copyOf(const QList<PermissionRecord> &history);

    const FeedStore &m_store;
    QList<PermissionRecord> m_rows; // as the view last heard of them
};

} // namespace talvo
