#pragma once

// What a job's card says under its title: once the job has ended, its outcome in one line
// (a link to what it published, an error, a line of its summary); while it waits or runs,
// the stage it is at and its step.

#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

struct Job;

struct JobOutcome
{
    QString text;
    std::optional<QUrl> link; // only ever a GitHub web address
    bool failed = false;
    bool operator==(const JobOutcome &) const = default;
};

namespace JobCard {

// None while the job is queued or running.
std::optional<JobOutcome> outcome(const Job &job);
// The current stage's title and the step, for a queued or running job; none when both are empty.
std::optional<QString> progress(const Job &job);
// The title of the first current stage.
std::optional<QString> currentStage(const Job &job);

} // namespace JobCard

} // namespace talvo
