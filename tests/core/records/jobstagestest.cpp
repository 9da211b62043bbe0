/*
 * Checks how a job becomes an ordered list of stages, by calling stages() on altered copies of
 * fixture jobs and comparing the outcome as text. A table row pairs a change to the job with the
 * rows expected back. check() copies the base job, applies the change, flattens the stages through
 * rows() and row(), and compares them along with position and count. The live, ended and published
 * tables start from a queued, a done and a published job. The Xcode Cloud table reads a single
 * stage instead, and the list test walks one job through successive changes.
 */
#include "core/records/jobstages.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {
namespace {

using namespace test;
using Tweak = std::function<void(Job &)>;
using Rows = std::vector<std::string>;

// One stage as "id state detail" with " / reason" when it has one; "-" for no detail.
std::string row(const JobStage &stage)
{
    // Both names are read through data() as C strings, so what rawValue() returns must end in a
    // null character. toStdString() yields UTF-8, so a literal such as "Round 1 of 2 · tests"
    // matches only when this source is compiled as UTF-8 too.
    std::string text = std::string(rawValue(stage.id).data()) + ' ' + rawValue(stage.state).data() + ' '
        + (stage.detail ? stage.detail->toStdString() : std::string("-"));
    // An absent reason adds nothing, not even the slash, so an expected row without " / " also
    // demands that the stage carries no reason.
    if (stage.reason)
        text += " / " + stage.reason->toStdString();
    return text;
}

Rows rows(const JobStages &result)
{
    Rows list;
    for (const JobStage &stage : result.stages)
        list.push_back(row(stage));
    return list;
}

// One table entry: tweak turns a copy of the table's base job into the situation under test, and
// expected lists every stage in order, so an extra, missing or misplaced stage fails the row.
struct Case
{
    const char *name;
    Tweak tweak;
    Rows expected;
    // One-based. Where a row expects a current or failed stage, this is that stage's place, as in
    // 2 for Work. An ended or merged job with neither expects the full count, such as 5 of 5.
    qint64 position;
};

// Works on its own copy of the base, so one row's change can't leak into the next. The trace puts
// the row's name on a failure, which would otherwise point at these shared lines only.
void check(const Job &base, const Case &c)
{
    SCOPED_TRACE(c.name);
    Job job = base;
    c.tweak(job);
    const JobStages result = stages(job);
    EXPECT_EQ(rows(result), c.expected);
    EXPECT_EQ(result.position, c.position);
    // The count is compared with the list itself, so table rows need no count of their own.
    EXPECT_EQ(result.count, qint64(result.stages.size()));
}

// Texts for stages still ahead of a live job. An ended job expects the same details with
// "skipped", which its table writes out in full.
const std::string publishUpcoming = "publish upcoming Secret scan, push and pull request";
const std::string reviewUpcoming = "review upcoming Waiting for review";
const std::string mergedUpcoming = "merged upcoming -";

// One job is changed step by step and keeps its earlier changes, so the order of the blocks
// matters: the count of 7 and the later 6 depend on the check and the Xcode Cloud state set
// before.
TEST(JobStages, ListAndTitles)
{
    Job job = makeJob(Job::Status::queued);
    JobStages result = stages(job);
    QStringList titles;
    for (const JobStage &stage : result.stages)
        titles.append(stage.title);
    EXPECT_EQ(titles,
              QStringList({QStringLiteral("Prepare"), QStringLiteral("Work"), QStringLiteral("Publish"),
                           QStringLiteral("Review"), QStringLiteral("Merged into dev")}));

    // A check adds a stage between Work and Publish, and an Xcode Cloud state adds one between
    // Review and the merge: 5 + 2 = 7.
    job.check = QStringLiteral(" make test ");
    job.base = QStringLiteral("main");
    job.xcodeCloud = xcodeCloud(QStringLiteral("c2"), XcodeCloud::State::pending);
    result = stages(job);
    titles.clear();
    for (const JobStage &stage : result.stages)
        titles.append(stage.title);
    EXPECT_EQ(titles,
              QStringList({QStringLiteral("Prepare"), QStringLiteral("Work"), QStringLiteral("Check"),
                           QStringLiteral("Publish"), QStringLiteral("Review"), QStringLiteral("Xcode Cloud"),
                           QStringLiteral("Merged into main")}));
    // Index 2 is the Check stage. Its detail keeps the spaces around the command, although
    // blankness is what decides whether the stage exists.
    EXPECT_EQ(result.stages.at(2).detail, QStringLiteral(" make test "));
    EXPECT_EQ(result.count, 7);

    // The pull request's base names the target before the job's own.
    job.pullRequest = pullRequest(PullRequestStatus::State::open);
    job.pullRequest->base = QStringLiteral("release");
    EXPECT_EQ(stages(job).stages.last().title, QStringLiteral("Merged into release"));

    // A check of nothing but whitespace counts as no check, so its stage goes and 7 becomes 6.
    job.check = QStringLiteral(" \t\n ");
    EXPECT_EQ(stages(job).count, 6);
}

TEST(JobStages, WhileLive)
{
    // The base job is queued, so each running row has to set the status itself.
    const Case cases[] = {
        {"queued",
         [](Job &) {},
         {"prepare current Clone and worktree", "work upcoming Round 1 of 1", publishUpcoming, reviewUpcoming,
          mergedUpcoming},
         1},
        {"queued with a step",
         [](Job &j) { j.step = QStringLiteral("Cloning acme/web"); },
         {"prepare current Cloning acme/web", "work upcoming Round 1 of 1", publishUpcoming, reviewUpcoming,
          mergedUpcoming},
         1},
        {"running, not started",
         [](Job &j) {
             // Running alone doesn't leave Prepare: with neither a start time nor a phase, the
             // step replaces that stage's detail.
             j.status = Job::Status::running;
             j.step = QStringLiteral("tests");
         },
         {"prepare current tests", "work upcoming Round 1 of 1", publishUpcoming, reviewUpcoming, mergedUpcoming},
         1},
        {"running, started",
         [](Job &j) {
             j.status = Job::Status::running;
             // A start time without a phase is enough to put the job in Work. Prepare falls back
             // to its standard detail, and the step now follows the round.
             j.started = at(9, 5);
             j.rounds = 2;
             j.step = QStringLiteral("tests");
         },
         {"prepare done Clone and worktree", "work current Round 1 of 2 · tests", publishUpcoming, reviewUpcoming,
          mergedUpcoming},
         2},
        {"round beyond rounds",
         [](Job &j) {
             j.status = Job::Status::running;
             j.phase = JobStage::ID::work;
             // The total is raised to the round in progress, so round 3 of a planned 2 reads
             // "Round 3 of 3" and not "3 of 2".
             j.round = 3;
             j.rounds = 2;
         },
         {"prepare done Clone and worktree", "work current Round 3 of 3", publishUpcoming, reviewUpcoming,
          mergedUpcoming},
         2},
        {"publishing, pushing",
         [](Job &j) {
             j.status = Job::Status::running;
             j.phase = JobStage::ID::publish;
             // The publish step supplies the detail here, and the job's own "Publishing" text
             // appears nowhere. The check adds a stage, so Publish is fourth, not third as in the
             // next row.
             j.publishStep = PublishStep::push;
             j.check = QStringLiteral("tests");
             j.step = QStringLiteral("Publishing");
         },
         {"prepare done Clone and worktree", "work done Round 1 of 1", "check done tests",
          "publish current Secret scan clean · pushing commits", reviewUpcoming, mergedUpcoming},
         4},
        {"publishing, no step yet",
         [](Job &j) {
             j.status = Job::Status::running;
             j.phase = JobStage::ID::publish;
         },
         {"prepare done Clone and worktree", "work done Round 1 of 1", "publish current Secret scan", reviewUpcoming,
          mergedUpcoming},
         3},
        {"a check phase without a check stage is Work",
         [](Job &j) {
             j.status = Job::Status::running;
             j.phase = JobStage::ID::check;
         },
         {"prepare done Clone and worktree", "work upcoming Round 1 of 1", publishUpcoming, reviewUpcoming,
          mergedUpcoming},
         1},
    };
    for (const Case &c : cases)
        check(makeJob(Job::Status::queued), c);
}

TEST(JobStages, EndedJobs)
{
    // The base job is done. A failure or stop lands on the stage the job had reached; when that is
    // Prepare or Work, the stages after it are skipped, not upcoming.
    const Case cases[] = {
        {"failed before it started",
         [](Job &j) { j.status = Job::Status::failed; },
         {"prepare failed Clone and worktree / Failed", "work skipped Round 1 of 1",
          "publish skipped Secret scan, push and pull request", "review skipped Waiting for review",
          "merged skipped -"},
         1},
        {"failed in Work",
         [](Job &j) {
             j.status = Job::Status::failed;
             // The start time alone moves the failure from Prepare, as in the row above, to Work.
             j.started = at(9, 5);
         },
         {"prepare done Clone and worktree", "work failed Round 1 of 1 / Failed",
          "publish skipped Secret scan, push and pull request", "review skipped Waiting for review",
          "merged skipped -"},
         2},
        {"stopped in Work",
         [](Job &j) {
             j.status = Job::Status::stopped;
             j.started = at(9, 5);
         },
         {"prepare done Clone and worktree", "work failed Round 1 of 1 / Stopped",
          "publish skipped Secret scan, push and pull request", "review skipped Waiting for review",
          "merged skipped -"},
         2},
        {"interrupted with a summary",
         [](Job &j) {
             j.status = Job::Status::interrupted;
             j.started = at(9, 5);
             // A summary takes the place of the bare status word as the reason.
             j.summary = QStringLiteral("Out of disk");
         },
         {"prepare done Clone and worktree", "work failed Round 1 of 1 / Out of disk",
          "publish skipped Secret scan, push and pull request", "review skipped Waiting for review",
          "merged skipped -"},
         2},
        {"failed in a check phase without a check stage",
         [](Job &j) {
             j.status = Job::Status::failed;
             j.phase = JobStage::ID::check;
         },
         {"prepare done Clone and worktree", "work upcoming Round 1 of 1",
          "publish skipped Secret scan, push and pull request", "review skipped Waiting for review",
          "merged skipped -"},
         5},
        {"failed while publishing, dismissed",
         [](Job &j) {
             j.status = Job::Status::failed;
             j.phase = JobStage::ID::publish;
             // Dismissing turns the failed Publish into a skipped one but keeps "Failed" as its
             // reason. With no current or failed stage left, the position becomes the count, 5.
             j.dismissed = at(13);
         },
         {"prepare done Clone and worktree", "work done Round 1 of 1", "publish skipped Dismissed / Failed",
          "review skipped Waiting for review", "merged skipped -"},
         5},
        {"failed in Work, dismissed",
         [](Job &j) {
             j.status = Job::Status::failed;
             j.started = at(9, 5);
             // The failure stays on Work, where it happened. Dismissal only changes the detail of
             // the skipped Publish stage, so the position remains 2.
             j.dismissed = at(13);
         },
         {"prepare done Clone and worktree", "work failed Round 1 of 1 / Failed", "publish skipped Dismissed",
          "review skipped Waiting for review", "merged skipped -"},
         2},
        {"done, nothing to publish",
         [](Job &j) {
             j.rounds = 2;
             // A finished job ignores a leftover step: Work shows its rounds alone, "Round 1 of
             // 2".
             j.step = QStringLiteral("tests");
             j.check = QStringLiteral("tests");
             j.xcodeCloud = xcodeCloud(QStringLiteral("c2"), XcodeCloud::State::failed);
         },
         {"prepare done Clone and worktree", "work done Round 1 of 2", "check done tests",
          "publish skipped Secret scan, push and pull request", "review skipped Waiting for review", "cloud upcoming -",
          "merged skipped -"},
         7},
        {"done, dismissed, nothing published",
         [](Job &j) { j.dismissed = at(13); },
         {"prepare done Clone and worktree", "work done Round 1 of 1", "publish skipped Dismissed",
          "review skipped Waiting for review", "merged skipped -"},
         5},
        {"ready to publish",
         [](Job &j) {
             // Base and commits together make Publish current. Review and merge are then upcoming
             // again, where a done job with nothing to publish skips them.
             j.base = QStringLiteral("dev");
             j.commits = 2;
         },
         {"prepare done Clone and worktree", "work done Round 1 of 1", "publish current Ready to publish",
          reviewUpcoming, mergedUpcoming},
         3},
        {"ready to publish, publishing failed",
         [](Job &j) {
             j.base = QStringLiteral("dev");
             j.commits = 2;
             // A publishing error fails the Publish stage while the job itself stays done, so the
             // later stages are still upcoming and not skipped.
             j.publishError = QStringLiteral("A secret was found");
         },
         {"prepare done Clone and worktree", "work done Round 1 of 1",
          "publish failed Ready to publish / A secret was found", reviewUpcoming, mergedUpcoming},
         3},
        {"ready to publish, failed opening the pull request",
         [](Job &j) {
             j.base = QStringLiteral("dev");
             j.commits = 2;
             // The step that was reached changes the detail, which then tells that the commits
             // were already pushed when the error came.
             j.publishStep = PublishStep::pullRequest;
             j.publishError = QStringLiteral("GitHub said no");
         },
         {"prepare done Clone and worktree", "work done Round 1 of 1",
          "publish failed Commits pushed · opening pull request / GitHub said no", reviewUpcoming, mergedUpcoming},
         3},
    };
    for (const Case &c : cases)
        check(makeJob(Job::Status::done), c);
}

TEST(JobStages, PublishedJobs)
{
    using PR = PullRequestStatus;
    // The three stages that a published job has behind it. Rows where Publish is current or
    // upcoming again can't use them and spell out the whole list.
    const std::string start[] = {"prepare done Clone and worktree", "work done Round 1 of 1",
                                 "publish done Secret scan clean · pushed · pull request opened"};
    // Copies the shared start before appending, so the rows stay independent of each other.
    const auto with = [&](std::initializer_list<std::string> rest) {
        Rows list(std::begin(start), std::end(start));
        list.insert(list.end(), rest);
        return list;
    };
    const Case cases[] = {
        {"merged without review", [](Job &j) { j.pullRequest = pullRequest(PR::State::merged); },
         with({"review done Merged without review", "merged done -"}), 5},
        {"merged, approved on GitHub",
         [](Job &j) { j.pullRequest = pullRequest(PR::State::merged, PR::Review::approved); },
         with({"review done Approved", "merged done -"}), 5},
        {"merged, changes requested on GitHub",
         [](Job &j) { j.pullRequest = pullRequest(PR::State::merged, PR::Review::changesRequested); },
         with({"review done Review complete", "merged done -"}), 5},
        {"merged, approved by Talvo",
         [](Job &j) {
             // Talvo's approval names the finished review because GitHub's is still waiting. When
             // both approve, GitHub's plain "Approved" wins, as a later row shows.
             j.pullRequest = pullRequest(PR::State::merged, PR::Review::waiting);
             j.review = review(Review::Verdict::approved);
         },
         with({"review done Approved by Talvo", "merged done -"}), 5},
        {"merged, Talvo asked for changes",
         [](Job &j) {
             j.pullRequest = pullRequest(PR::State::merged);
             // Merging completes the review stage whatever the verdict was; the verdict survives
             // only in the detail.
             j.review = review(Review::Verdict::changesRequested);
         },
         with({"review done Talvo requested changes", "merged done -"}), 5},
        {"closed", [](Job &j) { j.pullRequest = pullRequest(PR::State::closed); },
         with({"review failed Waiting for review / Pull request closed without merging.", "merged skipped -"}), 4},
        {"approved on GitHub and by Talvo",
         [](Job &j) {
             j.pullRequest = pullRequest(PR::State::open, PR::Review::approved);
             // Both approvals give "Ready to merge". GitHub's alone, in the next row but one,
             // leaves the merge at "Waiting to merge".
             j.review = review(Review::Verdict::approved);
         },
         with({"review done Approved", "merged current Ready to merge"}), 5},
        {"approved on GitHub only", [](Job &j) { j.pullRequest = pullRequest(PR::State::open, PR::Review::approved); },
         with({"review done Approved", "merged current Waiting to merge"}), 5},
        {"changes requested on GitHub",
         [](Job &j) { j.pullRequest = pullRequest(PR::State::open, PR::Review::changesRequested); },
         with({"review failed Changes requested / The reviewer requested changes.", mergedUpcoming}), 4},
        {"Talvo is reviewing",
         [](Job &j) {
             j.reviewing = QStringLiteral("codex");
             // A fourth request for changes would fail the review by itself, as in the "gave up"
             // row below. A review in progress outranks it and makes the stage current.
             j.review = review(Review::Verdict::changesRequested, 4);
         },
         with({"review current Talvo is reviewing", mergedUpcoming}), 4},
        {"approved by Talvo, Mac check failed",
         [](Job &j) {
             j.review = review(Review::Verdict::approved);
             // The failed Mac check blocks the merge stage and leaves the approved review done.
             // The number 3 passed here comes back in the reason as "failed 3 times".
             j.macCheck = macCheck(QStringLiteral("c2"), MacCheck::State::failed, 3);
         },
         with(
             {"review done Approved by Talvo",
              "merged failed Mac check failed / It failed on a Mac. The Mac check failed 3 times. Take it from here."}),
         5},
        {"Talvo asked for changes", [](Job &j) { j.review = review(Review::Verdict::changesRequested, 1); },
         with({"review failed Changes requested / Talvo requested changes.", mergedUpcoming}), 4},
        {"Talvo gave up", [](Job &j) { j.review = review(Review::Verdict::changesRequested, 4); },
         with(
             {"review failed Changes requested / Talvo requested changes 4 times. Take it from here.", mergedUpcoming}),
         4},
        {"waiting for an account",
         [](Job &j) { j.reviewError = QStringLiteral("Waiting for an account with room (2 busy)"); },
         with({"review current Waiting for an account with room (2 busy)", mergedUpcoming}), 4},
        {"review error", [](Job &j) { j.reviewError = QStringLiteral("Rate limited"); },
         with({"review current Waiting for review · Rate limited", mergedUpcoming}), 4},
        {"waiting for review", [](Job &) {}, with({"review current Waiting for review", mergedUpcoming}), 4},
        {"no pull-request status yet", [](Job &j) { j.pullRequest.reset(); },
         with({"review current Waiting for GitHub status", mergedUpcoming}), 4},
        {"new commits after publishing",
         [](Job &j) { j.commits = 3; },
         {"prepare done Clone and worktree", "work done Round 1 of 1", "publish current Ready to publish",
          reviewUpcoming, mergedUpcoming},
         3},
        {"running again",
         [](Job &j) {
             // Running again sends Publish back to upcoming even though the job was published
             // before. The step is free text: "round 2" leaves the counter at "Round 1 of 1".
             j.status = Job::Status::running;
             j.step = QStringLiteral("round 2");
         },
         {"prepare done Clone and worktree", "work current Round 1 of 1 · round 2", publishUpcoming, reviewUpcoming,
          mergedUpcoming},
         2},
        {"dismissed, published", [](Job &j) { j.dismissed = at(13); },
         with({"review current Waiting for review", mergedUpcoming}), 4},
    };
    for (const Case &c : cases)
        check(publishedJob(), c);
}

// Follows the Xcode Cloud stage alone. A result counts only for the commit it belongs to, and one
// for another commit reads as Pending.
TEST(JobStages, XcodeCloudStage)
{
    using State = XcodeCloud::State;
    // "c2" stands for the last push of the published job, so rows that pass another head test a
    // result for a different commit.
    const auto cloud = [](Job &j, State state, const char *head = "c2") {
        j.xcodeCloud = xcodeCloud(QString::fromUtf8(head), state);
    };
    const struct
    {
        const char *name;
        Tweak tweak;
        std::string expected;
    } cases[] = {
        {"passed for the last push", [&](Job &j) { cloud(j, State::passed); }, "cloud done Passed"},
        {"pending", [&](Job &j) { cloud(j, State::pending); }, "cloud current Pending"},
        {"failed", [&](Job &j) { cloud(j, State::failed); }, "cloud failed Failed / Archive failed"},
        {"failed with a problem",
         [&](Job &j) {
             cloud(j, State::failed);
             // A problem text takes precedence over the "Archive failed" reason of the row above.
             j.xcodeCloud->problem = QStringLiteral("No access to the workflow");
         },
         "cloud failed Failed / No access to the workflow"},
        {"failed for an older commit", [&](Job &j) { cloud(j, State::failed, "c1"); }, "cloud current Pending"},
        {"the pull request's head decides",
         [&](Job &j) {
             cloud(j, State::passed, "c3");
             // The pull request's head outranks the last push: a result for "c3" counts once the
             // head says "c3".
             j.pullRequest->head = QStringLiteral("c3");
         },
         "cloud done Passed"},
        {"passed for the head, with an error",
         [&](Job &j) {
             cloud(j, State::passed, "c3");
             j.pullRequest->head = QStringLiteral("c3");
             // An error overrides even a matching pass, so the stage stays current and carries the
             // error as its reason.
             j.xcodeCloudError = QStringLiteral("Token expired");
         },
         "cloud current Pending / Token expired"},
        {"conflict while running again",
         [&](Job &j) {
             cloud(j, State::failed);
             // The conflict shows only while the job runs; the next row sets the same flag on a
             // done job and gets plain Pending.
             j.xcodeCloud->conflict = true;
             j.status = Job::Status::running;
         },
         "cloud failed Xcode Cloud: waiting for a rebase onto dev / Archive failed"},
        {"conflict on a done job",
         [&](Job &j) {
             cloud(j, State::pending);
             j.xcodeCloud->conflict = true;
         },
         "cloud current Pending"},
        {"nothing pushed",
         [&](Job &j) {
             cloud(j, State::passed);
             // Without an outgoing push, the pass recorded for "c2" matches nothing and is
             // ignored.
             j.outgoing.reset();
         },
         "cloud current Pending"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = publishedJob();
        c.tweak(job);
        const JobStages result = stages(job);
        // Six stages put Xcode Cloud at index 4, between Review and the merge. The assertion ends
        // the test before the index is used on a list of another length.
        ASSERT_EQ(result.count, 6);
        EXPECT_EQ(row(result.stages.at(4)), c.expected);
    }
}

} // namespace
} // namespace talvo
