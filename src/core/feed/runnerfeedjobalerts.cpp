/*
 * Job alerts stay inert here: any job counts as having no notice, no notice key is current, and
 * finished jobs aren't remembered.
 */
#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::refreshJobAlerts()
{
}

bool RunnerFeed::hasNoNotice(const Job &) const
{
    return true;
}

std::optional<QString> RunnerFeed::currentNoticeKey(const QString &) const
{
    return std::nullopt;
}

void RunnerFeed::rememberDone(const QList<QString> &)
{
}

} // namespace talvo
