#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::apply(const WatchNotice &)
{
}

void RunnerFeed::replaceNotices(QList<WatchNotice> listed)
{
    setNotices(std::move(listed));
}

} // namespace talvo
