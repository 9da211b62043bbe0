#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::keepAnswers(const Kept &)
{
}

bool RunnerFeed::loadKeptAnswers(const QString &)
{
    return false;
}

} // namespace talvo
