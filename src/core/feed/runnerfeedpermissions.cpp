/*
 * Syncing the permission history does nothing here and leaves the feed unchanged.
 */
#include "core/feed/runnerfeed.h"

namespace talvo {

void RunnerFeed::syncPermissionHistory()
{
}

} // namespace talvo
