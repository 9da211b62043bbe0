#include "core/feed/feedstore.h"

#include "core/platform/offthread.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace talvo {

namespace {

constexpr quint32 bit(FeedArea area) { return 1U << static_cast<unsigned>(area); }

// Beyond this many jobs, a list replaced is freed on another thread.
constexpr qsizetype releasedElsewhere = 256;

template<class Value>
void release(Value &value)
{
    if (value.size() > releasedElsewhere)
        releaseOffThread(std::exchange(value, {}));
}

QHash<QString, qsizetype> slotsOf(const JobRows &jobs)
{
    QHash<QString, qsizetype> slots;
    slots.reserve(FeedStore::roomFor(jobs.size()));
    // Back to front, so that of two jobs with one id the first one is found, as a search would.
    for (qsizetype i = jobs.size() - 1; i >= 0; --i)
        slots.insert(jobs.at(i).id, i);
    return slots;
}

} // namespace

FeedStore::FeedStore(QObject *parent)
    : QObject(parent)
{
}

void FeedStore::edit(FeedArea area, const std::function<void(FeedState &)> &change) { edit({area}, change); }

void FeedStore::edit(std::initializer_list<FeedArea> areas, const std::function<void(FeedState &)> &change)
{
    ++m_depth;
    for (const FeedArea area : areas)
        m_pending |= bit(area);
    // A change that throws has still changed what it changed before: that is told too.
    struct Leave
    {
        FeedStore &store;
        ~Leave()
        {
            if (--store.m_depth == 0)
                store.settle();
        }
    } leave{*this};
    change(m_state);
}

bool FeedStore::update(FeedArea area, const std::function<bool(FeedState &)> &change)
{
    bool changed = false;
    edit(std::initializer_list<FeedArea>{}, [&](FeedState &held) {
        changed = change(held);
        if (changed)
            m_pending |= bit(area); // told when the outermost edit ends
    });
    return changed;
}

void FeedStore::noteJob(RowChange::Kind kind, qsizetype row, JobRow job)
{
    m_jobsMoved = true;
    if (!m_jobsResetHeld)
        m_rowChanges.append({kind, row, std::move(job), std::nullopt});
}

void FeedStore::noteJobsReset()
{
    m_jobsMoved = true;
    m_jobsResetHeld = true;
    m_rowChanges.removeIf([](const RowChange &change) { return change.isJob(); });
}

void FeedStore::tellJobs()
{
    if (!editing())
        announce();
}

void FeedStore::announce()
{
    // A slot that changes the jobs while they are told has its rows told after the rows
    // before it, by this same loop: every model hears every row in one order.
    if (m_announcing)
        return;
    m_announcing = true;
    {
        const auto done = qScopeGuard([this] { m_announcing = false; });
        for (;;) {
            if (std::exchange(m_jobsResetHeld, false)) {
                Q_EMIT jobsReset();
            } else if (std::exchange(m_historyResetHeld, false)) {
                Q_EMIT permissionHistoryReset();
            } else if (!m_rowChanges.isEmpty()) {
                const RowChange change = m_rowChanges.takeFirst();
                switch (change.kind) {
                case RowChange::jobInserted:
                    Q_EMIT jobInserted(change.row, change.job);
                    break;
                case RowChange::jobChanged:
                    Q_EMIT jobChanged(change.row, change.job);
                    break;
                case RowChange::jobRemoved:
                    Q_EMIT jobRemoved(change.row);
                    break;
                case RowChange::recordInserted:
                    Q_EMIT permissionRecordInserted(change.row, *change.record);
                    break;
                case RowChange::recordChanged:
                    Q_EMIT permissionRecordChanged(change.row, *change.record);
                    break;
                }
            } else {
                break;
            }
        }
    }
    // The counts as they are now, whatever a slot changed meanwhile.
    const Counts now = counts();
    const Counts before = std::exchange(m_toldCounts, now);
    if (std::exchange(m_jobsMoved, false))
        Q_EMIT jobsChanged();
    if (before.working != now.working)
        Q_EMIT workingChanged();
    if (before.waiting != now.waiting)
        Q_EMIT waitingChanged();
}

void FeedStore::settle()
{
    const quint32 pending = std::exchange(m_pending, 0);
    announce();
    m_extrasNotedSet.clear();
    for (const QString &job : std::exchange(m_extrasNoted, {}))
        Q_EMIT jobExtrasChanged(job);
    using Signal = void (FeedStore::*)();
    static constexpr std::pair<FeedArea, Signal> signals[] = {
        {FeedArea::runner, &FeedStore::runnerChanged},
        {FeedArea::inbox, &FeedStore::inboxChanged},
        {FeedArea::conversations, &FeedStore::conversationsChanged},
        {FeedArea::permissions, &FeedStore::permissionsChanged},
        {FeedArea::notices, &FeedStore::noticesChanged},
        {FeedArea::settings, &FeedStore::settingsChanged},
        {FeedArea::sharing, &FeedStore::sharingChanged},
    };
    for (const auto &[area, signal] : signals) {
        if (pending & bit(area))
            Q_EMIT(this->*signal)();
    }
    const auto held = std::exchange(m_held, {});
    for (const auto &[sender, signal] : held) {
        if (sender)
            signal.invoke(sender, Qt::DirectConnection);
    }
}

void FeedStore::noteExtras(const QString &job)
{
    if (m_depth == 0) {
        Q_EMIT jobExtrasChanged(job);
        return;
    }
    if (!m_extrasNotedSet.contains(job)) {
        m_extrasNotedSet.insert(job);
        m_extrasNoted.append(job);
    }
}

void FeedStore::tell(QObject *sender, const QMetaMethod &signal)
{
    if (m_depth == 0) {
        signal.invoke(sender, Qt::DirectConnection);
        return;
    }
    const std::pair<QPointer<QObject>, QMetaMethod> told{sender, signal};
    if (!m_held.contains(told))
        m_held.append(told);
}

// Running jobs, and queued ones with nothing to wait for, are working; queued jobs that wait
// for something are waiting; every other status counts in neither.
void FeedStore::count(const Job &job, qint64 sign)
{
    if (job.status == JobStatus::running || (job.status == JobStatus::queued && !job.waiting))
        m_state.working += sign;
    else if (job.status == JobStatus::queued)
        m_state.waiting += sign;
}

void FeedStore::index()
{
    release(m_slots);
    m_slots = slotsOf(m_state.jobs);
    m_shift = 0;
    reserveExtras();
}

// The extras are kept by job too, and their entries are large to move.
void FeedStore::reserveExtras() { m_state.permissions.extras.reserve(roomFor(m_state.jobs.size())); }

std::optional<qsizetype> FeedStore::rowOf(const QString &id) const
{
    const auto slot = m_slots.constFind(id);
    if (slot == m_slots.cend())
        return std::nullopt;
    return *slot + m_shift;
}

QList<Job> FeedStore::heldJobs(const QSet<QString> &ids) const
{
    QList<qsizetype> rows;
    for (const QString &id : ids) {
        if (const std::optional<qsizetype> row = rowOf(id))
            rows.append(*row);
    }
    std::sort(rows.begin(), rows.end());
    QList<Job> held;
    held.reserve(rows.size());
    for (const qsizetype row : std::as_const(rows))
        held.append(m_state.jobs.at(row));
    return held;
}

void FeedStore::replace(qsizetype row, const Job &job)
{
    count(m_state.jobs.at(row), -1);
    count(job, +1);
    m_state.jobs.replace(row, std::make_shared<const Job>(job));
}

std::optional<qsizetype> FeedStore::replaceHeld(const Job &job)
{
    const std::optional<qsizetype> at = rowOf(job.id);
    if (!at)
        return std::nullopt;
    replace(*at, job);
    noteJob(RowChange::jobChanged, *at, m_state.jobs.row(*at));
    return at;
}

qsizetype FeedStore::upsertJob(const Job &job)
{
    // One event costs the same however many jobs are held: the index finds the job, and the
    // counts move by what the old and the new job contribute.
    qsizetype row = 0;
    if (const std::optional<qsizetype> at = replaceHeld(job)) {
        row = *at;
    } else {
        count(job, +1);
        m_state.jobs.insert(0, std::make_shared<const Job>(job));
        ++m_shift;
        m_slots.insert(job.id, -m_shift);
        noteJob(RowChange::jobInserted, row, m_state.jobs.row(row));
    }
    tellJobs();
    return row;
}

qsizetype FeedStore::placeJobByCreated(const Job &job)
{
    qsizetype row = 0;
    if (const std::optional<qsizetype> at = replaceHeld(job)) {
        row = *at;
    } else {
        const JobRows &jobs = m_state.jobs;
        row = std::find_if(jobs.begin(), jobs.end(), [&](const Job &held) { return held.created < job.created; })
            - jobs.begin();
        count(job, +1);
        m_state.jobs.insert(row, std::make_shared<const Job>(job));
        index();
        noteJob(RowChange::jobInserted, row, m_state.jobs.row(row));
    }
    tellJobs();
    return row;
}

bool FeedStore::dropJob(const QString &id)
{
    bool dropped = false;
    while (const std::optional<qsizetype> at = rowOf(id)) {
        count(m_state.jobs.at(*at), -1);
        m_state.jobs.remove(*at);
        index();
        dropped = true;
        noteJob(RowChange::jobRemoved, *at);
    }
    if (dropped)
        tellJobs();
    return dropped;
}

PreparedJobs FeedStore::prepare(QList<Job> jobs) { return prepare(JobRows::from(std::move(jobs))); }

PreparedJobs FeedStore::prepare(JobRows rows)
{
    PreparedJobs prepared;
    prepared.slots = slotsOf(rows);
    prepared.rows = std::move(rows);
    return prepared;
}

void FeedStore::resetJobs(QList<Job> jobs) { resetPreparedJobs(prepare(std::move(jobs))); }

void FeedStore::resetPreparedJobs(PreparedJobs jobs)
{
    const bool changed = !(m_state.jobs == jobs.rows);
    if (changed) {
        // What was held is freed elsewhere; the prepared index comes with the rows.
        release(m_state.jobs);
        release(m_slots);
        m_state.jobs = std::exchange(jobs.rows, {});
        m_slots = std::exchange(jobs.slots, {});
        m_shift = 0;
        reserveExtras();
    }
    // Recounted every time, as a reset is where counts that went astray are mended.
    m_state.working = 0;
    m_state.waiting = 0;
    for (const Job &job : m_state.jobs)
        count(job, +1);
    if (changed)
        noteJobsReset();
    // Counts mended without a change of rows are told as well: they are compared with the
    // counts last told.
    tellJobs();
    // An equal list leaves its own rows and index to be freed; they are as many as those held.
    release(jobs.rows);
    release(jobs.slots);
}

void FeedStore::appendPermissionRecord(PermissionRecord record)
{
    edit(FeedArea::permissions, [&](FeedState &held) {
        const qsizetype row = held.permissions.history.size();
        held.permissions.history.append(record);
        if (!m_historyResetHeld)
            m_rowChanges.append({RowChange::recordInserted, row, {}, std::move(record)});
    });
}

void FeedStore::replacePermissionRecord(qsizetype row, PermissionRecord record)
{
    edit(FeedArea::permissions, [&](FeedState &held) {
        held.permissions.history[row] = record;
        if (!m_historyResetHeld)
            m_rowChanges.append({RowChange::recordChanged, row, {}, std::move(record)});
    });
}

void FeedStore::resetPermissionHistory(QList<PermissionRecord> history)
{
    edit(FeedArea::permissions, [&](FeedState &held) {
        held.permissions.history = std::move(history);
        m_historyResetHeld = true;
        m_rowChanges.removeIf([](const RowChange &change) { return !change.isJob(); });
    });
}

} // namespace talvo
