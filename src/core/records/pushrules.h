#pragma once

// What follows from a job's pushes: the commit it pushed last, and whether the Xcode Cloud
// result of that commit still keeps the job, read from the job's fields alone.

#include <QString>

#include <optional>

namespace talvo {

struct Job;

// The job's pull request is open, or its state is not known.
bool pullRequestOpenOrUnknown(const Job &job);

// The commit of the job's latest push of its own branch.
std::optional<QString> lastPushedCommit(const Job &job);

// Whether the merge line of a job whose Mac check passed still waits for Xcode Cloud.
bool waitsForXcodeCloud(const Job &job);
// Whether the runner will still act on a failed Xcode Cloud result by itself.
bool xcodeCloudFixPending(const Job &job);
// Whether a failed Xcode Cloud result for the job's current head waits for the user.
bool xcodeCloudNeedsYou(const Job &job);

} // namespace talvo
