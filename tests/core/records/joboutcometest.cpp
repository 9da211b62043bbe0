/*
 * Checks the short line a job card shows: how a job ended, or what it is doing while it is live.
 * The outcome cases run as a parameterised test, where each case edits a done job and compares the
 * text, the link and the error flag with what JobCard::outcome returns. A separate test covers
 * currentStage and progress for running, queued and done jobs.
 */
#include "core/records/joboutcome.h"
#include "core/records/job.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// One row of the table. fill changes a job that starts out as done, and an outcome of std::nullopt
// means the job has not ended.
struct OutcomeCase
{
    const char *name;
    std::function<void(Job &)> fill;
    std::optional<JobOutcome> outcome;
};

// The start is the moment of the test run, so no expected value may depend on it.
Job ended(Job::Status status)
{
    Job job;
    job.status = status;
    job.started = QDateTime::currentDateTimeUtc();
    return job;
}

class JobOutcomeTable : public testing::TestWithParam<OutcomeCase>
{ };

TEST_P(JobOutcomeTable, WordsTheEnd)
{
    // The status is done before fill runs, so rows that say nothing about the status test a
    // finished job.
    Job job = ended(Job::Status::done);
    GetParam().fill(job);
    EXPECT_EQ(JobCard::outcome(job), GetParam().outcome);
}

// These URLs must stay above the table: objects at namespace scope in one file are initialised
// from top to bottom, and the table copies them.
const QUrl pr42(u"https://github.com/acme/api/pull/42"_s);
const QUrl branch(u"https://github.com/acme/api/tree/fix-login"_s);

// The rows show what comes first for a done job: a usable link, then a publish error, then the
// summary, then the plain word. A link is usable here when it is https on github.com, and a pull
// request address also gives its number, so /pull/42 becomes "Pull request #42".
const OutcomeCase outcomeCases[] = {
    {"PullRequest", [](Job &j) { j.published = pr42.toString(); }, JobOutcome{u"Pull request #42"_s, pr42, false}},
    {"BranchIsPublished", [](Job &j) { j.published = branch.toString(); }, JobOutcome{u"Published"_s, branch, false}},
    {"HttpIsNoLink",
     [](Job &j) {
         j.published = u"http://github.com/acme/api/pull/42"_s;
         // The text is the first line that is not empty, so the two leading line feeds and the
         // last line are left out.
         j.summary = u"\n\nFixed the login.\nAnd more."_s;
     },
     JobOutcome{u"Fixed the login."_s, std::nullopt, false}},
    {"ForeignHostWithPublishError",
     [](Job &j) {
         j.published = u"https://gitlab.com/acme/api/pull/42"_s;
         // The address on another host gives no link, so the publish error is what gets reported,
         // with the flag set although the job is done.
         j.publishError = u"push refused"_s;
     },
     JobOutcome{u"Not published: push refused"_s, std::nullopt, true}},
    {"EmptyPublishErrorAndSummary", [](Job &j) { j.publishError = QString(); }, JobOutcome{u"Done"_s, {}, false}},
    {"FailedWithSummary",
     [](Job &j) {
         j.status = Job::Status::failed;
         j.summary = u"Tests broke"_s;
     },
     JobOutcome{u"Tests broke"_s, {}, true}},
    {"FailedBare", [](Job &j) { j.status = Job::Status::failed; }, JobOutcome{u"Failed"_s, {}, true}},
    {"StoppedIgnoresSummary",
     [](Job &j) {
         j.status = Job::Status::stopped;
         // The summary is set to show that it is passed over: a stopped job keeps its fixed word.
         j.summary = u"Half done"_s;
     },
     JobOutcome{u"Stopped"_s, {}, false}},
    {"InterruptedReasonEvenEmpty",
     [](Job &j) {
         j.status = Job::Status::interrupted;
         // The reason now holds an empty text, which still counts as set. It wins over the summary
         // and gives an outcome with no words.
         j.reason = QString();
         j.summary = u"Summary"_s;
     },
     JobOutcome{QString(), {}, false}},
    {"InterruptedSummary",
     [](Job &j) {
         j.status = Job::Status::interrupted;
         j.summary = u"Summary"_s;
     },
     JobOutcome{u"Summary"_s, {}, false}},
    {"InterruptedBare", [](Job &j) { j.status = Job::Status::interrupted; }, JobOutcome{u"Needs you"_s, {}, false}},
    {"RunningHasNone", [](Job &j) { j.status = Job::Status::running; }, std::nullopt},
};

// The row names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, JobOutcomeTable, testing::ValuesIn(outcomeCases),
                         [](const testing::TestParamInfo<OutcomeCase> &info) { return info.param.name; });

TEST(JobCardProgress, JoinsTheCurrentStageAndTheStepWhileLive)
{
    Job job = ended(Job::Status::running);
    job.step = u"Running tests"_s;
    EXPECT_EQ(JobCard::currentStage(job), u"Work"_s);
    EXPECT_EQ(JobCard::progress(job), u"Work \u00b7 Running tests"_s);

    // This job has neither a start nor a step, so the stage stands alone.
    Job queued;
    queued.status = Job::Status::queued;
    EXPECT_EQ(JobCard::progress(queued), u"Prepare"_s) << "an empty step leaves no separator";

    // The step is still set, so the missing progress comes from the status alone.
    job.status = Job::Status::done;
    EXPECT_EQ(JobCard::progress(job), std::nullopt) << "only while queued or running";
}

} // namespace
} // namespace talvo::test
