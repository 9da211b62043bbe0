// The runner's Talvosphere membership.
#include "core/records/sphere/spheremembership.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

QCoro::Task<SphereMembership> Runner::sphereMembership() const
{
    return fetch<SphereMembership>(*this, RunnerCall::get(RunnerPath("v1/talvid/sphere")));
}

} // namespace talvo
