/*
 * Measures how long a job has really worked and turns that into a time bar and short sentences.
 * make() sets the phase, the worked seconds and the estimate from the job and its facts; the other
 * methods read those and change nothing. Waits come off before the estimate is compared, so bar
 * and text both speak of working time.
 */
#include "core/records/transcript/jobclock.h"

#include "core/records/job.h"
#include "core/records/transcript/transcriptwords.h"

#include <algorithm>

namespace talvo {

JobClock JobClock::make(const Job &job, const std::optional<JobFacts> &facts, const std::optional<QString> &mode,
                        bool needs, const QDateTime &now)
{
    JobClock clock;
    switch (job.status) {
    case Job::Status::failed:
    case Job::Status::stopped:
    case Job::Status::interrupted:
        clock.phase = Phase::ended;
        break;
    case Job::Status::done:
        clock.phase = Phase::done;
        break;
    case Job::Status::queued:
    case Job::Status::running:
        // Waiting is tested before the mode, so a plan job that needs the user shows as paused,
        // not planning.
        if (needs)
            clock.phase = Phase::paused;
        else if (mode == QLatin1StringView("plan"))
            clock.phase = Phase::planning;
        else
            clock.phase = Phase::working;
        break;
    }
    const QDateTime from = job.started.value_or(job.created);
    const QDateTime to = job.finished.value_or(now);
    double soFar = double(from.msecsTo(to)) / 1000.0;
    if (facts) {
        soFar -= facts->totalWaited();
        clock.estimate = facts->estimate;
    }
    // 20 minutes from start to finish with 180 s of waits give 1200 - 180 = 1020 s. Waits longer
    // than the span would go below 0.
    clock.elapsed = std::max(soFar, 0.0);
    return clock;
}

std::optional<JobClock::Track> JobClock::track() const
{
    if (!estimate || phase == Phase::ended || phase == Phase::done)
        return std::nullopt;
    // The bar's full width in seconds. With 300 to 600 s expected and 300 s worked it is max(750,
    // 333, 1) = 750: done 0.4, band 0.4 to 0.8. At 1800 s worked it grows to 2000: done 0.9, band
    // 0.15 to 0.3.
    const double scale = std::max({estimate->high / 0.8, elapsed / 0.9, 1.0});
    Track track;
    track.done = std::min(elapsed / scale, 1.0);
    track.rangeStart = std::min(estimate->low / scale, 1.0);
    track.rangeEnd = std::min(estimate->high / scale, 1.0);
    track.paused = phase == Phase::paused;
    track.unknown = phase == Phase::planning;
    return track;
}

std::optional<QString> JobClock::estimateText() const
{
    const QString in = durationText(elapsed) + QStringLiteral(" in");
    const bool ahead = estimate && elapsed < estimate->high;
    // Both lambdas read `estimate` unchecked, so they may run only where it is set; `ahead`
    // already implies that.
    const auto span = [this] { return spanText(estimate->low, estimate->high); };
    const auto togo = [this] { return spanText(std::max(estimate->low - elapsed, 0.0), estimate->high - elapsed); };
    switch (phase) {
    case Phase::working:
        if (!estimate)
            return in;
        return ahead ? in + QStringLiteral(" \u00b7 done in about ") + togo()
                     : in + QStringLiteral(" \u00b7 past the usual ") + span();
    case Phase::planning:
        return estimate ? in + QStringLiteral(" \u00b7 jobs like this take ") + span() : in;
    case Phase::paused:
        return ahead ? in + QStringLiteral(" \u00b7 paused \u00b7 then about ") + togo()
                     : in + QStringLiteral(" \u00b7 paused");
    case Phase::ended: {
        const QString ran = QStringLiteral("Ran ") + durationText(elapsed);
        return estimate ? ran + QStringLiteral(" \u00b7 jobs like this: ") + span() : ran;
    }
    case Phase::done:
        return std::nullopt;
    }
    return std::nullopt;
}

QString JobClock::tookText() const
{
    QString text = QStringLiteral("Took ") + durationText(elapsed);
    if (estimate) {
        const Span given = estimate->firstGiven.value_or(Span{estimate->low, estimate->high});
        text += QStringLiteral(" \u00b7 estimated ") + spanText(given.low, given.high);
    }
    return text;
}

} // namespace talvo
