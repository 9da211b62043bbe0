#pragma once

// The archived tasks that match the archive page's search, as a list model. Its owner works
// the rows out and hands them in whole; they are applied by id, so a task moving into or out
// of the archive inserts or removes its row only.

#include "core/feed/feedview.h"
#include "core/feed/jobrows.h"
#include "core/models/keyedlistmodel.h"
#include "core/records/worklist.h"

namespace talvo {

struct ArchiveRow
{
    QString id;
    JobRow job;
    WorkType type;

    // The row's two lines: the task's title, then its group and agent.
    QString title() const;
    QString subtitle() const;
    // Finished, else created: what its age counts from.
    QDateTime since() const;

    bool operator==(const ArchiveRow &other) const
    {
        return id == other.id && type == other.type && (job == other.job || *job == *other.job);
    }
};

class ArchiveListModel : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        JobIdRole,
        AgentRole,
        SubtitleRole,
        AgeRole, // the short age by the clock
    };
    Q_ENUM(Role)

    explicit ArchiveListModel(FeedView::Clock clock, QObject *parent = nullptr);

    void setRows(const QList<ArchiveRow> &rows);
    const QList<ArchiveRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    FeedView::Clock m_clock;
    QList<ArchiveRow> m_rows;
};

} // namespace talvo
