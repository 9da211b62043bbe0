/*
 * Leaves the feed as it is: both calls end at once.
 */
#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::registerThisMac(const std::optional<Runner> &)
{
}

QCoro::Task<> RunnerFeed::refreshSharedMacs(Runner, CancellationToken)
{
    co_return;
}

} // namespace talvo
