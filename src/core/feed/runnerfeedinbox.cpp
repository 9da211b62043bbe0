#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::apply(const InboxItem &)
{
}

void RunnerFeed::dropGoneJob(const QString &, std::optional<int>)
{
}

void RunnerFeed::deliverInboxAlerts()
{
}

} // namespace talvo
