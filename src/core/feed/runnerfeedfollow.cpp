/*
 * Following a runner has no effect here: the plain calls do nothing, the coroutines finish without
 * waiting, and freshToken yields no token whatever was passed.
 */
#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::follow(bool)
{
}

void RunnerFeed::reset(bool)
{
}

QCoro::Task<> RunnerFeed::followSession(CancellationToken, bool)
{
    co_return;
}

QCoro::Task<> RunnerFeed::pause(std::chrono::milliseconds, CancellationToken)
{
    co_return;
}

QCoro::Task<std::optional<QString>> RunnerFeed::freshToken(std::optional<QString>)
{
    co_return std::nullopt;
}

QCoro::Task<> RunnerFeed::pollMacChecks()
{
    co_return;
}

} // namespace talvo
