/*
 * Finishes each of these coroutines at once, without reading arguments or changing the feed, so a
 * caller awaiting one goes straight on.
 */
#include "core/feed/runnerfeed.h"

namespace talvo {

QCoro::Task<> RunnerFeed::loadOnConnect(Runner, CancellationToken)
{
    co_return;
}

QCoro::Task<> RunnerFeed::applyListedJobs(QList<Job>, Runner, CancellationToken)
{
    co_return;
}

QCoro::Task<> RunnerFeed::withdrawStaleInboxAlerts()
{
    co_return;
}

QCoro::Task<> RunnerFeed::loadGitHubWork(std::function<QCoro::Task<std::optional<GitHubWork>>()>)
{
    co_return;
}

} // namespace talvo
