#pragma once

// What a job's Mac check means for the user: the merge line it shows, the summary of a
// failed check, and when a failed check is handed over to the user.

#include "core/records/pullrequest.h"

#include <QString>

#include <optional>

namespace talvo {

struct Job;
struct MacCheck;

// Whether some step of the check reported build errors.
bool hasBuildErrors(const MacCheck &check);

// The failing tests, or else the failing steps, and the Mac they failed on.
QString failureSummary(const MacCheck &check);

// Why the check couldn't run, as a sentence of its own.
std::optional<QString> problemSentence(const MacCheck &check);

// The sentence of a check that failed too often.
QString givenUpText();

// The sentence that hands a failed Mac check over to the user, or nothing.
std::optional<QString> macCheckHandOffReason(const Job &job);

// A finished, published, approved job whose Mac check of its last push ended and needs the user.
bool macCheckNeedsYou(const Job &job);

// The merge step of a job whose review is approved.
struct MacCheckStatusLine
{
    JobStage::State state = JobStage::State::current;
    QString detail;
    std::optional<QString> reason;

    bool operator==(const MacCheckStatusLine &) const = default;
};

MacCheckStatusLine macCheckStatusLine(const Job &job);

} // namespace talvo
