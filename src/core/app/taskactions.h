#pragma once

// Everything a view can do to one job, and the few facts it needs beside the job. A cheap
// value: it holds the feed and this computer's device weakly and the job's id, and reads the
// facts from the feed's state when asked, so a copy made once stays current. Each operation
// finds the runner when it starts and puts the runner's answer into the feed only while the
// feed lives and still follows that runner. Without a feed or a runner every operation that
// would reach the runner fails with a sentence; none reports a success it did not have.

#include "core/records/account.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/research.h"
#include "core/records/api/runnermode.h"
#include "core/records/api/runnerpermission.h"
#include "core/records/api/sharing.h"
#include "core/records/job.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace talvo {

class MacDevice;
class RunnerFeed;
struct MoveTarget;

class TaskActions
{
public:
    static QString notSetUp(); // "The runner isn't set up."

    // Acts on nothing: every operation fails as without a runner.
    TaskActions() = default;
    TaskActions(RunnerFeed *feed, QString job);

    const QString &jobID() const { return m_job; }
    // The job as the feed holds it now.
    std::optional<Job> job() const;

    // Where the runner runs, in words ("This computer", its host, …).
    QString place() const;
    std::optional<RunnerJobExtras> extras() const;
    QList<AccountState> accounts() const;
    // The name of the account `account` names, or the id itself.
    QString accountName(const QString &account) const;
    // Notes may carry attachments: the runner is on this computer and the job has finished.
    bool attaches() const;
    // The lent shares that could still run the job.
    QList<RunnerShares::Share> shares() const;
    // A job that reviews another cannot move.
    bool canMove() const;
    // Publishing is approved with this computer's key; without one the phone approves it.
    bool canPublish() const;

    // A failed stop says why, like every other operation.
    QCoro::Task<> stop() const;
    QCoro::Task<> message(QString text) const;
    QCoro::Task<Job> tell(QString text, QList<QString> attachments) const;
    QCoro::Task<> dismiss() const;
    // `expecting`: the permission the user saw; an answer to another one is refused.
    QCoro::Task<> permission(RunnerPermission::Decision decision, std::optional<QString> message,
                             std::optional<QString> expecting) const;
    QCoro::Task<> mode(RunnerMode mode) const;
    QCoro::Task<> startNow() const;
    QCoro::Task<> useAnyway(QString account) const;
    QCoro::Task<> move(MoveTarget target) const;
    // The runner's sentence for what publishing would do, and publishing with that sentence
    // signed by this computer.
    QCoro::Task<QString> publishAction() const;
    QCoro::Task<> publish(QString action) const;
    QCoro::Task<ResearchDocument> readReport() const;
    QCoro::Task<FileProposalResult> fileProposal(qint64 index, bool start) const;
    QCoro::Task<> runHere() const;
    QCoro::Task<> useShare(RunnerShares::Share share) const;
    // Puts off for an hour the job's open inbox item, else its open permission record.
    // False when there was neither.
    QCoro::Task<bool> later() const;

private:
    QPointer<RunnerFeed> m_feed;
    QPointer<MacDevice> m_device;
    QString m_job;
};

} // namespace talvo
