/*
 * Checks how TimelineModel turns a Job, its optional JobFacts, a flag for needing the user and a
 * clock time into a heading, an aside and one row per stage. Many tests walk a table of cases,
 * build a model for each and look a row up by its stage id; others call the row functions directly
 * with a hand-made stage or scan. The current time is an argument, so the expected texts follow
 * from fixed moments such as 9:01 and 9:10. The helpers return their job and facts by value, so a
 * change stays within its test.
 */
#include "core/records/transcript/timelinemodel.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace test;
using Mark = TaskFacts::Mark;
using ID = JobStage::ID;
using Box = StageRow::Box;

// The stage row of one id; fails the test when the model has none.
const StageRow &rowOf(const TimelineModel &model, ID id)
{
    // The reference points into the model's own rows. A row taken from a temporary model must
    // therefore be used within the same expression, and a row must be looked up again once its
    // model is assigned anew.
    for (const StageRow &row : model.rows) {
        if (row.id == id)
            return row;
    }
    ADD_FAILURE() << "no stage " << rawValue(id).data();
    // ADD_FAILURE records the failure but does not leave the function, so a reference still has to
    // be returned. The static row outlives the call, and later expectations read default values
    // instead of a dead object.
    static const StageRow none;
    return none;
}

// An absent detail reads as a dash, so one QString comparison covers both the absent and the
// present case.
QString detailOf(const StageRow &row) { return row.detail ? plainText(*row.detail) : QStringLiteral("-"); }

// Keeps the row order, so a single comparison checks the number of rows and the mark at each
// place.
QList<Mark> marks(const TimelineModel &model)
{
    QList<Mark> list;
    for (const StageRow &row : model.rows)
        list << row.mark;
    return list;
}

// The start at 9:01 is what the elapsed time in the aside counts from. The step ends up in the
// work's detail, or on a line of its own under another current stage.
Job runningJob()
{
    Job job = makeJob(Job::Status::running);
    job.started = at(9, 1);
    job.step = QStringLiteral("Running the tests");
    return job;
}

// The waits of 20 s and 30 s add up to 50 s, which the elapsed time leaves out. At 9:10 the job is
// 9 minutes old and has run for 8m 10s, shown as 8m. Changing a time or a wait here moves the
// expected texts of several tests.
JobFacts timedFacts()
{
    JobFacts facts;
    // The range is in seconds: 600 to 900 is the "10–15m" of the settled cases. While the job
    // runs, the time used comes off both ends: after 490 s, 110 s and 410 s are left, which round
    // to "2–7m".
    facts.estimate = JobEstimate{600, 900, QStringLiteral("From 12 similar jobs"), 12, {}};
    facts.stages.insert(QStringLiteral("prepare"), StageTiming{at(9, 1), at(9, 2), 20.0, {}});
    // With a start and no end, the work's time runs up to the moment given to build.
    facts.stages.insert(QStringLiteral("work"), StageTiming{at(9, 2), {}, 30.0, {}});
    facts.stages.insert(QStringLiteral("publish"), StageTiming{{}, {}, {}, Span{60, 120}});
    return facts;
}

// Missing facts and facts without timing give the same plain title. One stage timing is enough for
// the timeline title and the elapsed time, but the track and the remaining time also need an
// estimate and a running job. The basis stays on a failed job, whose aside still compares it with
// similar jobs, and goes away on a done one.
TEST(TimelineModel, TitleAsideTrackAndBasisFollowTheFactsAndThePhase)
{
    struct Case
    {
        const char *name;
        Job::Status status;
        // A function rather than a value, so that a case can fill its facts with statements inside
        // the table.
        std::function<std::optional<JobFacts>()> facts;
        QString title;
        std::optional<QString> aside;
        bool track;
        std::optional<QString> basis;
    };
    // With stage timings alone the aside says 9m although work began at 9:02: it counts from the
    // job's start at 9:01, and no wait is known that would shorten it.
    const Case cases[] = {
        {"no facts", Job::Status::running, [] { return std::nullopt; }, QStringLiteral("Stages"), {}, false, {}},
        {"facts without timing",
         Job::Status::running,
         [] {
             JobFacts facts;
             facts.context = QStringLiteral("Reading the code");
             return facts;
         },
         QStringLiteral("Stages"),
         {},
         false,
         {}},
        {"stage timings alone",
         Job::Status::running,
         [] {
             JobFacts facts;
             facts.stages.insert(QStringLiteral("work"), StageTiming{at(9, 2), {}, {}, {}});
             return facts;
         },
         QStringLiteral("Timeline"),
         QStringLiteral("9m in"),
         false,
         {}},
        {"running with an estimate", Job::Status::running, [] { return timedFacts(); }, QStringLiteral("Timeline"),
         QStringLiteral("8m in · done in about 2–7m"), true, QStringLiteral("From 12 similar jobs")},
        {"failed", Job::Status::failed, [] { return timedFacts(); }, QStringLiteral("Timeline"),
         QStringLiteral("Ran 8m · jobs like this: 10–15m"), false, QStringLiteral("From 12 similar jobs")},
        {"done: the took text and no basis",
         Job::Status::done,
         [] { return timedFacts(); },
         QStringLiteral("Timeline"),
         QStringLiteral("Took 8m · estimated 10–15m"),
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = runningJob();
        job.status = c.status;
        const TimelineModel model = TimelineModel::build(job, c.facts(), {}, false, at(9, 10));
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.aside, c.aside);
        EXPECT_EQ(model.track.has_value(), c.track);
        EXPECT_EQ(model.basis, c.basis);
    }
}

// Times leave out waiting and depend on the stage's state. Prepare ran from 9:01 to 9:02 and
// waited 20 s, hence 40s; publish has only its span of 60 to 120 s, whose middle is 90 s. A queued
// job shows no time for work even though the timing holds a start, since the status decides that
// the stage has not begun.
TEST(TimelineModel, MarksAndTimesOfTheCurrentStage)
{
    const JobFacts facts = timedFacts();
    struct Case
    {
        const char *name;
        Job::Status status;
        bool needs;
        Mark work;
        std::optional<QString> time;
        std::optional<QString> liveStep;
    };
    const Case cases[] = {
        // 4 minutes since the stage started, less 30 s of waiting.
        // The work's detail already says the step: no live step under it.
        {"running", Job::Status::running, false, Mark::current, QStringLiteral("3m 30s so far"), {}},
        {"needs the user", Job::Status::running, true, Mark::needs, QStringLiteral("3m 30s so far · paused"), {}},
        {"queued: not begun", Job::Status::queued, false, Mark::upcoming, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = runningJob();
        job.status = c.status;
        // The phase names the stage the job is at; the status and the needs flag then decide
        // whether it is marked current, needs or upcoming.
        job.phase = ID::work;
        const TimelineModel model = TimelineModel::build(job, facts, {}, c.needs, at(9, 6));
        const StageRow &work = rowOf(model, ID::work);
        EXPECT_EQ(work.mark, c.work);
        EXPECT_EQ(work.time, c.time);
        EXPECT_EQ(work.liveStep, c.liveStep);
        EXPECT_EQ(rowOf(model, ID::prepare).time, QStringLiteral("40s")) << "done: span less its wait";
        EXPECT_EQ(rowOf(model, ID::publish).time, QStringLiteral("≈ 1m 30s")) << "upcoming: the estimate's middle";
        EXPECT_EQ(rowOf(model, ID::review).time, std::nullopt) << "no timing";
        // The flag belongs to the place in the list, so it holds for the final row whatever the
        // job's status.
        EXPECT_TRUE(model.rows.last().last);
        EXPECT_FALSE(model.rows.first().last);
    }
}

// A context that opens with the round shown in the detail loses that part and the colon or dot
// after it, and the rest gets a capital. If nothing is left, there is no note at all. The round
// must be the same one: "Round 2 of 3" beside a detail of round 1 says something new and stays
// whole.
TEST(TimelineModel, TheWorkNoteDoesNotRepeatTheRoundItsDetailSays)
{
    struct Case
    {
        const char *name;
        QString context;
        std::optional<QString> note;
    };
    const Case cases[] = {
        {"round and colon", QStringLiteral("Round 1 of 3: the tests are running"),
         QStringLiteral("The tests are running")},
        {"round and dot", QStringLiteral("Round 1 of 3 \u00b7 reading the code"), QStringLiteral("Reading the code")},
        {"the round alone", QStringLiteral("Round 1 of 3"), std::nullopt},
        {"another round is kept", QStringLiteral("Round 2 of 3: next"), QStringLiteral("Round 2 of 3: next")},
        {"no round", QStringLiteral("Reading the code"), QStringLiteral("Reading the code")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = runningJob();
        job.phase = ID::work;
        // With more than one round the detail opens with the round, which gives the note something
        // to repeat.
        job.rounds = 3;
        JobFacts facts = timedFacts();
        facts.context = c.context;
        const TimelineModel model = TimelineModel::build(job, facts, {}, false, at(9, 6));
        const StageRow &work = rowOf(model, ID::work);
        EXPECT_EQ(detailOf(work), QStringLiteral("Round 1 of 3 \u00b7 Running the tests"));
        EXPECT_EQ(work.note, c.note);
    }
}

// Publish has a detail of its own that does not hold the step, so the step gets a separate line.
// The stage must be under way: finished work shows no step, and neither does a queued job with its
// phase set.
TEST(TimelineModel, TheLiveStepShowsUnderACurrentStageThatDoesNotSayIt)
{
    Job job = runningJob();
    job.phase = ID::publish; // "Secret scan"
    const TimelineModel model = TimelineModel::build(job, std::nullopt, {}, false, at(9, 6));
    EXPECT_EQ(rowOf(model, ID::publish).liveStep, QStringLiteral("Running the tests"));
    EXPECT_EQ(rowOf(model, ID::work).liveStep, std::nullopt) << "done";
    job.status = Job::Status::queued;
    EXPECT_EQ(rowOf(TimelineModel::build(job, std::nullopt, {}, false, at(9, 6)), ID::publish).liveStep, std::nullopt)
        << "a queued job's stage has not begun";
}

// Compares whole models built one second apart. While the job runs, only the fields bound to the
// clock may differ; once it is done, the durations are fixed and both models must be equal. A new
// field that follows the clock has to be added to the copied ones below, or this test fails.
TEST(TimelineModel, ATickChangesTheTimesOnlyWhileTheJobIsActive)
{
    const JobFacts facts = timedFacts();
    Job job = runningJob();
    job.phase = ID::work;
    const TimelineModel before = TimelineModel::build(job, facts, {}, false, at(9, 6));
    const TimelineModel after = TimelineModel::build(job, facts, {}, false, at(9, 6).addSecs(1));
    EXPECT_TRUE(before.active);
    EXPECT_EQ(rowOf(after, ID::work).time, QStringLiteral("3m 31s so far"));
    // Puts the earlier clock values into a copy of the later model, so that the comparison catches
    // a change in any other compared field. Index 1 is the work row, which follows prepare.
    TimelineModel settled = after;
    settled.rows[1].time = rowOf(before, ID::work).time;
    settled.aside = before.aside;
    settled.track = before.track;
    EXPECT_EQ(settled, before) << "nothing but the work's time and the clock's words moved";

    job.status = Job::Status::done;
    job.finished = at(9, 20);
    job.phase.reset();
    const TimelineModel done = TimelineModel::build(job, facts, {}, false, at(9, 30));
    EXPECT_FALSE(done.active);
    EXPECT_EQ(TimelineModel::build(job, facts, {}, false, at(9, 30).addSecs(1)), done);
}

// The detail joins the round, the commits and files, and the coloured line counts, each only when
// there is something to say. Zero commits are left out while zero files are written, and a round
// is named only when there is more than one.
TEST(TimelineModel, WorkDetailDropsASingleRoundAndCountsWhatWasMade)
{
    struct Case
    {
        const char *name;
        std::function<void(Job &, JobFacts &)> tweak;
        QString detail;
        // Left empty where the plain text is enough. Otherwise the exact runs are compared too,
        // since plain text cannot show where the colour changes.
        TextRuns runs;
    };
    // The space before the minus belongs to the red run, whereas the space after the file count is
    // a run of its own. That lets the line counts stand alone without a leading space.
    const TextRun g12{QStringLiteral("+12"), TextRun::Tone::green};
    const TextRun r4{QStringLiteral(" −4"), TextRun::Tone::red};
    const Case cases[] = {
        {"a single round alone leaves nothing", [](Job &, JobFacts &) {}, QStringLiteral("-"), {}},
        {"one commit, three files, +12 −4",
         [](Job &job, JobFacts &facts) {
             job.commits = 1;
             facts.diff = JobDiff{3, 12, 4, {}};
         },
         QStringLiteral("1 commit · 3 files +12 −4"),
         {{QStringLiteral("1 commit · 3 files")}, {QStringLiteral(" ")}, g12, r4}},
        {"line counts alone, no leading space",
         [](Job &, JobFacts &facts) {
             facts.diff = JobDiff{{}, 12, 4, {}};
         },
         QStringLiteral("+12 −4"),
         {g12, r4}},
        {"no commits, zero files still count",
         [](Job &job, JobFacts &facts) {
             job.commits = 0;
             facts.diff = JobDiff{0, {}, {}, {}};
         },
         QStringLiteral("0 files"),
         {{QStringLiteral("0 files")}}},
        {"two rounds put before the runner's detail",
         [](Job &job, JobFacts &) {
             job.rounds = 2;
             job.round = 2;
             job.commits = 2;
         },
         QStringLiteral("Round 2 of 2 · 2 commits"),
         {{QStringLiteral("Round 2 of 2 · 2 commits")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(Job::Status::done);
        JobFacts facts;
        facts.context = QStringLiteral("-");
        c.tweak(job, facts);
        const TimelineModel model = TimelineModel::build(job, facts, {}, false, at(10));
        const StageRow &work = rowOf(model, ID::work);
        EXPECT_EQ(work.mark, Mark::done);
        EXPECT_EQ(detailOf(work), c.detail);
        if (!c.runs.isEmpty()) {
            EXPECT_EQ(*work.detail, c.runs);
        }
    }

    // This stage comes with a text that already opens with a round. With a single round that
    // opening is cut off; with three rounds the text comes back unchanged, and no second round is
    // put in front.
    JobStage stage{ID::work,
                   QStringLiteral("Work"),
                   JobStage::State::current,
                   QStringLiteral("Round 1 of 1 · Reading the code"),
                   {}};
    Job job = runningJob();
    EXPECT_EQ(plainText(*TimelineModel::detailText(job, std::nullopt, stage, Mark::current)),
              QStringLiteral("Reading the code"));
    job.rounds = 3;
    stage.detail = QStringLiteral("Round 2 of 3 · Reading the code");
    EXPECT_EQ(plainText(*TimelineModel::detailText(job, std::nullopt, stage, Mark::current)), *stage.detail);
}

// The note looks first at what went out and only then at the commits, so three commits go
// unmentioned once there is a push. Without a push the commits are said to stay on the branch, in
// singular or plural. The stages after the failed one are marked skipped, not upcoming, as the job
// will not reach them.
TEST(TimelineModel, AFailedJobSaysWhereItStoppedAndWhatStayed)
{
    struct Case
    {
        const char *name;
        std::function<void(Job &)> tweak;
        QString note;
    };
    const Case cases[] = {
        {"nothing made", [](Job &) {}, QStringLiteral("Stopped here. Nothing went out.")},
        {"one commit", [](Job &job) { job.commits = 1; },
         QStringLiteral("Stopped here. Nothing went out: the commit stays on talvo/upload.")},
        {"three commits", [](Job &job) { job.commits = 3; },
         QStringLiteral("Stopped here. Nothing went out: the 3 commits stay on talvo/upload.")},
        {"something went out, whatever the commits",
         [](Job &job) {
             job.commits = 3;
             job.outgoing = QList<Outgoing>{push(QStringLiteral("abcdef1234"))};
         },
         QStringLiteral("Stopped here, after: Pushed abcdef1 to talvo/upload in acme/web.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = runningJob();
        job.status = Job::Status::failed;
        job.summary = QStringLiteral("Tests kept failing");
        c.tweak(job);
        const TimelineModel model = TimelineModel::build(job, std::nullopt, {}, false, at(10));
        const StageRow &work = rowOf(model, ID::work);
        EXPECT_EQ(work.mark, Mark::failed);
        EXPECT_EQ(work.note, c.note);
        EXPECT_EQ(work.reason, std::nullopt) << "the reason is the summary";
        EXPECT_EQ(marks(model), (QList<Mark>{Mark::done, Mark::failed, Mark::skipped, Mark::skipped, Mark::skipped}));
    }
}

// A reason is hidden when either text begins with the other, so a longer reason that merely
// continues the summary is hidden too. The last case has no summary: every text starts with an
// empty one, so a bare prefix test would hide the only explanation there is.
TEST(TimelineModel, AFailureReasonShowsOnlyWhenItSaysMoreThanTheSummary)
{
    const struct
    {
        QString summary;
        QString reason;
        std::optional<QString> shown;
    } cases[] = {
        {QStringLiteral("Tests kept failing"), QStringLiteral("Tests kept failing"), {}},
        {QStringLiteral("Tests kept failing"), QStringLiteral("Tests kept failing in upload.spec"), {}},
        {QStringLiteral("Tests kept failing in upload.spec"), QStringLiteral("Tests kept"), {}},
        {QStringLiteral("Tests kept failing"), QStringLiteral("Out of credit"), QStringLiteral("Out of credit")},
        {QString(), QStringLiteral("Failed"), QStringLiteral("Failed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        Job job = runningJob();
        job.status = Job::Status::failed;
        job.summary = c.summary;
        // Goes straight to stageRow, so the stage's reason can be set freely instead of being
        // derived from a job.
        const JobStage stage{ID::work, QStringLiteral("Work"), JobStage::State::failed, {}, c.reason};
        EXPECT_EQ(TimelineModel::stageRow(job, std::nullopt, stage, false, at(10)).reason, c.shown);
    }
}

// The words for a skipped publish grow with what is known: without a scan only the outcome, with a
// scan that did not run also why it did not.
TEST(TimelineModel, SkippedStagesSayWhyNothingHappened)
{
    Job job = makeJob(Job::Status::done); // done, never published: publish, review and merge skipped
    EXPECT_EQ(detailOf(rowOf(TimelineModel::build(job, std::nullopt, {}, false, at(10)), ID::publish)),
              QStringLiteral("Nothing went out"));
    JobFacts facts;
    facts.scan = JobScan{false, {}, {}, {}, {}, {}, {}};
    const TimelineModel model = TimelineModel::build(job, facts, {}, false, at(10));
    EXPECT_EQ(detailOf(rowOf(model, ID::publish)),
              QStringLiteral("Nothing went out · the secret scan didn't run, since checks come first"));
    EXPECT_EQ(rowOf(model, ID::publish).box, Box::none) << "a skipped publish has no box";
    EXPECT_EQ(detailOf(rowOf(model, ID::review)), QStringLiteral("No pull request to review"));
}

// The box under work follows its state: live activity while current, a one-line summary when done,
// and none when no activity is known. Publish gets its box as soon as a scan is known, even before
// the stage begins, and gains a second row with the push.
TEST(TimelineModel, BoxesUnderWorkCheckAndPublish)
{
    JobFacts facts;
    ToolCounts counts;
    counts.read = 4;
    counts.edit = 2;
    ActivityGroup group{
        QStringLiteral("g1"), QStringLiteral("Reading"), QStringLiteral("running"), {}, {}, {}, {}, {}, {}};
    facts.activity = JobActivity{counts, QList<ActivityGroup>{group}};
    // Two rounds with different commands, so the test can tell that the check row takes its steps
    // from the last round and not the first.
    facts.checks = QList<CheckRound>{{1, {{QStringLiteral("old"), false, {}, {}, {}}}, {}},
                                     {2, {{QStringLiteral("npm test"), {}, {}, true, {}}}, {}}};
    facts.scan = JobScan{true, true, 1, 3, 2.0, {}, {}};

    Job job = runningJob();
    job.check = QStringLiteral("npm test");
    job.phase = ID::work;
    TimelineModel model = TimelineModel::build(job, facts, {}, false, at(10));
    // Must not be used after the model is assigned again below, because that replaces the rows it
    // points into; the later checks call rowOf anew.
    const StageRow &work = rowOf(model, ID::work);
    EXPECT_EQ(work.box, Box::activity);
    EXPECT_EQ(work.counts, counts);
    EXPECT_EQ(work.groups.size(), 1);
    EXPECT_EQ(rowOf(model, ID::check).box, Box::checks);
    EXPECT_EQ(rowOf(model, ID::check).checks.first().command, QStringLiteral("npm test")) << "the last round";
    EXPECT_EQ(rowOf(model, ID::publish).box, Box::publish) << "upcoming, with a known scan";
    EXPECT_EQ(rowOf(model, ID::publish).publish.size(), 1);

    job.status = Job::Status::done;
    job.phase.reset();
    // A done job that never published has its publish stage skipped and so without a box; the link
    // makes this one count as published.
    job.published = QStringLiteral("https://github.com/acme/web/pull/7");
    job.outgoing = QList<Outgoing>{push(QStringLiteral("abcdef1234"))};
    model = TimelineModel::build(job, facts, {}, false, at(10));
    EXPECT_EQ(rowOf(model, ID::work).box, Box::summary);
    EXPECT_EQ(rowOf(model, ID::work).summary, QStringLiteral("4 read · 2 edits"));
    EXPECT_EQ(rowOf(model, ID::publish).publish.size(), 2);

    facts.activity.reset();
    EXPECT_EQ(rowOf(TimelineModel::build(job, facts, {}, false, at(10)), ID::work).box, Box::none);
}

// The link needs https and exactly github.com as the host; a host that merely begins with those
// letters gives none. A detail the stage brings along is kept with or without a link. If it brings
// none, a link supplies the default words, and without a link the row has no detail.
TEST(TimelineModel, TheMergedStageLinksOnlyToGitHub)
{
    const struct
    {
        const char *published;
        std::optional<QString> detail;
        bool link;
        QString words;
    } cases[] = {
        {"https://github.com/acme/web/pull/7", {}, true, QStringLiteral("Merge it on GitHub")},
        {"https://github.com/acme/web/pull/7", QStringLiteral("Approved · ready to merge"), true,
         QStringLiteral("Approved · ready to merge")},
        {"javascript:alert(1)", QStringLiteral("Approved · ready to merge"), false,
         QStringLiteral("Approved · ready to merge")},
        {"http://github.com/acme/web/pull/7", {}, false, QStringLiteral("-")},
        {"https://github.com.evil.example/acme", {}, false, QStringLiteral("-")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.published);
        Job job = runningJob();
        job.published = QString::fromLatin1(c.published);
        const JobStage stage{ID::merged, QStringLiteral("Merged into dev"), JobStage::State::current, c.detail, {}};
        const StageRow row = TimelineModel::stageRow(job, std::nullopt, stage, false, at(10));
        EXPECT_EQ(row.mergeLink.has_value(), c.link);
        EXPECT_EQ(detailOf(row), c.words);
    }
}

// A scan that did not run is skipped, a clean one is done, and one that ran without a clean result
// is failed, even if no finding is listed. A clean scan names its scope as far as it is known:
// zero commits are written, a missing number is left out.
TEST(TimelineModel, ScanAndOutgoingRows)
{
    using Finding = JobScan::Finding;
    const struct
    {
        const char *name;
        // Filled by position: whether it ran, whether it was clean, commits, files, seconds, the
        // reason for not running, and the findings.
        JobScan scan;
        Mark mark;
        std::optional<QString> note;
        std::optional<QString> time;
    } cases[] = {
        {"not run", {false, {}, {}, {}, {}, {}, {}}, Mark::skipped, QStringLiteral("didn't run"), {}},
        {"not run, with a reason",
         {false, {}, {}, {}, 3.0, QStringLiteral("checks failed"), {}},
         Mark::skipped,
         QStringLiteral("checks failed"),
         QStringLiteral("3s")},
        {"one finding",
         {true, false, {}, {}, {}, {}, QList<Finding>{{QStringLiteral("a.env"), 3, {}}}},
         Mark::failed,
         QStringLiteral("1 possible secret"),
         {}},
        {"not clean, no list", {true, {}, {}, {}, {}, {}, {}}, Mark::failed, QStringLiteral("0 possible secrets"), {}},
        {"clean with scope",
         {true, true, 1, 3, {}, {}, {}},
         Mark::done,
         QStringLiteral("clean · 1 commit, 3 files"),
         {}},
        {"clean, zero commits", {true, true, 0, {}, {}, {}, {}}, Mark::done, QStringLiteral("clean · 0 commits"), {}},
        {"clean without scope", {true, true, {}, {}, {}, {}, {}}, Mark::done, QStringLiteral("clean"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case says whether the scan ran, so the dereference has a value. An unknown run is
        // left to publishRows, which is checked below.
        const FactLine row = TimelineModel::scanRow(c.scan, *c.scan.ran);
        EXPECT_EQ(row.text, QStringLiteral("Secret scan"));
        EXPECT_EQ(row.mark, c.mark);
        EXPECT_EQ(row.note, c.note);
        EXPECT_EQ(row.time, c.time);
    }

    // The commit id is cut to its first seven characters in the row: abcdef1234 becomes abcdef1.
    const QList<Outgoing> outgoing{push(QStringLiteral("abcdef1234"))};
    EXPECT_EQ(TimelineModel::publishRows(JobScan{}, outgoing),
              (QList<FactLine>{{Mark::done, QStringLiteral("Pushed abcdef1 to talvo/upload in acme/web")}}))
        << "a scan whose run is unknown gives no row";
    EXPECT_EQ(TimelineModel::publishRows(std::nullopt, {}), QList<FactLine>());
}

} // namespace
} // namespace talvo
