/*
 * Derives a mark from a job's state, with what the user must answer ahead of its status.
 */
#include "core/records/workmark.h"

#include "core/records/job.h"
#include "core/records/jobrules.h"

namespace talvo {

WorkMark workMark(const Job &job)
{
    // Tested first, so a running job that asks gets `needs`, not `working`.
    if (needsYou(job) || isAsking(job) || isAskingPermission(job))
        return WorkMark::needs;
    switch (job.status) {
    case Job::Status::queued:
        return WorkMark::queued;
    case Job::Status::running:
        return WorkMark::working;
    default:
        return WorkMark::done;
    }
}

} // namespace talvo
