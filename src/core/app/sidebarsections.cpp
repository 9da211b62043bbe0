#include "core/app/sidebarsections.h"

#include "core/feed/feedstate.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/jobstatustext.h"

#include <algorithm>

namespace talvo::SidebarSections {

namespace {

const QDateTime &sortDate(const Job &job) { return job.finished ? *job.finished : job.created; }

WorkStatus statusOf(const Job &job)
{
    if (needsYou(job) || isAsking(job) || isAskingPermission(job))
        return WorkStatus::needs;
    if (job.status == Job::Status::queued || job.status == Job::Status::running)
        return WorkStatus::running;
    return WorkStatus::done;
}

WorkType typeOf(const Job &job, const QSet<QString> &routineJobs, bool showEverything)
{
    if (routineJobs.contains(job.id))
        return {showEverything ? WorkType::Kind::routines : WorkType::Kind::tasks, {}};
    if (job.kind == Plan::Kind::review)
        return {WorkType::Kind::review, {}};
    if (job.issue)
        return {WorkType::Kind::issues, {}};
    return {WorkType::Kind::tasks, {}};
}

} // namespace

bool newestFirst(const JobRow &first, const JobRow &second)
{
    const QDateTime &a = sortDate(*first.job);
    const QDateTime &b = sortDate(*second.job);
    if (a != b)
        return a > b;
    // The ids share their prefix: comparing the job ids orders the row ids alike.
    return first.job->id < second.job->id;
}

QList<Item> items(const QList<talvo::JobRow> &jobs, const QDateTime &since, const QSet<QString> &seen,
                  const QSet<QString> &routineJobs, bool showEverything)
{
    QList<JobRow> rows;
    rows.reserve(jobs.size());
    QSet<QString> ids;
    ids.reserve(jobs.size());
    for (const talvo::JobRow &job : jobs) {
        if (!ids.contains(job->id)) {
            ids.insert(job->id);
            rows.append(JobRow{job});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), newestFirst);
    QList<Item> made;
    made.reserve(rows.size());
    for (JobRow &row : rows) {
        const Job &job = *row.job;
        QString id = row.id();
        const bool fresh = job.created > since && !seen.contains(id);
        made.append(Item{std::move(id), row, typeOf(job, routineJobs, showEverything), statusOf(job),
                         job.status == Job::Status::queued, fresh});
    }
    return made;
}

bool isArchived(const Job &job, const RunnerJobExtras *extras, const std::optional<QDateTime> &clearedAt,
                ArchiveAfter after, const QDateTime &now)
{
    if (!isSettled(job, {}))
        return false;
    if (extras && extras->archived)
        return true;
    if (!job.finished)
        return false;
    if (clearedAt && *job.finished <= *clearedAt)
        return true;
    const std::optional<qint64> threshold = duration(after);
    if (!threshold)
        return false;
    return job.finished->secsTo(now) > *threshold;
}

namespace {

QSet<QString> routineJobsOf(const FeedState &state)
{
    QSet<QString> routineJobs;
    const auto &extras = state.permissions.extras;
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) {
        if (it->routine)
            routineJobs.insert(it.key());
    }
    return routineJobs;
}

QList<talvo::JobRow> shelf(const FeedState &state, const Window &window, const QDateTime &now, bool archived)
{
    QList<talvo::JobRow> kept;
    const JobRows &jobs = state.jobs;
    kept.reserve(jobs.size());
    const auto &extras = state.permissions.extras;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const talvo::JobRow &row = jobs.row(i);
        const auto found = extras.constFind(row->id);
        const RunnerJobExtras *extra = found == extras.cend() ? nullptr : &*found;
        if (isArchived(*row, extra, state.inbox.clearedAt, window.archiveAfter, now) == archived)
            kept.append(row);
    }
    return kept;
}

} // namespace

QList<Item> rows(const FeedState &state, const Window &window, const QDateTime &now, bool archived)
{
    return items(shelf(state, window, now, archived), window.since, window.seen, routineJobsOf(state),
                 window.showEverything);
}

qsizetype archivedCount(const FeedState &state, const Window &window, const QDateTime &now)
{
    QSet<QString> ids;
    for (const talvo::JobRow &row : shelf(state, window, now, true))
        ids.insert(row->id);
    return ids.size();
}

} // namespace talvo::SidebarSections
