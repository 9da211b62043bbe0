// The runner's status, stopping every job, the paired watches and the routines.
#include "core/records/api/answers.h"
#include "core/records/api/bodies.h"
#include "core/records/api/connections.h"
#include "core/records/api/routine.h"
#include "core/records/api/status.h"
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

namespace {

// Common start of the calls on one routine: id 3 gives v1/routines/3, and runRoutine() adds "run"
// to it.
RunnerPath routinePath(const QString &id) { return std::move(RunnerPath("v1/routines").id(id)); }

} // namespace

QCoro::Task<RunnerStatus> Runner::status(CancellationToken cancel) const
{
    return fetch<RunnerStatus>(*this, RunnerCall::get(RunnerPath("v1/status"), std::move(cancel)));
}

// Needs no job ids: one POST without a body covers all jobs, and the answer is decoded as
// StoppedJobs.
QCoro::Task<StoppedJobs> Runner::stopAll() const
{
    return fetch<StoppedJobs>(*this, RunnerCall::post(RunnerPath("v1/stop-all")));
}

QCoro::Task<QList<PairedWatch>> Runner::watches() const
{
    return fetch<QList<PairedWatch>>(*this, RunnerCall::get(RunnerPath("v1/watches")));
}

// An answer that can't be decoded as RemovedAnswer fails the call, although the request has
// already reached the runner.
QCoro::Task<void> Runner::removeWatch(QString id) const
{
    // The answer is read only to make sure the runner says it removed the watch.
    return fetchWith(*this, RunnerCall::del(RunnerPath("v1/watches").id(id)),
                     [](const QByteArray &body) { fromJson<RemovedAnswer>(body); });
}

// Nothing and an empty list are different results: nullopt means there was no list to read, an
// empty list that there are no routines.
QCoro::Task<std::optional<QList<RunnerRoutine>>> Runner::routines(CancellationToken cancel) const
{
    return fetchOrNothing<QList<RunnerRoutine>>(*this, RunnerCall::get(RunnerPath("v1/routines"), std::move(cancel)));
}

QCoro::Task<std::optional<PlexumStatus>> Runner::plexumStatus(CancellationToken cancel) const
{
    return fetchOrNothing<PlexumStatus>(*this, RunnerCall::get(RunnerPath("v1/plexum"), std::move(cancel)));
}

// Answers through the inbox path, as answerInbox() does, but decodes a WatchNotice. Answer and
// later are independent optionals, passed on as given without a check that one of them is set.
QCoro::Task<WatchNotice> Runner::answerNotice(QString id, std::optional<QString> answer,
                                              std::optional<QDateTime> later) const
{
    const WatchNoticeAnswerBody body{std::move(answer), std::move(later)};
    return fetch<WatchNotice>(*this, RunnerCall::post(RunnerPath("v1/inbox").id(id).words("answer"), toJson(body)));
}

// Changes the flag with PATCH on the routine's own path and returns the routine from the answer.
QCoro::Task<RunnerRoutine> Runner::setRoutineEnabled(QString id, bool enabled) const
{
    return fetch<RunnerRoutine>(*this, RunnerCall::patch(routinePath(id), toJson(RoutineEnabledBody{enabled})));
}

// The answer is ignored, so the caller learns nothing from it about the run.
QCoro::Task<void> Runner::runRoutine(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::post(routinePath(id).words("run")));
}

QCoro::Task<void> Runner::deleteRoutine(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(routinePath(id)));
}

} // namespace talvo
