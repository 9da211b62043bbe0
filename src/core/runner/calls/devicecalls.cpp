// The approving-device calls: registering this computer's key, revoking a device, and the
// two-step removal of an app connection with a signed approval.
#include "core/records/api/answers.h"
#include "core/records/api/bodies.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

namespace {

RunnerPath connectionPath(const QString &id) { return std::move(RunnerPath("v1/connections").id(id)); }

QCoro::Task<QString> refusalToApprove(Runner runner, RunnerCall call)
{
    RunnerRequest request = runner.request(call);
    const RunnerAnswer answer = co_await runner.data(std::move(request), call.cancel);
    // The runner is expected to refuse and name the statement it wants approved.
    if (answer.response.status) {
        if (auto action = connectionRemovalAction(*answer.response.status, answer.body))
            co_return std::move(*action);
    }
    Runner::check(answer.response, answer.body, runner.refused);
    throw RunnerError(nothingToApproveSentence());
}

} // namespace

QCoro::Task<QString> Runner::registerDevice(QString name, QString publicKey) const
{
    const DeviceBody body{std::move(name), std::move(publicKey)};
    return fetchWith(*this, RunnerCall::post(RunnerPath("v1/devices"), toJson(body)),
                     [](const QByteArray &bytes) { return fromJson<DeviceAnswer>(bytes).id; });
}

QCoro::Task<void> Runner::removeDevice(QString id, Approval approval) const
{
    // The answer is read only to make sure the runner says it revoked the device.
    return fetchWith(*this, RunnerCall::del(RunnerPath("v1/devices").id(id), toJson(ApprovalBody{std::move(approval)})),
                     [](const QByteArray &bytes) { fromJson<RevokedAnswer>(bytes); });
}

QCoro::Task<QString> Runner::askToRemoveConnection(QString id) const
{
    return refusalToApprove(*this, RunnerCall::del(connectionPath(id)));
}

QCoro::Task<void> Runner::removeConnection(QString id, Approval approval) const
{
    return fetchWith(*this, RunnerCall::del(connectionPath(id), toJson(ApprovalBody{std::move(approval)})),
                     [](const QByteArray &bytes) { fromJson<RemovedAnswer>(bytes); });
}

} // namespace talvo
