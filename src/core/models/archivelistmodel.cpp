/*
 * Presents archived tasks to a view, one row each with title, group, agent and age. setRows brings
 * the stored rows into line with a new list, and data works out its answers from those rows when
 * asked, so an age follows the clock at that moment.
 */
#include "core/models/archivelistmodel.h"

#include "core/records/agentnames.h"
#include "core/records/jobrules.h"
#include "core/records/timetext.h"

namespace talvo {

// The job is dereferenced without a test here and in the methods below, so a row needs one before
// it is handed in.
QString ArchiveRow::title() const { return displayTitle(*job); }

QString ArchiveRow::subtitle() const { return type.label() + QStringLiteral(" · ") + agentDisplayName(job->agent); }

QDateTime ArchiveRow::since() const { return job->finished.value_or(job->created); }

ArchiveListModel::ArchiveListModel(FeedView::Clock clock, QObject *parent)
    : KeyedListModel(parent)
    , m_clock(std::move(clock))
{
}

void ArchiveListModel::setRows(const QList<ArchiveRow> &rows)
{
    applyRows(m_rows, rows, [](const ArchiveRow &row) { return row.id; });
}

int ArchiveListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ArchiveListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ArchiveRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title();
    // Joins what the row shows into one sentence-like text for screen readers, age last.
    case Qt::AccessibleTextRole:
        return QStringList{row.title(), row.type.label(), agentDisplayName(row.job->agent),
                           shortAge(row.since(), m_clock())}
            .join(QStringLiteral(", "));
    case IdRole:
        return row.id;
    case JobIdRole:
        return row.job->id;
    case AgentRole:
        return row.job->agent;
    case SubtitleRole:
        return row.subtitle();
    case AgeRole:
        return shortAge(row.since(), m_clock());
    default:
        return {};
    }
}

} // namespace talvo
