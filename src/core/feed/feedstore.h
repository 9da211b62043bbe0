#pragma once

// The one place where the feed's state changes. Every change is applied whole before anyone
// hears of it: a slot connected to any signal here reads a consistent state. Row signals come
// first (a view updates one row), then the area's signal, once.
//
// An edit made while another is under way joins it: nothing is told until the outermost edit
// ends. The rows it changed (jobs, permission records) are then told in the order they
// changed, each with the row's content at its change, since the state a slot reads is already
// the end's: a model applies the carried rows to its own copy. Then each area is told once,
// then the signals the parts asked the store to tell. Only a list replaced whole is a reset.

#include "core/feed/feedstate.h"

#include <QHash>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <initializer_list>
#include <optional>

namespace talvo {

// Jobs made ready to replace the held ones, on any thread: for thousands of jobs, making the
// rows and their index is the costly part of a reset.
struct PreparedJobs
{
    JobRows rows;
    QHash<QString, qsizetype> slots; // each id's row; of two jobs with one id, the first
};

class FeedStore : public QObject
{
    Q_OBJECT
public:
    explicit FeedStore(QObject *parent = nullptr);

    const FeedState &state() const { return m_state; }
    const JobRows &jobs() const { return m_state.jobs; }

    // Applies `change`, which changes the jobs and the permission history only through the
    // calls below, and tells each named area once. The change runs at once: it cannot wait,
    // so nothing is left half applied.
    void edit(FeedArea area, const std::function<void(FeedState &)> &change);
    // One change of several areas, such as emptying the mirror for another runner.
    void edit(std::initializer_list<FeedArea> areas, const std::function<void(FeedState &)> &change);
    // Like edit(), but the area is told only when `change` answers that it changed anything.
    bool update(FeedArea area, const std::function<bool(FeedState &)> &change);
    bool editing() const { return m_depth > 0; }
    // Emits `signal` (one without arguments) of `sender` now, or after the signals of the
    // edit under way; a signal held already is emitted once, in the order first held.
    void tell(QObject *sender, const QMetaMethod &signal);

    // What a table keyed by job id reserves for this many jobs: room for the list to double
    // before the table grows, since growing rehashes every entry at once, the one cost of
    // an event that would depend on the number of jobs.
    static qsizetype roomFor(qsizetype jobs) { return 2 * jobs + 64; }

    // Where the job with this id is; of two jobs with one id, the first.
    std::optional<qsizetype> rowOf(const QString &id) const;
    // The held jobs of these ids, in the order of their rows.
    QList<Job> heldJobs(const QSet<QString> &ids) const;

    // Replaces the job with the same id in place, or puts it first. Returns its row.
    qsizetype upsertJob(const Job &job);
    // Replaces the job with the same id in place, or puts it before the first job made
    // earlier than it (or at the end). Returns its row.
    qsizetype placeJobByCreated(const Job &job);
    // Takes out every job with this id; false when none was held.
    bool dropJob(const QString &id);
    // Replaces every job: one reset, and no signal but the counts' when the list is equal.
    void resetJobs(QList<Job> jobs);
    void resetPreparedJobs(PreparedJobs jobs);
    // Safe on any thread.
    static PreparedJobs prepare(QList<Job> jobs);
    static PreparedJobs prepare(JobRows rows);

    // Tells jobExtrasChanged(job) after the rows of the edit under way, once however often it
    // is noted, or now outside an edit.
    void noteExtras(const QString &job);

    // The permission history: it only grows, its records change in place, and a new runner
    // replaces it whole. Each call is an edit of the permissions.
    void appendPermissionRecord(PermissionRecord record);
    void replacePermissionRecord(qsizetype row, PermissionRecord record);
    void resetPermissionHistory(QList<PermissionRecord> history);

Q_SIGNALS:
    // A row signal carries the row as it was at its change: inside an edit the list may have
    // changed again before it is told. A reset carries nothing: the list is read when it is
    // told, and what changed after it until then is part of it.
    void jobInserted(qsizetype row, talvo::JobRow job);
    void jobChanged(qsizetype row, talvo::JobRow job);
    void jobRemoved(qsizetype row);
    void jobsReset();
    void permissionRecordInserted(qsizetype row, const talvo::PermissionRecord &record);
    void permissionRecordChanged(qsizetype row, const talvo::PermissionRecord &record);
    void permissionHistoryReset();
    // One job's extras changed (added, replaced or taken out); told after the edit's rows,
    // before its areas.
    void jobExtrasChanged(const QString &job);
    void jobsChanged();
    void workingChanged();
    void waitingChanged();
    void runnerChanged();
    void inboxChanged();
    void conversationsChanged();
    void permissionsChanged();
    void noticesChanged();
    void settingsChanged();
    void sharingChanged();

private:
    struct Counts
    {
        qint64 working = 0;
        qint64 waiting = 0;
        bool operator==(const Counts &) const = default;
    };
    // A row change waiting to be told.
    struct RowChange
    {
        enum Kind { jobInserted, jobChanged, jobRemoved, recordInserted, recordChanged };
        Kind kind;
        qsizetype row;
        JobRow job;
        std::optional<PermissionRecord> record;
        bool isJob() const { return kind <= jobRemoved; }
    };
    void count(const Job &job, qint64 sign);
    Counts counts() const { return {m_state.working, m_state.waiting}; }
    // Indexes the rows again after a change that moved them.
    void index();
    void reserveExtras();
    void replace(qsizetype row, const Job &job);
    // Replaces the held job of that id in its row and notes it; none when it isn't held.
    std::optional<qsizetype> replaceHeld(const Job &job);
    // Notes a change of the jobs to be told; a change after a reset still untold is part of it.
    void noteJob(RowChange::Kind kind, qsizetype row, JobRow job = {});
    void noteJobsReset();
    // Tells what changed now, unless an edit is under way: its end tells it.
    void tellJobs();
    // Tells the noted rows in order, then the jobs' change and the counts that moved.
    void announce();
    void settle();

    int m_depth = 0;
    quint32 m_pending = 0; // bits of the areas the edit under way changed
    QList<RowChange> m_rowChanges; // noted, not told yet
    bool m_jobsResetHeld = false;
    bool m_historyResetHeld = false;
    bool m_jobsMoved = false; // the jobs changed since they were last told
    bool m_announcing = false;
    Counts m_toldCounts; // the counts as last told
    QList<std::pair<QPointer<QObject>, QMetaMethod>> m_held;
    QList<QString> m_extrasNoted; // in the order first noted
    QSet<QString> m_extrasNotedSet;

    FeedState m_state;
    // The job with id x is at m_slots[x] + m_shift: putting a job first moves the shift
    // instead of every slot.
    QHash<QString, qsizetype> m_slots;
    qsizetype m_shift = 0;
};

} // namespace talvo
