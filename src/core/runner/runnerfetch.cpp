/*
 * Sends one call through a runner and gives back the checked body; the other helpers build on
 * send() and differ in what they do with the body or a 404.
 */
#include "core/runner/runnerfetch.h"

#include "core/runner/runnererror.h"

namespace talvo {

QCoro::Task<QByteArray> send(Runner runner, RunnerCall call)
{
    RunnerRequest request = runner.request(call);
    RunnerAnswer answer = co_await runner.data(std::move(request), call.cancel);
    Runner::check(answer.response, answer.body, runner.refused);
    co_return std::move(answer.body);
}

QCoro::Task<> sendIgnoringAnswer(Runner runner, RunnerCall call) { co_await send(std::move(runner), std::move(call)); }

QCoro::Task<std::optional<QByteArray>> sendOrNothingOn404(Runner runner, RunnerCall call)
{
    try {
        // Awaited inside the try, because the task's exception surfaces at the co_await.
        co_return co_await send(std::move(runner), std::move(call));
    } catch (const RunnerError &error) {
        if (error.status() != 404)
            throw;
    }
    co_return std::nullopt;
}

} // namespace talvo
