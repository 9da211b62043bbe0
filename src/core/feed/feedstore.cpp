#include "core/feed/feedstore.h"

#include "core/platform/offthread.h"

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
    if (m_depth++ == 0)
        m_editCounts = counts();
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

bool FeedStore::tellsJobs()
{
    if (m_depth == 0)
        return true;
    m_jobsTouched = true;
    return false;
}

void FeedStore::settle()
{
    const quint32 pending = std::exchange(m_pending, 0);
    if (std::exchange(m_jobsTouched, false)) {
        Q_EMIT jobsReset();
        publish(m_editCounts, true);
    }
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
    if (tellsJobs())
        Q_EMIT jobChanged(*at);
    return at;
}

qsizetype FeedStore::upsertJob(const Job &job)
{
    // One event costs the same however many jobs are held: the index finds the job, and the
    // counts move by what the old and the new job contribute.
    const Counts before = counts();
    qsizetype row = 0;
    if (const std::optional<qsizetype> at = replaceHeld(job)) {
        row = *at;
    } else {
        count(job, +1);
        m_state.jobs.insert(0, std::make_shared<const Job>(job));
        ++m_shift;
        m_slots.insert(job.id, -m_shift);
        if (tellsJobs())
            Q_EMIT jobInserted(row);
    }
    if (!editing())
        publish(before, true);
    return row;
}

qsizetype FeedStore::placeJobByCreated(const Job &job)
{
    const Counts before = counts();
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
        if (tellsJobs())
            Q_EMIT jobInserted(row);
    }
    if (!editing())
        publish(before, true);
    return row;
}

bool FeedStore::dropJob(const QString &id)
{
    const Counts before = counts();
    bool dropped = false;
    while (const std::optional<qsizetype> at = rowOf(id)) {
        count(m_state.jobs.at(*at), -1);
        m_state.jobs.remove(*at);
        index();
        dropped = true;
        if (tellsJobs())
            Q_EMIT jobRemoved(*at);
    }
    if (dropped && !editing())
        publish(before, true);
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
    const Counts before = counts();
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
    if (editing()) {
        // Counts mended without a change of rows are told at the end of the edit too.
        m_jobsTouched = m_jobsTouched || changed || before.working != m_state.working
            || before.waiting != m_state.waiting;
    } else {
        if (changed)
            Q_EMIT jobsReset();
        publish(before, changed);
    }
    // An equal list leaves its own rows and index to be freed; they are as many as those held.
    release(jobs.rows);
    release(jobs.slots);
}

void FeedStore::publish(Counts before, bool jobsChanged)
{
    const bool workingMoved = before.working != m_state.working;
    const bool waitingMoved = before.waiting != m_state.waiting;
    if (jobsChanged)
        Q_EMIT this->jobsChanged();
    if (workingMoved)
        Q_EMIT workingChanged();
    if (waitingMoved)
        Q_EMIT waitingChanged();
}

} // namespace talvo
