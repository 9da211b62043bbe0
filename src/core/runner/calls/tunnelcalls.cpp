/*
 * Starts and stops the runner's tunnel through one path, moving each call's own copy of the runner
 * into the send, whose answer is ignored.
 */
#include "core/runner/calls/tunnelcalls.h"

#include "core/runner/runnerfetch.h"

#include <QJsonObject>

namespace talvo {

QCoro::Task<> startRunnerTunnel(Runner runner, QString token)
{
    return sendIgnoringAnswer(
        std::move(runner),
        RunnerCall::put(RunnerPath("v1/talvid/tunnel"), QJsonObject{{QStringLiteral("token"), token}}));
}

QCoro::Task<> stopRunnerTunnel(Runner runner)
{
    return sendIgnoringAnswer(std::move(runner), RunnerCall::del(RunnerPath("v1/talvid/tunnel")));
}

} // namespace talvo
