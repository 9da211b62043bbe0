#pragma once

// The rows of the sidebar's task lists: the feed's jobs wrapped, ordered newest first,
// classified, and split between the active list and the archive. Pure functions over values.

#include "core/feed/jobrows.h"
#include "core/records/worklist.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace talvo {

struct FeedState;
struct RunnerJobExtras;

namespace SidebarSections {

// One task row over the store's shared job: holding it copies no job.
struct JobRow
{
    talvo::JobRow job;

    static QString idOf(const QString &jobID) { return QStringLiteral("runner/") + jobID; }
    QString id() const { return idOf(job->id); }

    // Equal when the jobs are, without a look at their fields when the row is shared.
    bool operator==(const JobRow &other) const { return job == other.job || *job == *other.job; }
};

using Item = WorkList::Item<JobRow>;
using Group = WorkList::Group<JobRow>;

// Whether `first` goes before `second`: the later of finished (else created) first, then
// the smaller row id.
bool newestFirst(const JobRow &first, const JobRow &second);

// What items() works out of each job record, kept from one call to the next: a list rebuilt
// after a few of its thousands of jobs changed works out only those again. Keyed by the
// shared record, which the cache holds, so an address is never another job's.
struct ItemCache
{
    struct Derived
    {
        talvo::JobRow job;
        QString id; // the row id
        WorkStatus status = WorkStatus::running;
        qint64 date = 0; // the sort date, in ms
        qint64 created = 0; // in ms
    };
    QHash<const Job *, Derived> byJob;
};

// The jobs wrapped, ordered newest first and classified. A job id met again after its first
// row is left out: two rows of one id would break every keyed list. With a cache, the
// records it holds are not worked out again, and it is left holding this call's.
QList<Item> items(const QList<talvo::JobRow> &jobs, const QDateTime &since, const QSet<QString> &seen,
                  const QSet<QString> &routineJobs, bool showEverything, ItemCache *cache = nullptr);

// Whether a job has moved to the archive at `now`. An unsettled job never has.
bool isArchived(const Job &job, const RunnerJobExtras *extras, const std::optional<QDateTime> &clearedAt,
                ArchiveAfter after, const QDateTime &now);

// What the split reads besides the feed.
struct Window
{
    ArchiveAfter archiveAfter = ArchiveAfter::threeDays;
    QDateTime since;
    QSet<QString> seen;
    bool showEverything = false;
};

// The feed's jobs at `now` in the feed's order, active and archived, in one pass.
struct Shelves
{
    QList<talvo::JobRow> active;
    QList<talvo::JobRow> archived;
};
Shelves shelves(const FeedState &state, const Window &window, const QDateTime &now);
// The jobs started by a routine, by plain job id.
QSet<QString> routineJobs(const FeedState &state);
// How many jobs, told apart by id, a list holds.
qsizetype distinctCount(const QList<talvo::JobRow> &jobs);

// The active (or archived) rows of the feed's jobs at `now`, in order and classified.
QList<Item> rows(const FeedState &state, const Window &window, const QDateTime &now, bool archived);

// How many jobs the archive holds at `now`.
qsizetype archivedCount(const FeedState &state, const Window &window, const QDateTime &now);

} // namespace SidebarSections

} // namespace talvo
