/*
 * Turns the feed's job records into the rows of the sidebar's task lists. rows() chains the steps:
 * shelves() splits the jobs by isArchived(), routineJobs() gathers the ids that change a row's
 * type, and items() drops repeated ids, sorts and classifies the half that was asked for.
 * archivedCount() takes the same split but only counts distinct ids, so its number agrees with the
 * rows items() would make. The state carried from one call to the next is the ItemCache that a
 * caller may hand to items().
 */
#include "core/app/sidebarsections.h"

#include "core/feed/feedstate.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/jobstatustext.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace talvo::SidebarSections {

namespace {

const QDateTime &sortDate(const Job &job) { return job.finished ? *job.finished : job.created; }

// The first test wins: a running job that is asking something counts as needs, not as running.
// Whatever is neither waiting on the user nor queued or running ends up as done.
WorkStatus statusOf(const Job &job)
{
    if (needsYou(job) || isAsking(job) || isAskingPermission(job))
        return WorkStatus::needs;
    if (job.status == Job::Status::queued || job.status == Job::Status::running)
        return WorkStatus::running;
    return WorkStatus::done;
}

// The order of the tests decides: a routine's job is never typed as review or issues, even when it
// is one. Without showEverything it goes in among the plain tasks.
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

// items() sorts by this same rule over its cached milliseconds, so a change to the order has to be
// made in both places.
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
                  const QSet<QString> &routineJobs, bool showEverything, ItemCache *cache)
{
    // Each row's sort date read once: comparing dates is dearer than comparing numbers.
    std::vector<ItemCache::Derived> derived;
    derived.reserve(size_t(jobs.size()));
    QSet<QString> ids;
    ids.reserve(jobs.size());
    for (const talvo::JobRow &job : jobs) {
        // Repeats go before the sort, so the feed's order, not the date, decides which record of
        // an id is kept.
        if (ids.contains(job->id))
            continue;
        ids.insert(job->id);
        // The lookup goes by the record's address, so a changed job is worked out again only when
        // it arrives as a new record. Without a cache the iterator is a mere placeholder, which
        // the test of `cache` keeps from being compared or read.
        const auto known = cache ? cache->byJob.constFind(job.get())
                                 : QHash<const Job *, ItemCache::Derived>::const_iterator();
        if (cache && known != cache->byJob.cend()) {
            derived.push_back(*known);
            continue;
        }
        derived.push_back({job, JobRow::idOf(job->id), statusOf(*job), sortDate(*job).toMSecsSinceEpoch(),
                           job->created.toMSecsSinceEpoch()});
    }
    // Sorting pointers avoids moving whole entries about. They point into `derived`, which must
    // not grow from here on.
    std::vector<const ItemCache::Derived *> order;
    order.reserve(derived.size());
    for (const ItemCache::Derived &entry : derived)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const ItemCache::Derived *a, const ItemCache::Derived *b) {
        if (a->date != b->date)
            return a->date > b->date;
        return a->job->id < b->job->id;
    });
    QList<Item> made;
    made.reserve(qsizetype(order.size()));
    // An invalid `since` becomes the lowest number, so every job not yet seen is fresh.
    const qint64 sinceMs = since.isValid() ? since.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    for (const ItemCache::Derived *entry : order) {
        const Job &job = *entry->job;
        // Freshness and type depend on this call's arguments, so they are worked out each time and
        // stay out of the cache. `seen` is matched against row ids ("runner/" and the job id),
        // while routineJobs holds plain job ids.
        const bool fresh = entry->created > sinceMs && !seen.contains(entry->id);
        made.append(Item{entry->id, JobRow{entry->job}, typeOf(job, routineJobs, showEverything), entry->status,
                         job.status == Job::Status::queued, fresh});
    }
    // This must follow the loop above, because moving the entries out empties what `order` points
    // to. Clearing first lets go of records that are no longer listed.
    if (cache) {
        cache->byJob.clear();
        cache->byJob.reserve(qsizetype(derived.size()));
        for (ItemCache::Derived &entry : derived) {
            // Read before the move, which takes the pointer out of the entry.
            const Job *key = entry.job.get();
            cache->byJob.insert(key, std::move(entry));
        }
    }
    return made;
}

bool isArchived(const Job &job, const RunnerJobExtras *extras, const std::optional<QDateTime> &clearedAt,
                ArchiveAfter after, const QDateTime &now)
{
    if (!isSettled(job, {}))
        return false;
    // The runner's own flag needs no finish date, unlike the two rules below.
    if (extras && extras->archived)
        return true;
    if (!job.finished)
        return false;
    // Inclusive: a job that finished at the very moment of clearing is archived too.
    if (clearedAt && *job.finished <= *clearedAt)
        return true;
    const std::optional<qint64> threshold = duration(after);
    if (!threshold)
        return false;
    // Strictly more: with a threshold of 100 seconds, a job that finished 100 seconds ago stays
    // and one at 101 goes.
    return job.finished->secsTo(now) > *threshold;
}

QSet<QString> routineJobs(const FeedState &state)
{
    QSet<QString> made;
    const auto &extras = state.permissions.extras;
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) {
        if (it->routine)
            made.insert(it.key());
    }
    return made;
}

Shelves shelves(const FeedState &state, const Window &window, const QDateTime &now)
{
    Shelves made;
    const JobRows &jobs = state.jobs;
    made.active.reserve(jobs.size());
    const auto &extras = state.permissions.extras;
    // Each row lands on exactly one shelf. Repeated ids are kept here, which is why counting goes
    // through distinctCount().
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const talvo::JobRow &row = jobs.row(i);
        const auto found = extras.constFind(row->id);
        const RunnerJobExtras *extra = found == extras.cend() ? nullptr : &*found;
        (isArchived(*row, extra, state.inbox.clearedAt, window.archiveAfter, now) ? made.archived : made.active)
            .append(row);
    }
    return made;
}

qsizetype distinctCount(const QList<talvo::JobRow> &jobs)
{
    QSet<QString> ids;
    for (const talvo::JobRow &row : jobs)
        ids.insert(row->id);
    return ids.size();
}

QList<Item> rows(const FeedState &state, const Window &window, const QDateTime &now, bool archived)
{
    Shelves split = shelves(state, window, now);
    // No cache is passed, so every call works out all the rows of its half again.
    return items(archived ? split.archived : split.active, window.since, window.seen, routineJobs(state),
                 window.showEverything);
}

qsizetype archivedCount(const FeedState &state, const Window &window, const QDateTime &now)
{
    return distinctCount(shelves(state, window, now).archived);
}

} // namespace talvo::SidebarSections
