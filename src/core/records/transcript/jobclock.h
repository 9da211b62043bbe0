#pragma once

// A job's clock: where it is in its run, how long it has really worked (waits left out) and
// what the runner expects it to take, with the time bar's fractions and the time sentence.
// Made afresh from the job, its facts and the present moment each time the timeline is drawn.

#include "core/records/transcript/jobfacts.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace talvo {

struct Job;

struct JobClock
{
    enum class Phase { working, planning, paused, ended, done };

    // The time bar, as fractions of its width from 0 to 1.
    struct Track
    {
        double done = 0; // how far the time so far reaches
        double rangeStart = 0; // the estimate's low end
        double rangeEnd = 0; // its high end
        bool paused = false;
        bool unknown = false; // planning: the band covers the whole bar
        bool operator==(const Track &) const = default;
    };

    Phase phase = Phase::working;
    double elapsed = 0; // seconds worked, never negative
    std::optional<JobEstimate> estimate;

    // `mode` "plan" makes a running job's phase planning; `needs` (the job waits for the
    // user) makes it paused.
    static JobClock make(const Job &job, const std::optional<JobFacts> &facts, const std::optional<QString> &mode,
                         bool needs, const QDateTime &now);

    // None without an estimate, and once the job has ended or is done. The estimate's high
    // end lies at most at 80 % of the bar, the time so far at 90 %; the bar is at least 1 s.
    std::optional<Track> track() const;
    // "5m in · done in about 5–10m", "Ran 17m · jobs like this: 10–15m"; none once done.
    std::optional<QString> estimateText() const;
    // "Took 17m · estimated 10–15m": the span first given when there is one.
    QString tookText() const;

    bool operator==(const JobClock &) const = default;
};

} // namespace talvo
