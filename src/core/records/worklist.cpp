/*
 * Turns the settings of the work lists into stored and shown texts and back, and merges job lists.
 * Each reader of a stored text searches through the matching writer, so one table of texts serves
 * both directions. merge() adds jobs by upsert(), which falls back to insertByCreated(); the
 * result is newest first only if the list passed in already was.
 */
#include "core/records/worklist.h"

#include "core/records/job.h"

#include <algorithm>

namespace talvo {

QString rawValue(ArchiveAfter after)
{
    switch (after) {
    case ArchiveAfter::day:
        return QStringLiteral("1d");
    case ArchiveAfter::threeDays:
        return QStringLiteral("3d");
    case ArchiveAfter::week:
        return QStringLiteral("1w");
    case ArchiveAfter::never:
        return QStringLiteral("never");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new value lacks its case.
    return {};
}

std::optional<ArchiveAfter> archiveAfterFromRaw(const QString &raw)
{
    // The match is exact, so "1W" gives none. A value left out of allArchiveAfter could be written
    // but not read back.
    for (ArchiveAfter after : allArchiveAfter) {
        if (rawValue(after) == raw)
            return after;
    }
    return std::nullopt;
}

std::optional<qint64> duration(ArchiveAfter after)
{
    switch (after) {
    case ArchiveAfter::day:
        // 24 hours of 3,600 seconds make 86,400; the longer periods are 3 and 7 times that.
        return 86'400;
    case ArchiveAfter::threeDays:
        return 259'200;
    case ArchiveAfter::week:
        return 604'800;
    case ArchiveAfter::never:
        return std::nullopt;
    }
    return std::nullopt;
}

QString menuLabel(ArchiveAfter after)
{
    switch (after) {
    case ArchiveAfter::day:
        return QStringLiteral("After a day");
    case ArchiveAfter::threeDays:
        return QStringLiteral("After 3 days");
    case ArchiveAfter::week:
        return QStringLiteral("After a week");
    case ArchiveAfter::never:
        return QStringLiteral("Never");
    }
    return {};
}

QString rawValue(GroupBy by) { return by == GroupBy::type ? QStringLiteral("type") : QStringLiteral("status"); }

std::optional<GroupBy> groupByFromRaw(const QString &raw)
{
    for (GroupBy by : allGroupBy) {
        if (rawValue(by) == raw)
            return by;
    }
    return std::nullopt;
}

QString WorkType::groupID() const
{
    switch (kind) {
    case Kind::review:
        return QStringLiteral("review");
    case Kind::issues:
        return QStringLiteral("issues");
    case Kind::teammate:
        // The prefix keeps a teammate named "tasks" ("teammate:tasks") apart from the group
        // "tasks". Labels have no such prefix and can coincide, so tell groups apart by id.
        return QStringLiteral("teammate:") + name;
    case Kind::tasks:
        return QStringLiteral("tasks");
    case Kind::routines:
        return QStringLiteral("routines");
    }
    return {};
}

QString WorkType::label() const
{
    switch (kind) {
    case Kind::review:
        return QStringLiteral("Review PR");
    case Kind::issues:
        return QStringLiteral("Issues");
    case Kind::teammate:
        return name;
    case Kind::tasks:
        return QStringLiteral("Tasks");
    case Kind::routines:
        return QStringLiteral("Routines");
    }
    return {};
}

namespace WorkList {

QString statusWord(WorkStatus status, bool queued, bool fresh)
{
    // Comes before the status, so even a finished task reads "New" while it is fresh. `queued`
    // matters only for a running one.
    if (fresh)
        return QStringLiteral("New");
    switch (status) {
    case WorkStatus::running:
        return queued ? QStringLiteral("Queued") : QStringLiteral("Working");
    case WorkStatus::needs:
        return QStringLiteral("Needs you");
    case WorkStatus::done:
        break;
    }
    return QStringLiteral("Done");
}

void insertByCreated(QList<Job> &jobs, const Job &job)
{
    // The comparison is strict, so a job goes after those made at the same time: 7 put into 9, 7,
    // 4 lands just before the 4.
    const auto earlier =
        std::find_if(jobs.begin(), jobs.end(), [&](const Job &held) { return held.created < job.created; });
    jobs.insert(earlier, job);
}

QList<Job> upsert(const Job &job, QList<Job> jobs)
{
    // A replaced job keeps its position, even when its creation time differs from that of the old
    // copy.
    const auto same = std::find_if(jobs.begin(), jobs.end(), [&](const Job &held) { return held.id == job.id; });
    if (same != jobs.end())
        *same = job;
    else
        insertByCreated(jobs, job);
    return jobs;
}

Merged merge(const QList<Job> &listed, const QList<Job> &held, const QSet<QString> &onScreen)
{
    Merged merged{listed, {}};
    QSet<QString> listedIDs;
    listedIDs.reserve(listed.size());
    for (const Job &job : listed)
        listedIDs.insert(job.id);
    // Every id on screen that the listing lacks is reported, also when a held copy is added below.
    for (const QString &id : onScreen) {
        if (!listedIDs.contains(id))
            merged.missing.append(id);
    }
    for (const Job &job : held) {
        if (onScreen.contains(job.id) && !listedIDs.contains(job.id))
            merged.jobs = upsert(job, std::move(merged.jobs));
    }
    // A QSet has no fixed order; sorting makes equal inputs give equal results.
    std::sort(merged.missing.begin(), merged.missing.end());
    return merged;
}

QString summaryLine(qint64 working, qint64 waiting, const std::optional<QString> &summary)
{
    // The full stop is added here, so the summary must come without one.
    const auto sentence = [&summary](const QString &otherwise) { return summary ? *summary + u'.' : otherwise; };
    if (working == 0 && waiting == 0)
        return sentence(QStringLiteral("All quiet."));
    QString counts;
    if (working == 0) {
        counts = waiting == 1 ? QStringLiteral("1 job is waiting.")
                              : QStringLiteral("%1 jobs are waiting.").arg(waiting);
    } else {
        counts = working == 1 ? QStringLiteral("1 agent is working")
                              : QStringLiteral("%1 agents are working").arg(working);
        if (waiting > 0)
            counts += QStringLiteral(", %1 waiting").arg(waiting);
        counts += u'.';
    }
    // With one agent working, none waiting and no summary, this gives "1 agent is working. Nothing
    // needs you."
    return counts + u' ' + sentence(QStringLiteral("Nothing needs you."));
}

} // namespace WorkList

namespace HomeStack {

Transition insertion() { return {0, 8, 0.95, Transition::Anchor::bottom}; }

Transition removal(Exit exit)
{
    // `next` and `prev` mirror each other: only the sign of the sideways offset differs.
    switch (exit) {
    case Exit::lift:
        return {0, -16, 0.98, Transition::Anchor::centre};
    case Exit::next:
        return {-16, 10, 0.95, Transition::Anchor::bottom};
    case Exit::prev:
        return {16, 10, 0.95, Transition::Anchor::bottom};
    }
    return {};
}

qsizetype index(const Place &place, const QList<QString> &ids)
{
    // Also keeps the remainder below from dividing by zero.
    if (ids.isEmpty())
        return 0;
    const qsizetype at = ids.indexOf(place.id);
    if (at >= 0)
        return at;
    // With 3 cards, an old index of 3 wraps to 0. In C++ the remainder keeps the sign, so -1 stays
    // -1 and gets 3 added, giving 2.
    const qsizetype wrapped = place.index % ids.size();
    return wrapped < 0 ? wrapped + ids.size() : wrapped;
}

} // namespace HomeStack

} // namespace talvo
