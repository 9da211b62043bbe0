/*
 * Checks the rules that read a job and decide what to show or offer: titles, the last pushed
 * commit, publishing, questions, and whether the user has to act. Most tests are tables in which a
 * tweak edits a fresh job from the fixture, and several rules are then asked about that one job.
 * This shows how the rules relate, for example that a failed cloud build is either waiting for an
 * automatic fix or needs the user. The rules only read the job, so the order of the calls within a
 * row does not matter.
 */
#include "core/records/jobrules.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace talvo {
namespace {

using namespace test;
using Tweak = std::function<void(Job &)>;

// Joins whole pieces, so a character made of several code units is never split; zero times gives
// an empty text.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467"); // one character, 8 code units
const QString accented = QStringLiteral("e\u0301"); // one character, 2 code units
const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // one character, 4 code units
const QString ellipsis = QStringLiteral("\u2026");

TEST(JobRules, TitlesNameTheJob)
{
    // This is 57 + 1 + 1 + 1 = 60 characters but 57 + 8 + 2 + 4 = 71 code units. A limit counted
    // in code units would cut it, so the row that keeps it whole proves that characters are
    // counted.
    const QString line60 = repeated(QStringLiteral("a"), 57) + family + accented + flag;
    // One character over the limit. The cut keeps 59 characters, up to the accented letter, and
    // the ellipsis takes the place of the flag and the z, which brings the result back to 60.
    const QString line61 = line60 + QStringLiteral("z");
    // The name for a job without a title comes from its pull request or issue, else from the first
    // line of the request that is not empty. Line feeds alone end a line, so a carriage return
    // stays in the text. If there are nothing but line feeds, the request is returned as it is.
    const struct
    {
        const char *name;
        Tweak tweak;
        QString displayTitle;
        QString taskTitle;
    } cases[] = {
        {"title trimmed", [](Job &j) { j.title = QStringLiteral("  Tidy the uploader \n"); },
         QStringLiteral("Tidy the uploader"), QStringLiteral("Tidy the uploader")},
        {"blank title falls to the pull request",
         [](Job &j) {
             // A title of nothing but white space counts as no title, so the next source is used.
             j.title = QStringLiteral(" \t\n");
             j.pr = 12;
         },
         QStringLiteral("Fix web #12"), QStringLiteral("Fix web #12")},
        {"pull request wins over issue",
         [](Job &j) {
             // With both numbers set the pull request is named. The verb follows the kind of the
             // job, which is why this row reads Investigate where the others read Fix.
             j.pr = 12;
             j.issue = 7;
             j.kind = Plan::Kind::investigate;
         },
         QStringLiteral("Investigate web #12"), QStringLiteral("Investigate web #12")},
        {"issue alone", [](Job &j) { j.issue = 7; }, QStringLiteral("Fix web #7"), QStringLiteral("Fix web #7")},
        {"repository with a trailing slash",
         [](Job &j) {
             // The last part of the repository that is not empty gives the name, so a trailing
             // slash does not leave it blank.
             j.repo = QStringLiteral("acme/web/");
             j.pr = 3;
         },
         QStringLiteral("Fix web #3"), QStringLiteral("Fix web #3")},
        {"repository without owner",
         [](Job &j) {
             j.repo = QStringLiteral("web");
             j.pr = 3;
         },
         QStringLiteral("Fix web #3"), QStringLiteral("Fix web #3")},
        {"60 characters are kept whole", [&](Job &j) { j.request = line60 + QStringLiteral("\nmore"); }, line60,
         line60},
        {"61 characters are cut to 59 and an ellipsis", [&](Job &j) { j.request = line61; },
         repeated(QStringLiteral("a"), 57) + family + accented + ellipsis,
         repeated(QStringLiteral("a"), 57) + family + accented + ellipsis},
        {"61 emoji", [&](Job &j) { j.request = repeated(family, 61); }, repeated(family, 59) + ellipsis,
         repeated(family, 59) + ellipsis},
        {"60 accented letters", [&](Job &j) { j.request = repeated(accented, 60); }, repeated(accented, 60),
         repeated(accented, 60)},
        {"leading empty lines are skipped", [](Job &j) { j.request = QStringLiteral("\n\nSecond line\nThird"); },
         QStringLiteral("Second line"), QStringLiteral("Second line")},
        {"carriage return and line feed do not split", [](Job &j) { j.request = QStringLiteral("One\r\nTwo\nThree"); },
         QStringLiteral("One\r\nTwo"), QStringLiteral("One\r\nTwo")},
        {"empty request", [](Job &j) { j.request.clear(); }, QString(), QString()},
        {"only line feeds are kept whole", [](Job &j) { j.request = QStringLiteral("\n\n"); }, QStringLiteral("\n\n"),
         QStringLiteral("\n\n")},
        {"task names the card", [](Job &j) { j.task = QStringLiteral("\nPatch the retry loop\nthen test"); },
         QStringLiteral("Fix the upload retry"), QStringLiteral("Patch the retry loop")},
        {"a blank task still counts", [](Job &j) { j.task = QStringLiteral("   "); },
         QStringLiteral("Fix the upload retry"), QStringLiteral("   ")},
        {"a title wins over the task",
         [](Job &j) {
             j.title = QStringLiteral("Retry");
             // With a title set, the task is not used by either rule.
             j.task = QStringLiteral("Patch it");
         },
         QStringLiteral("Retry"), QStringLiteral("Retry")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Where a row leaves the request alone, the expected "Fix the upload retry" comes from
        // this fixture job.
        Job job = makeJob();
        c.tweak(job);
        // The two results differ only in the rows with a task and no title: displayTitle does not
        // look at the task, while taskTitle takes its first line that is not empty.
        EXPECT_EQ(displayTitle(job), c.displayTitle);
        EXPECT_EQ(taskTitle(job), c.taskTitle);
    }
}

TEST(JobRules, MoveTextSpeaksOfTheLastMove)
{
    Job job = makeJob();
    EXPECT_EQ(moveText(job), std::nullopt);
    // An empty list of moves is treated like a missing one, so there is no last entry to read.
    job.moves = QList<Job::Move>{};
    EXPECT_EQ(moveText(job), std::nullopt);
    // The later move is the one reported, and its reason, "limit", does not appear in the text.
    job.moves = QList<Job::Move>{{QStringLiteral("claude"), QStringLiteral("codex"), std::nullopt, at(9)},
                                 {QStringLiteral("codex"), QStringLiteral("cursor"), QStringLiteral("limit"), at(10)}};
    EXPECT_EQ(moveText(job), QStringLiteral("Moved from codex to cursor"));
}

TEST(JobRules, LastPushedCommitIsTheLatestPushOfTheJobsBranch)
{
    // An entry counts when its action is exactly push and its branch is the job's own. The raw
    // text "Push" with a capital is another action, and an entry without a branch does not match.
    // Skipped entries do not end the search, so an earlier push can still be the answer.
    const struct
    {
        const char *name;
        QList<Outgoing> outgoing;
        std::optional<QString> expected;
    } cases[] = {
        {"latest wins", {push(QStringLiteral("c1")), push(QStringLiteral("c2"))}, QStringLiteral("c2")},
        {"another branch is skipped",
         {push(QStringLiteral("c1")), push(QStringLiteral("c9"), QStringLiteral("main"))},
         QStringLiteral("c1")},
        {"a push without branch is skipped",
         {push(QStringLiteral("c1")), push(QStringLiteral("c9"), std::nullopt)},
         QStringLiteral("c1")},
        {"only pushes count",
         {push(QStringLiteral("c1")),
          Outgoing{{QStringLiteral("Push")},
                   QStringLiteral("acme/web"),
                   QStringLiteral("c8"),
                   QStringLiteral("talvo/upload"),
                   at(10)},
          Outgoing{{QStringLiteral("merge")},
                   QStringLiteral("acme/web"),
                   QStringLiteral("#12"),
                   QStringLiteral("talvo/upload"),
                   at(11)}},
         QStringLiteral("c1")},
        {"none matches", {push(QStringLiteral("c9"), QStringLiteral("main"))}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob();
        job.outgoing = c.outgoing;
        EXPECT_EQ(lastPushedCommit(job), c.expected);
    }
    // The rows above always set a list, if only an empty one; this covers a job that has none.
    EXPECT_EQ(lastPushedCommit(makeJob()), std::nullopt);
}

TEST(JobRules, PublishAndRepublishFollowThePushedCount)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    // Sets the address and the pushed count together, because the count has no effect without the
    // address. Passing std::nullopt leaves a published job whose count is unknown.
    const auto published = [](Job &j, std::optional<qint64> pushed) {
        j.published = QStringLiteral("https://github.com/acme/web/pull/12");
        j.pushed = pushed;
    };
    // Once a job is published, the unpublished commits are its commits less the pushed ones, so 3
    // with 1 pushed leaves 2; an unknown pushed count gives 0. Publishing also needs a done job
    // with a base that is not dismissed, is neither research nor review, and has a pull request
    // that is open or absent. After a merge or close the offer changes from publish to republish.
    const struct
    {
        const char *name;
        Tweak tweak;
        qint64 unpublished;
        bool ready;
        bool republish;
    } cases[] = {
        {"never published", [](Job &) {}, 3, true, false},
        {"published, all pushed", [&](Job &j) { published(j, 3); }, 0, false, false},
        {"published, one pushed", [&](Job &j) { published(j, 1); }, 2, true, false},
        {"published without a pushed count", [&](Job &j) { published(j, std::nullopt); }, 0, false, false},
        {"pushed count ignored until published", [](Job &j) { j.pushed = 3; }, 3, true, false},
        {"merged pull request",
         [&](Job &j) {
             published(j, 1);
             j.pullRequest = pullRequest(PullRequestStatus::State::merged);
         },
         2, false, true},
        {"closed pull request, dismissed, no base",
         [&](Job &j) {
             // Unlike publishing, republishing is offered without a base and for a dismissed job,
             // so this row sets both obstacles at once.
             published(j, 1);
             j.pullRequest = pullRequest(PullRequestStatus::State::closed);
             j.dismissed = at(13);
             j.base.reset();
         },
         2, false, true},
        {"open pull request", [](Job &j) { j.pullRequest = pullRequest(PullRequestStatus::State::open); }, 3, true,
         false},
        {"research", [](Job &j) { j.kind = Plan::Kind::research; }, 3, false, false},
        {"review", [](Job &j) { j.kind = Plan::Kind::review; }, 3, false, false},
        {"no base", [](Job &j) { j.base.reset(); }, 3, false, false},
        {"dismissed", [](Job &j) { j.dismissed = at(13); }, 3, false, false},
        {"reviews another job",
         [&](Job &j) {
             // The merged pull request and two unpublished commits would allow republishing, but a
             // job that reviews another is refused.
             j.reviewOf = QStringLiteral("j-0");
             published(j, 1);
             j.pullRequest = pullRequest(PullRequestStatus::State::merged);
         },
         2, false, false},
        {"still running", [](Job &j) { j.status = Job::Status::running; }, 3, false, false},
        {"no commits", [](Job &j) { j.commits.reset(); }, 0, false, false},
        {"huge counts saturate upwards",
         [&](Job &j) {
             // Subtracting -5 from the largest value would overflow, which is undefined for signed
             // integers in C++. The expected result stays at the largest value, and being above
             // zero it still counts as something to publish.
             j.commits = most;
             published(j, -5);
         },
         most, true, false},
        {"huge counts saturate downwards",
         [&](Job &j) {
             // Taking 1 from the smallest value would overflow the other way, so the result stays
             // there. It is negative, and so there is nothing to publish.
             j.commits = least;
             published(j, 1);
         },
         least, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob();
        // The base and the commits are set before the tweak, so that a row can take either away
        // again.
        job.base = QStringLiteral("dev");
        job.commits = 3;
        c.tweak(job);
        EXPECT_EQ(unpublishedCommits(job), c.unpublished);
        EXPECT_EQ(readyToPublish(job), c.ready);
        EXPECT_EQ(readyToRepublish(job), c.republish);
    }
}

TEST(JobRules, AskingNeedsAnOpenJob)
{
    // A done job may still ask, but a stopped or dismissed one may not, even with the question
    // set.
    const struct
    {
        const char *name;
        Job::Status status;
        bool dismissed;
        bool asking;
    } cases[] = {
        {"running", Job::Status::running, false, true},
        {"done", Job::Status::done, false, true},
        {"stopped", Job::Status::stopped, false, false},
        {"dismissed", Job::Status::running, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        if (c.dismissed)
            job.dismissed = at(13);
        // Without a question or permission nothing is being asked, whatever the status, so the
        // later results come from the fields set below.
        EXPECT_FALSE(isAsking(job));
        EXPECT_FALSE(isAskingPermission(job));
        job.question = Plan::Question{QStringLiteral("Which?"), {QStringLiteral("a")}, {}, {}, {}};
        EXPECT_EQ(isAsking(job), c.asking);
        // The permission follows the same condition as the question, so both are compared with one
        // expected value.
        job.permission = Permission{
            QStringLiteral("p"), QStringLiteral("Bash"), QStringLiteral("Run"), QStringLiteral("ls"), {}, {}, {}};
        EXPECT_EQ(isAskingPermission(job), c.asking);
    }
    // Waiting takes both a queued status and a waiting record. The record alone is not enough, as
    // the last check shows by changing just the status.
    Job waiting = makeJob(Job::Status::queued);
    EXPECT_FALSE(isWaiting(waiting));
    waiting.waiting = Job::Waiting{Job::Waiting::Kind::cap, QStringLiteral("waiting for a slot"), {}, {}};
    EXPECT_TRUE(isWaiting(waiting));
    waiting.status = Job::Status::running;
    EXPECT_FALSE(isWaiting(waiting));
}

// A review that asks for changes. Leaving repeated out is not the same as passing false: in round
// 2 the first needs the user and the second does not.
Review changes(qint64 round, std::optional<bool> repeated = {}, std::optional<qint64> policy = {})
{
    Review r = review(Review::Verdict::changesRequested, round);
    r.repeated = repeated;
    r.policyVersion = policy;
    return r;
}

TEST(JobRules, NeedsYouOnlyForWhatTheUserMustDo)
{
    // Approves the job and adds a Mac check for "c2", the last commit pushed by publishedJob, so
    // the check applies to the current code.
    const auto approvedWithCheck = [](Job &j, MacCheck::State state) {
        j.review = review(Review::Verdict::approved);
        j.macCheck = macCheck(QStringLiteral("c2"), state);
    };
    // Each row starts from a published job with nothing left to do. Without a policy version, a
    // request for changes needs the user when repeated is true, when it is unset in round 2, or in
    // round 4 whatever it says. With policy version 2, round 3 does not need the user even when
    // repeated, but round 4 does. In every row where reviewNeedsYou is true, needsYou is true as
    // well.
    const struct
    {
        const char *name;
        Tweak tweak;
        bool reviewNeedsYou;
        bool needsYou;
    } cases[] = {
        {"published and quiet", [](Job &) {}, false, false},
        {"failed", [](Job &j) { j.status = Job::Status::failed; }, false, true},
        {"failed but dismissed",
         [](Job &j) {
             j.status = Job::Status::failed;
             j.dismissed = at(13);
         },
         false, false},
        {"interrupted", [](Job &j) { j.status = Job::Status::interrupted; }, false, true},
        {"stopped", [](Job &j) { j.status = Job::Status::stopped; }, false, false},
        {"a question alone",
         [](Job &j) {
             // The job is done and asks something, which isAsking reports; needsYou does not count
             // it.
             j.question = Plan::Question{QStringLiteral("Which?"), {}, {}, {}, {}};
         },
         false, false},
        {"new commits to publish", [](Job &j) { j.commits = 3; }, false, true},
        {"new commits after the merge",
         [](Job &j) {
             // The fixture has pushed 2, so a third commit is left over after the merge and the
             // job can be republished.
             j.commits = 3;
             j.pullRequest = pullRequest(PullRequestStatus::State::merged);
         },
         false, true},
        {"review round 2, nothing repeated", [](Job &j) { j.review = changes(2); }, true, true},
        {"review round 2, repeated false", [](Job &j) { j.review = changes(2, false); }, false, false},
        {"review round 1, repeated true", [](Job &j) { j.review = changes(1, true); }, true, true},
        {"review round 4, repeated false", [](Job &j) { j.review = changes(4, false); }, true, true},
        {"policy 2, round 3", [](Job &j) { j.review = changes(3, true, 2); }, false, false},
        {"policy 2, round 4", [](Job &j) { j.review = changes(4, false, 2); }, true, true},
        {"given-up review on a closed pull request",
         [](Job &j) {
             j.review = changes(4);
             // Round 4 alone would need the user, but not once the pull request is closed.
             j.pullRequest = pullRequest(PullRequestStatus::State::closed);
         },
         false, false},
        {"given-up review, not published",
         [](Job &j) {
             j.review = changes(4);
             j.published.reset();
             // Without an address the two commits would count as ready to publish, and that alone
             // would make needsYou true. Clearing them leaves the review as the only thing tested.
             j.commits.reset();
         },
         false, false},
        {"Mac check error", [&](Job &j) { approvedWithCheck(j, MacCheck::State::error); }, false, true},
        {"Mac check passed", [&](Job &j) { approvedWithCheck(j, MacCheck::State::passed); }, false, false},
        {"Mac check passed, merge failed",
         [&](Job &j) {
             approvedWithCheck(j, MacCheck::State::passed);
             // The same approved and checked job is quiet in the row above, so the merge error
             // makes the difference.
             j.mergeError = QStringLiteral("Conflict");
         },
         false, true},
        {"Xcode Cloud failed for the last push",
         [](Job &j) {
             j.xcodeCloud = xcodeCloud(QStringLiteral("c2"), XcodeCloud::State::failed);
             // One fix round has been used. With zero rounds an automatic fix would still be
             // pending and the user would not be needed yet.
             j.xcodeCloud->rounds = 1;
         },
         false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = publishedJob();
        c.tweak(job);
        EXPECT_EQ(reviewNeedsYou(job), c.reviewNeedsYou);
        EXPECT_EQ(needsYou(job), c.needsYou);
    }
}

TEST(JobRules, XcodeCloudMatrix)
{
    using State = XcodeCloud::State;
    // Records a build for "c2", the last pushed commit, with one fix round used unless a row says
    // otherwise.
    const auto cloud = [](Job &j, State state, qint64 rounds = 1) {
        j.xcodeCloud = xcodeCloud(QStringLiteral("c2"), state);
        j.xcodeCloud->rounds = rounds;
    };
    // Waiting ends only with a build that passed for the last push and no error, or when there is
    // neither a record nor an error. A failed build therefore still waits. fixPending and needsYou
    // are never both true: a failure goes to the automatic fix while that is possible and to the
    // user after that, and in some rows to neither.
    const struct
    {
        const char *name;
        Tweak tweak;
        bool waits;
        bool fixPending;
        bool needsYou;
    } cases[] = {
        {"no record, no error", [](Job &) {}, false, false, false},
        {"an error alone", [](Job &j) { j.xcodeCloudError = QStringLiteral("No token"); }, true, false, false},
        {"pending", [&](Job &j) { cloud(j, State::pending); }, true, false, false},
        {"passed", [&](Job &j) { cloud(j, State::passed); }, false, false, false},
        {"passed with an error",
         [&](Job &j) {
             cloud(j, State::passed);
             // The build passed, but an error beside it keeps the job waiting.
             j.xcodeCloudError = QStringLiteral("No token");
         },
         true, false, false},
        {"passed for an older commit",
         [&](Job &j) {
             cloud(j, State::passed);
             // The result belongs to "c1" while the last push is "c2", so it says nothing about
             // the current code. In the next row an outdated failure likewise starts no fix and
             // does not call the user.
             j.xcodeCloud->head = QStringLiteral("c1");
         },
         true, false, false},
        {"failed for an older commit",
         [&](Job &j) {
             cloud(j, State::failed);
             j.xcodeCloud->head = QStringLiteral("c1");
         },
         true, false, false},
        {"nothing pushed",
         [&](Job &j) {
             cloud(j, State::passed);
             // Without outgoing entries there is no last pushed commit to match the build's head,
             // so even a pass does not end the waiting.
             j.outgoing.reset();
         },
         true, false, false},
        {"failed after a fix round", [&](Job &j) { cloud(j, State::failed, 1); }, true, false, true},
        {"failed before any fix round", [&](Job &j) { cloud(j, State::failed, 0); }, true, true, false},
        {"failed before any fix round, handed off",
         [&](Job &j) {
             cloud(j, State::failed, 0);
             // With zero rounds used a fix would be pending; handing the failure off moves it to
             // the user.
             j.xcodeCloud->handedOff = true;
         },
         true, false, true},
        {"conflict after three rounds",
         [&](Job &j) {
             cloud(j, State::failed, 3);
             // A conflict is still left to the automatic fix after three rounds, whereas an
             // ordinary failure goes to the user after one.
             j.xcodeCloud->conflict = true;
         },
         true, true, false},
        {"conflict with a problem",
         [&](Job &j) {
             cloud(j, State::failed, 3);
             j.xcodeCloud->conflict = true;
             // A recorded problem stops the automatic fix for the conflict, so the user is needed.
             j.xcodeCloud->problem = QStringLiteral("No access");
         },
         true, false, true},
        {"conflict, handed off",
         [&](Job &j) {
             cloud(j, State::failed, 3);
             j.xcodeCloud->conflict = true;
             // Being handed off outweighs a conflict, just as it outweighs the unused rounds
             // above.
             j.xcodeCloud->handedOff = true;
         },
         true, false, true},
        {"failed job before any fix round",
         [&](Job &j) {
             cloud(j, State::failed, 0);
             // A fix round is not pending on a job that failed itself, even though none has been
             // used, so the failure goes to the user.
             j.status = Job::Status::failed;
         },
         true, false, true},
        {"running job",
         [&](Job &j) {
             cloud(j, State::failed, 1);
             // While the job runs, neither a fix nor the user is called for, although the used
             // round would need the user on a done job.
             j.status = Job::Status::running;
         },
         true, false, false},
        {"done job with an open question before any fix round",
         [&](Job &j) {
             cloud(j, State::failed, 0);
             // An open question blocks the automatic fix of an otherwise done job, which leaves
             // the failure to the user.
             j.question = Plan::Question{QStringLiteral("Which?"), {}, {}, {}, {}};
         },
         true, false, true},
        {"merged pull request",
         [&](Job &j) {
             cloud(j, State::failed, 1);
             // After the merge the failed build asks nothing of anyone, yet waitsForXcodeCloud
             // stays true because it looks at the build and not at the pull request.
             j.pullRequest = pullRequest(PullRequestStatus::State::merged);
         },
         true, false, false},
        {"dismissed",
         [&](Job &j) {
             cloud(j, State::failed, 1);
             // Dismissing the job silences the failure in the same way and leaves the waiting
             // result as it was.
             j.dismissed = at(13);
         },
         true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting job has pushed "c2" and has an open pull request, which the rows about an
        // older commit, a missing push and a merge depend on.
        Job job = publishedJob();
        c.tweak(job);
        EXPECT_EQ(waitsForXcodeCloud(job), c.waits);
        EXPECT_EQ(xcodeCloudFixPending(job), c.fixPending);
        EXPECT_EQ(xcodeCloudNeedsYou(job), c.needsYou);
    }
}

TEST(JobRules, FooterListsWhatWentOut)
{
    Job job = makeJob();
    EXPECT_EQ(outgoingFooter(job), std::nullopt);
    // An empty list gives no footer at all, not a heading with nothing below it.
    job.outgoing = QList<Outgoing>{};
    EXPECT_EQ(outgoingFooter(job), std::nullopt);
    // The commit is longer than seven characters to show that it is shortened: "0123456789abcdef"
    // becomes "0123456".
    job.outgoing = QList<Outgoing>{
        push(QStringLiteral("0123456789abcdef")),
        Outgoing{{QStringLiteral("pullRequest")}, QStringLiteral("acme/web"), QStringLiteral("#12"), {}, at(11)},
    };
    // The lines follow the order of the entries, and no line feed comes after the last one. A push
    // names its branch and repository, while a pull request is given by its number alone.
    EXPECT_EQ(outgoingFooter(job),
              QStringLiteral("Sent by Talvo:\n"
                             "- Pushed 0123456 to talvo/upload in acme/web\n"
                             "- Opened pull request #12"));
}

} // namespace
} // namespace talvo
