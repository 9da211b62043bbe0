#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::apply(const RunnerEvent &, const Runner &)
{
}

void RunnerFeed::reloadRoutines(const Runner &)
{
}

} // namespace talvo
