/*
 * Noting a turn or removing its echoes changes nothing here.
 */
#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::removeEchoes(const Turn &)
{
}

void RunnerFeed::noteTurn(const Turn &, bool, bool)
{
}

} // namespace talvo
