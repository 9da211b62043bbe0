// Pairing a phone with the runner on this computer: the invitation, the paired devices and
// the revocation of one.
#include "core/records/pairing/pairing.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

namespace {

// Shared by the listing and the revocation. Adding an id changes a path in place, so
// revokePairedDevice() extends a copy.
const RunnerPath devicesPath("v1/pairing/devices");

// Sends the call itself and returns the whole answer, because both callers decide by the exact
// status. Runner and call are taken by value so that they live in the coroutine's frame across the
// await.
QCoro::Task<RunnerAnswer> checkedAnswer(Runner runner, RunnerCall call)
{
    RunnerRequest request = runner.request(call);
    RunnerAnswer answer = co_await runner.data(std::move(request), call.cancel);
    Runner::check(answer.response, answer.body, runner.refused);
    co_return answer;
}

QCoro::Task<QList<PairedGatewayDevice>> readDevices(Runner runner, RunnerCall call)
{
    const RunnerAnswer answer = co_await checkedAnswer(std::move(runner), std::move(call));
    // An answer that passed check() with a status other than 200 is still an error here, so its
    // body is never decoded as a list.
    if (answer.response.status != 200)
        throw RunnerError(QStringLiteral("The runner didn't list the paired devices."), answer.response.status);
    co_return fromJson<QList<PairedGatewayDevice>>(answer.body);
}

QCoro::Task<bool> revoked(Runner runner, RunnerCall call)
{
    const RunnerAnswer answer = co_await checkedAnswer(std::move(runner), std::move(call));
    // Only 204 counts as revoked; a 200 that passes check() gives false instead of an error.
    co_return answer.response.status == 204;
}

} // namespace

QCoro::Task<GatewayInvitation> Runner::invitePhone(PairingInvite invite) const
{
    return fetch<GatewayInvitation>(*this, RunnerCall::post(RunnerPath("v1/pairing/invite"), toJson(invite)));
}

QCoro::Task<QList<PairedGatewayDevice>> Runner::pairedDevices(CancellationToken cancel) const
{
    RunnerCall call = RunnerCall::get(devicesPath, std::move(cancel));
    call.timeout = std::chrono::seconds(60);
    return readDevices(*this, std::move(call));
}

QCoro::Task<bool> Runner::revokePairedDevice(QString id) const
{
    RunnerCall call = RunnerCall::del(RunnerPath(devicesPath).id(id));
    call.timeout = std::chrono::seconds(60);
    return revoked(*this, std::move(call));
}

} // namespace talvo
