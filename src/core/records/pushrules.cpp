/*
 * Judges a job's Xcode Cloud result against its last push, its pull request and its status. The
 * result counts only when its head equals the commit found by lastPushedCommit, and the two
 * questions about a failed result exclude each other: a pending fix never also needs the user.
 */
#include "core/records/pushrules.h"

#include "core/records/job.h"

namespace talvo {

namespace {

// The job's Xcode Cloud result is about the commit it pushed last.
bool xcodeCloudIsForLastPush(const Job &job)
{
    if (!job.xcodeCloud)
        return false;
    const std::optional<QString> pushed = lastPushedCommit(job);
    // Without a recorded push the optional is empty and the result matches nothing.
    return pushed && *pushed == job.xcodeCloud->head;
}

} // namespace

bool pullRequestOpenOrUnknown(const Job &job)
{
    return !job.pullRequest || job.pullRequest->state == PullRequestStatus::State::open;
}

std::optional<QString> lastPushedCommit(const Job &job)
{
    if (!job.outgoing)
        return std::nullopt;
    // Searches from the back, so the last matching entry wins and pushes of other branches are
    // skipped.
    for (auto entry = job.outgoing->crbegin(); entry != job.outgoing->crend(); ++entry) {
        if (entry->action.rawValue == Outgoing::Action::push && entry->branch == job.branch)
            return entry->id;
    }
    return std::nullopt;
}

bool waitsForXcodeCloud(const Job &job)
{
    // An error keeps the job waiting even if a passed result is also recorded.
    if (job.xcodeCloudError)
        return true;
    if (!job.xcodeCloud)
        return false;
    // A result for an older commit says nothing about the newer push.
    if (!xcodeCloudIsForLastPush(job))
        return true;
    return job.xcodeCloud->state != XcodeCloud::State::passed;
}

bool xcodeCloudFixPending(const Job &job)
{
    if (job.status != Job::Status::done || job.dismissed || job.question || !pullRequestOpenOrUnknown(job)
        || !xcodeCloudIsForLastPush(job)) {
        return false;
    }
    // The check of the last push above returned true, so the optional holds a value here.
    const XcodeCloud &cloud = *job.xcodeCloud;
    if (cloud.state != XcodeCloud::State::failed || cloud.problem || cloud.handedOff)
        return false;
    // A conflict stays pending whatever the rounds; any other failure does so at 0 rounds but not
    // at 1.
    return cloud.conflict || cloud.rounds < 1;
}

bool xcodeCloudNeedsYou(const Job &job)
{
    const bool finished = job.status != Job::Status::queued && job.status != Job::Status::running;
    return finished && !job.dismissed && pullRequestOpenOrUnknown(job) && xcodeCloudIsForLastPush(job)
        && job.xcodeCloud->state == XcodeCloud::State::failed && !xcodeCloudFixPending(job);
}

} // namespace talvo
