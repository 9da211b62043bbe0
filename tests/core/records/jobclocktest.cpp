/*
 * Checks the clock of a job: which phase it is in, how long it has run, and the bar and words made
 * from both. The first two tests go through JobClock::make with a job, optional facts, a mode and
 * a fixed time for now. The later ones fill a JobClock directly, so that track, estimateText and
 * tookText get exact seconds without a job behind them. All durations are in seconds, and the
 * expected texts round them to whole minutes or seconds.
 */
#include "core/records/transcript/jobclock.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace test;
using Phase = JobClock::Phase;

// Returns facts with nothing but an estimate, its range given in seconds. firstGiven is the
// earlier span that tookText prefers over low and high.
JobFacts estimated(double low, double high, std::optional<Span> firstGiven = std::nullopt)
{
    JobFacts facts;
    facts.estimate = JobEstimate{low, high, QStringLiteral("12 similar jobs"), 12, firstGiven};
    return facts;
}

TEST(JobClock, PhaseFollowsStatusThenNeedsThenMode)
{
    // The rows fix the order in which the inputs count. A finished status wins over needs, so a
    // failed job that needs something is ended; needs wins over the mode, so a running plan job
    // that needs something is paused; plan matters only after both.
    struct Case
    {
        Job::Status status;
        bool needs;
        const char *mode;
        Phase phase;
    };
    const Case cases[] = {
        {Job::Status::running, false, nullptr, Phase::working}, {Job::Status::queued, false, "default", Phase::working},
        {Job::Status::running, false, "plan", Phase::planning}, {Job::Status::running, true, "plan", Phase::paused},
        {Job::Status::queued, true, nullptr, Phase::paused},    {Job::Status::failed, true, "plan", Phase::ended},
        {Job::Status::stopped, false, nullptr, Phase::ended},   {Job::Status::interrupted, true, nullptr, Phase::ended},
        {Job::Status::done, true, "plan", Phase::done},
    };
    for (const Case &c : cases) {
        // The trace number packs two inputs of the row: the last digit is 1 when needs is set, and
        // the digits before it are the numeric value of the status.
        SCOPED_TRACE(int(c.status) * 10 + int(c.needs));
        // A null pointer stands for no mode at all, which is a different input from the text
        // "default", though both give working.
        const std::optional<QString> mode = c.mode ? std::optional(QString::fromLatin1(c.mode)) : std::nullopt;
        EXPECT_EQ(JobClock::make(makeJob(c.status), std::nullopt, mode, c.needs, at(10)).phase, c.phase);
    }
}

TEST(JobClock, ElapsedRunsFromStartToFinishLessWaitsAndNeverBelowZero)
{
    Job job = makeJob(Job::Status::running); // created 9:00
    JobFacts facts;
    // The third value is the waited time in seconds; the two stages together wait 90.
    facts.stages.insert(QStringLiteral("prepare"), StageTiming{{}, {}, 60.0, {}});
    facts.stages.insert(QStringLiteral("work"), StageTiming{{}, {}, 30.0, {}});

    EXPECT_EQ(JobClock::make(job, std::nullopt, {}, false, at(9, 10)).elapsed, 600) << "from created, to now";
    job.started = at(9, 2);
    EXPECT_EQ(JobClock::make(job, std::nullopt, {}, false, at(9, 10)).elapsed, 480) << "from started";
    // From 9:02 to 9:10 is 480 seconds, less 60 and 30 of waiting leaves 390.
    EXPECT_EQ(JobClock::make(job, facts, {}, false, at(9, 10)).elapsed, 390) << "waits left out";
    job.finished = at(9, 5);
    // The run now ends at 9:05, so 180 seconds less 90 of waiting leaves 90, although now is
    // 11:00.
    EXPECT_EQ(JobClock::make(job, facts, {}, false, at(11)).elapsed, 90) << "to finished, whatever now";
    // Waiting now adds up to 10060 seconds against a run of 180, so the plain difference would be
    // negative and the result is held at zero.
    facts.stages[QStringLiteral("work")].waited = 10'000;
    EXPECT_EQ(JobClock::make(job, facts, {}, false, at(11)).elapsed, 0) << "waits longer than the run";
    EXPECT_FALSE(JobClock::make(job, std::nullopt, {}, false, at(11)).estimate);
}

TEST(JobClock, TrackAndTextsByPhaseAndElapsed)
{
    const JobEstimate usual = *estimated(600, 900).estimate;
    const JobEstimate tiny{0.2, 0.4, {}, {}, {}};
    struct Case
    {
        const char *name;
        Phase phase;
        double elapsed;
        std::optional<JobEstimate> estimate;
        std::optional<JobClock::Track> track;
        std::optional<QString> text;
    };
    // The expected bar length is the largest of three values: the high end times 1.25, the elapsed
    // time divided by 0.9, and one second. For 600 to 900 the first gives 1125, so the range ends
    // at 0.8. At 2000 seconds elapsed the second gives about 2222, which keeps the filled part at
    // 0.9. For the tiny job both stay below one second, so the fractions equal the seconds. The
    // time left is the range less the elapsed time: at 300 seconds, 5 to 10 minutes.
    const Case cases[] = {
        {"working, ahead", Phase::working, 300, usual, JobClock::Track{300 / 1125.0, 600 / 1125.0, 0.8, false, false},
         QStringLiteral("5m in · done in about 5–10m")},
        {"working, past the high end", Phase::working, 1000, usual,
         JobClock::Track{1000 / 1125.0, 600 / 1125.0, 0.8, false, false},
         QStringLiteral("17m in · past the usual 10–15m")},
        {"working, the time so far sets the scale", Phase::working, 2000, usual,
         JobClock::Track{0.9, 600 / (2000 / 0.9), 900 / (2000 / 0.9), false, false},
         QStringLiteral("33m in · past the usual 10–15m")},
        {"working, no estimate", Phase::working, 300, std::nullopt, std::nullopt, QStringLiteral("5m in")},
        {"paused, ahead", Phase::paused, 300, usual, JobClock::Track{300 / 1125.0, 600 / 1125.0, 0.8, true, false},
         QStringLiteral("5m in · paused · then about 5–10m")},
        {"paused, past", Phase::paused, 1000, usual, JobClock::Track{1000 / 1125.0, 600 / 1125.0, 0.8, true, false},
         QStringLiteral("17m in · paused")},
        {"planning, no estimate", Phase::planning, 300, std::nullopt, std::nullopt, QStringLiteral("5m in")},
        {"planning, estimate past its high end", Phase::planning, 1000, usual,
         JobClock::Track{1000 / 1125.0, 600 / 1125.0, 0.8, false, true},
         QStringLiteral("17m in · jobs like this take 10–15m")},
        {"ended", Phase::ended, 1000, usual, std::nullopt, QStringLiteral("Ran 17m · jobs like this: 10–15m")},
        {"ended, no estimate", Phase::ended, 1000, std::nullopt, std::nullopt, QStringLiteral("Ran 17m")},
        {"done", Phase::done, 1000, usual, std::nullopt, std::nullopt},
        {"waits over the run", Phase::working, 0, usual, JobClock::Track{0, 600 / 1125.0, 0.8, false, false},
         QStringLiteral("0s in · done in about 10–15m")},
        {"tiny job: the bar is a second long", Phase::working, 0.5, tiny, JobClock::Track{0.5, 0.2, 0.4, false, false},
         QStringLiteral("1s in · past the usual 0s")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is filled by hand, so a phase can be paired with any elapsed time and estimate
        // without a job that leads there.
        const JobClock clock{c.phase, c.elapsed, c.estimate};
        const std::optional<JobClock::Track> track = clock.track();
        // Both sides must agree before the block below reads c.track, since that is dereferenced
        // without a check of its own.
        ASSERT_EQ(track.has_value(), c.track.has_value());
        if (track) {
            // The fractions may be worked out in another order of divisions than in the table, so
            // they are compared with a tolerance instead of exactly.
            EXPECT_NEAR(track->done, c.track->done, 1e-9);
            EXPECT_NEAR(track->rangeStart, c.track->rangeStart, 1e-9);
            EXPECT_NEAR(track->rangeEnd, c.track->rangeEnd, 1e-9);
            EXPECT_EQ(track->paused, c.track->paused);
            EXPECT_EQ(track->unknown, c.track->unknown);
        }
        // A missing text is expected for a done job, which is not the same as an empty one; an
        // ended job has a text but no track.
        EXPECT_EQ(clock.estimateText(), c.text);
    }
}

TEST(JobClock, TookTextPrefersTheSpanFirstGiven)
{
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((JobClock{Phase::done, 1000, std::nullopt}.tookText()), QStringLiteral("Took 17m"));
    EXPECT_EQ((JobClock{Phase::done, 1000, estimated(600, 900).estimate}.tookText()),
              QStringLiteral("Took 17m · estimated 10–15m"));
    // The span first given, 120 to 300 seconds, replaces the range of 600 to 900 in the words. The
    // phase is working here, and the wording is the same as for a done job.
    EXPECT_EQ((JobClock{Phase::working, 1000, estimated(600, 900, Span{120, 300}).estimate}.tookText()),
              QStringLiteral("Took 17m · estimated 2–5m"));
}

} // namespace
} // namespace talvo
