#include "core/models/joblistmodel.h"

#include "core/feed/feedstore.h"
#include "core/records/jobrules.h"
#include "core/records/jobstatustext.h"

namespace talvo {

JobListModel::JobListModel(const FeedStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_rows(store.jobs())
{
    // The store tells the rows of an edit when it has ended, in order, each as it was at its
    // change: they are applied to the rows as the view knows them, which are the store's own
    // once every row is told. A copy of the store's rows shares them, so each costs next to
    // nothing.
    connect(&store, &FeedStore::jobInserted, this, [this](qsizetype row, JobRow job) {
        beginInsertRows({}, int(row), int(row));
        m_rows.insert(row, std::move(job));
        endInsertRows();
    });
    connect(&store, &FeedStore::jobChanged, this, [this](qsizetype row, JobRow job) {
        m_rows.replace(row, std::move(job));
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    });
    connect(&store, &FeedStore::jobRemoved, this, [this](qsizetype row) {
        beginRemoveRows({}, int(row), int(row));
        m_rows.remove(row);
        endRemoveRows();
    });
    connect(&store, &FeedStore::jobsReset, this, [this] {
        beginResetModel();
        m_rows = m_store.jobs();
        endResetModel();
    });
}

int JobListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant JobListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return {};
    const JobRow &row = m_rows.row(index.row());
    const Job &job = *row;
    switch (role) {
    case Qt::DisplayRole:
        return displayTitle(job);
    case IdRole:
        return job.id;
    case StatusRole:
        return int(job.status);
    case StatusLineRole:
        return statusLine(job);
    case BadgeRole:
        return statusBadge(job).label;
    case BadgeToneRole:
        return int(statusBadge(job).tone);
    case StepRole:
        return job.step;
    case RepoRole:
        return job.repo;
    case BranchRole:
        return job.branch;
    case AgentRole:
        return job.agent;
    case CreatedRole:
        return job.created;
    case FinishedRole:
        return job.finished ? QVariant(*job.finished) : QVariant();
    case JobRole:
        return QVariant::fromValue(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> JobListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(StatusRole, "status");
    names.insert(StatusLineRole, "statusLine");
    names.insert(BadgeRole, "badge");
    names.insert(BadgeToneRole, "badgeTone");
    names.insert(StepRole, "step");
    names.insert(RepoRole, "repo");
    names.insert(BranchRole, "branch");
    names.insert(AgentRole, "agent");
    names.insert(CreatedRole, "created");
    names.insert(FinishedRole, "finished");
    names.insert(JobRole, "job");
    return names;
}

} // namespace talvo
