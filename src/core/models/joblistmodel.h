#pragma once

// The feed's jobs as a list model: one row per job, in the feed's order. It applies the rows
// the store's row signals carry, so one event updates one row and a view keeps its selection
// and scroll position; only a reset of the jobs resets the model.

#include "core/feed/jobrows.h"

#include <QAbstractListModel>

namespace talvo {

class FeedStore;

class JobListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StatusRole, // JobStatus, as an int
        StatusLineRole, // the one-line state
        BadgeRole, // the badge's label
        BadgeToneRole, // JobBadgeTone, as an int
        StepRole,
        RepoRole,
        BranchRole,
        AgentRole,
        CreatedRole,
        FinishedRole,
        JobRole, // the whole job, as a JobRow
    };
    Q_ENUM(Role)

    explicit JobListModel(const FeedStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Job &job(int row) const { return m_rows.at(row); }

private:
    const FeedStore &m_store;
    // The rows as the view last heard of them: the store has changed already when it tells.
    JobRows m_rows;
};

} // namespace talvo

Q_DECLARE_METATYPE(talvo::JobRow)
