/*
 * Checks the short texts and badges that describe a job: its status line, badge, interrupted
 * title, retry text and label, review text, and whether it is settled. Most tests share one
 * pattern: a table row names a situation, a fixture job is built with the row's status, the tweak
 * alters it, and one or two functions are compared with the expected words. Several rows set two
 * competing conditions at once, so they pin down which one wins and not just that each is
 * recognised.
 */
#include "core/records/jobstatustext.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvo {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in talvo beside JobBadge.
// Inside the unnamed namespace below it would not be found, and a failed badge comparison would
// lose its readable label. The tone prints as its number.
void PrintTo(const JobBadge &badge, std::ostream *out)
{
    *out << '"' << badge.label.toStdString() << "\" tone " << int(badge.tone);
}

namespace {

using namespace test;
using Tweak = std::function<void(Job &)>;

// Fills in just the kind and the text. The kind is the same for every caller, so the rows differ
// by the text alone.
Job::Waiting waitingFor(const QString &text) { return Job::Waiting{Job::Waiting::Kind::job, text, {}, {}}; }

TEST(JobStatusText, StatusLine)
{
    using Status = Job::Status;
    // Expected lines show the order of sources: queued takes the waiting text before the step,
    // failed takes the summary before the reason, and interrupted does the reverse. A bare status
    // text such as "Done" is the last resort.
    const struct
    {
        const char *name;
        Status status;
        Tweak tweak;
        QString expected;
    } cases[] = {
        {"queued, waiting", Status::queued, [](Job &j) { j.waiting = waitingFor(QStringLiteral("waiting for j-2")); },
         QStringLiteral("Waiting for j-2")},
        {"queued, waiting on a composed letter", Status::queued,
         [](Job &j) { j.waiting = waitingFor(QStringLiteral("e\u0301tape two")); }, QStringLiteral("E\u0301tape two")},
        {"queued", Status::queued, [](Job &j) { j.step = QStringLiteral("waiting for an agent"); },
         QStringLiteral("waiting for an agent")},
        {"running ignores waiting", Status::running,
         [](Job &j) {
             j.step = QStringLiteral("Running tests");
             // Only the step shows once the job runs; the waiting text is left over and must not
             // surface.
             j.waiting = waitingFor(QStringLiteral("files"));
         },
         QStringLiteral("Running tests")},
        {"done, first non-empty line", Status::done,
         [](Job &j) { j.summary = QStringLiteral("\n\nFixed the retry\nDetails"); }, QStringLiteral("Fixed the retry")},
        {"done, empty summary", Status::done, [](Job &) {}, QStringLiteral("Done")},
        {"done, only line feeds", Status::done, [](Job &j) { j.summary = QStringLiteral("\n\n"); },
         QStringLiteral("Done")},
        {"failed", Status::failed, [](Job &) {}, QStringLiteral("Failed")},
        {"failed with a summary", Status::failed, [](Job &j) { j.summary = QStringLiteral("Build broke\nlog"); },
         QStringLiteral("Build broke")},
        {"failed with a reason only", Status::failed,
         [](Job &j) { j.reason = QStringLiteral("\nThe agent's process exited with code 137\nlog"); },
         QStringLiteral("The agent's process exited with code 137")},
        {"failed, the summary before the reason", Status::failed,
         [](Job &j) {
             j.summary = QStringLiteral("Build broke");
             // Both are set, so this row fails if the order of the two is swapped.
             j.reason = QStringLiteral("Exited");
         },
         QStringLiteral("Build broke")},
        {"stopped", Status::stopped, [](Job &) {}, QStringLiteral("Stopped")},
        {"stopped with a reason", Status::stopped, [](Job &j) { j.reason = QStringLiteral("Stopped by Ana"); },
         QStringLiteral("Stopped by Ana")},
        {"interrupted, reason first", Status::interrupted,
         [](Job &j) {
             j.reason = QStringLiteral("Usage limit reached");
             // The reverse of the failed row: an interrupted job puts its reason first, and the
             // summary serves only when there is none.
             j.summary = QStringLiteral("Half done");
         },
         QStringLiteral("Usage limit reached")},
        {"interrupted, summary", Status::interrupted, [](Job &j) { j.summary = QStringLiteral("Half done\nmore"); },
         QStringLiteral("Half done")},
        {"interrupted, nothing", Status::interrupted, [](Job &) {}, QStringLiteral("Needs you")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        c.tweak(job);
        EXPECT_EQ(statusLine(job), c.expected);
    }
}

// The order of the badge rules is the point here. Rows combine conditions that would each give a
// badge on their own, so moving a rule up or down breaks at least one of them.
TEST(JobStatusText, BadgeRulesInOrder)
{
    using Status = Job::Status;
    using Tone = JobBadgeTone;
    using PR = PullRequestStatus;
    // Shared by rows with different statuses: the same question gives "Needs input" on a failed
    // job and is ignored on a stopped one.
    const auto asks = [](Job &j) { j.question = Plan::Question{QStringLiteral("Which?"), {}, {}, {}, {}}; };
    const auto asksPermission = [](Job &j) {
        j.permission = Permission{
            QStringLiteral("p"), QStringLiteral("Bash"), QStringLiteral("Run"), QStringLiteral("ls"), {}, {}, {}};
    };
    const struct
    {
        const char *name;
        Status status;
        Tweak tweak;
        JobBadge expected;
    } cases[] = {
        {"dismissed beats everything",
         Status::failed,
         [&](Job &j) {
             // Three candidates compete: the failure, the permission request and the dismissal,
             // which wins.
             j.dismissed = at(13);
             asksPermission(j);
         },
         {QStringLiteral("Dismissed"), Tone::quiet}},
        {"permission beats question",
         Status::running,
         [&](Job &j) {
             asks(j);
             asksPermission(j);
         },
         {QStringLiteral("Awaiting approval"), Tone::attention}},
        {"question beats failure", Status::failed, asks, {QStringLiteral("Needs input"), Tone::attention}},
        {"a stopped job asks nothing", Status::stopped, asks, {QStringLiteral("Stopped"), Tone::quiet}},
        {"running, waiting for an OK",
         Status::running,
         [](Job &j) { j.step = QStringLiteral("Waiting for your OK"); },
         {QStringLiteral("Awaiting approval"), Tone::attention}},
        {"failed, waiting for an OK",
         Status::failed,
         [](Job &j) { j.step = QStringLiteral("Waiting for your OK"); },
         {QStringLiteral("Failed"), Tone::bad}},
        {"interrupted", Status::interrupted, [](Job &) {}, {QStringLiteral("Needs you"), Tone::attention}},
        {"queued, waiting",
         Status::queued,
         [](Job &j) { j.waiting = waitingFor(QStringLiteral("files")); },
         {QStringLiteral("Waiting"), Tone::quiet}},
        {"queued", Status::queued, [](Job &) {}, {QStringLiteral("Starting"), Tone::active}},
        {"running", Status::running, [](Job &) {}, {QStringLiteral("Working"), Tone::active}},
        {"ready to publish",
         Status::done,
         [](Job &j) {
             // The same pair that makes Publish current in the stage list; without it a done job
             // reads "Ready".
             j.base = QStringLiteral("dev");
             j.commits = 1;
         },
         {QStringLiteral("Ready to publish"), Tone::attention}},
        {"review gave up",
         Status::done,
         [](Job &j) {
             j.published = QStringLiteral("https://github.com/acme/web/pull/12");
             // The published link alone would give "In review". A request for changes in round 4
             // turns that into "Needs input".
             j.review = review(Review::Verdict::changesRequested, 4);
         },
         {QStringLiteral("Needs input"), Tone::attention}},
        {"Mac check couldn't run",
         Status::done,
         [](Job &j) {
             // Replaces the whole job, including the status the loop gave it. Any other change in
             // the row therefore has to come after this line.
             j = publishedJob();
             j.review = review(Review::Verdict::approved);
             j.macCheck = macCheck(QStringLiteral("c2"), MacCheck::State::error);
         },
         {QStringLiteral("Needs input"), Tone::attention}},
        {"Xcode Cloud failed",
         Status::done,
         [](Job &j) {
             j = publishedJob();
             j.xcodeCloud = xcodeCloud(QStringLiteral("c2"), XcodeCloud::State::failed);
             j.xcodeCloud->rounds = 1;
         },
         {QStringLiteral("Needs input"), Tone::attention}},
        {"merged, even with changes requested",
         Status::done,
         [](Job &j) { j.pullRequest = pullRequest(PR::State::merged, PR::Review::changesRequested); },
         {QStringLiteral("Merged"), Tone::good}},
        {"closed",
         Status::done,
         [](Job &j) { j.pullRequest = pullRequest(PR::State::closed); },
         {QStringLiteral("PR closed"), Tone::quiet}},
        {"changes requested on GitHub",
         Status::done,
         [](Job &j) { j.pullRequest = pullRequest(PR::State::open, PR::Review::changesRequested); },
         {QStringLiteral("Needs input"), Tone::attention}},
        {"published",
         Status::done,
         [](Job &j) { j.published = QStringLiteral("https://github.com/acme/web/pull/12"); },
         {QStringLiteral("In review"), Tone::active}},
        {"a known pull request",
         Status::done,
         [](Job &j) { j.pullRequest = pullRequest(PR::State::open, PR::Review::waiting); },
         {QStringLiteral("In review"), Tone::active}},
        {"done", Status::done, [](Job &) {}, {QStringLiteral("Ready"), Tone::good}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        c.tweak(job);
        // Compares label and tone together; on a mismatch the PrintTo() above writes both.
        EXPECT_EQ(statusBadge(job), c.expected);
    }
}

// Phrases are matched regardless of case, with a space, a hyphen or nothing between the words.
// They must start at a word boundary: "moderate limits" contains "rate limit" but doesn't count.
// "limit reached" must also end at one, so "limit reachedness" fails, while "Rate limiting" is
// still accepted.
TEST(JobStatusText, InterruptedTitleSpotsUsageLimits)
{
    const struct
    {
        std::optional<QString> reason;
        const char *expected;
    } cases[] = {
        {QStringLiteral("You've hit your limit for today"), "Out of usage"},
        {QStringLiteral("USAGE LIMIT"), "Out of usage"},
        {QStringLiteral("Claude usage-limit, resets at 5"), "Out of usage"},
        {QStringLiteral("ratelimit from the API"), "Out of usage"},
        {QStringLiteral("Rate limiting in effect"), "Out of usage"},
        {QStringLiteral("Token limit reached."), "Out of usage"},
        {QStringLiteral("limit Exceeded"), "Out of usage"},
        {QStringLiteral("moderate limits"), "Needs you"},
        {QStringLiteral("limit reachedness"), "Needs you"},
        {QStringLiteral("\u00e9usage limit"), "Needs you"}, // a letter outside ASCII joins the word
        {QStringLiteral("The agent crashed"), "Needs you"},
        {std::nullopt, "Needs you"},
    };
    for (const auto &c : cases) {
        // An absent reason has no text to trace, so a placeholder names that row.
        SCOPED_TRACE(c.reason.value_or(QStringLiteral("(none)")).toStdString());
        Job job = makeJob(Job::Status::interrupted);
        job.reason = c.reason;
        EXPECT_EQ(interruptedTitle(job), QString::fromUtf8(c.expected));
    }
}

TEST(JobStatusText, RetryTextNeedsANextStepAndATime)
{
    // A fixed locale keeps the expected "14:05" independent of the machine that runs the test.
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const struct
    {
        const char *name;
        Job::Status status;
        Tweak tweak;
        std::optional<QString> nextStep;
        std::optional<QString> retry;
    } cases[] = {
        {"interrupted", Job::Status::interrupted, [](Job &) {}, QStringLiteral("Try again"),
         QStringLiteral("At 14:05, or now with \u201cTry again\u201d.")},
        {"without a time", Job::Status::interrupted, [](Job &j) { j.resumesAt.reset(); }, QStringLiteral("Try again"),
         std::nullopt},
        {"without a next step", Job::Status::interrupted, [](Job &j) { j.nextStep.reset(); }, std::nullopt,
         std::nullopt},
        {"dismissed", Job::Status::interrupted, [](Job &j) { j.dismissed = at(13); }, std::nullopt, std::nullopt},
        {"failed", Job::Status::failed, [](Job &) {}, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        // Next step and time are set before the tweak, which lets a row take one of them away. The
        // failed row keeps both and still expects nothing, so the status decides there.
        job.nextStep = QStringLiteral("Try again");
        job.resumesAt = at(14, 5);
        c.tweak(job);
        EXPECT_EQ(interruptedNextStep(job), c.nextStep);
        EXPECT_EQ(retryText(job, british), c.retry);
    }
    // The sentence stays English in any locale; only the time follows it, as 14:05 in German and
    // 2:05 with PM in American English.
    Job job = makeJob(Job::Status::interrupted);
    job.nextStep = QStringLiteral("Try again");
    job.resumesAt = at(14, 5);
    EXPECT_EQ(retryText(job, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("At 14:05, or now with \u201cTry again\u201d."));
    const QString american = *retryText(job, QLocale(QLocale::English, QLocale::UnitedStates));
    // The American text is checked in pieces because the space before PM may be an ordinary or a
    // narrow no-break one, depending on the locale data Qt uses.
    EXPECT_TRUE(american.startsWith(QStringLiteral("At 2:05"))) << american.toStdString();
    EXPECT_TRUE(american.contains(QStringLiteral("PM"))) << american.toStdString();
    // The C locale's short time carries seconds; the line never does.
    job.resumesAt = at(14, 5).addSecs(50);
    // The seconds are cut off, not rounded: 14:05:50 still reads 14:05, where rounding would give
    // 14:06.
    EXPECT_EQ(retryText(job, QLocale::c()), QStringLiteral("At 14:05, or now with \u201cTry again\u201d."));
}

// A next step that is a sentence of advice is shown as it stands, never put into the line
// nor on the button.
TEST(JobStatusText, ANextStepThatIsASentenceKeepsItsOwnWords)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    // The closing full stop marks this as a sentence. The row ending in a question mark is treated
    // alike, while "Resume" goes into the quoted line and onto the button.
    const QString advice = QStringLiteral("It carries on when the limit resets, or move it to another account.");
    const struct
    {
        const char *name;
        QString nextStep;
        // Says whether the job gets a reset time. Advice is shown even without one, unlike a
        // button's words, which then give no line at all.
        bool resets;
        QString label;
        std::optional<QString> retry;
    } cases[] = {
        {"advice with a reset", advice, true, QStringLiteral("Try again"),
         advice + QStringLiteral(" Usage resets at 14:05.")},
        {"advice without one", advice, false, QStringLiteral("Try again"), advice},
        {"advice that asks", QStringLiteral("Move it to another account?"), false, QStringLiteral("Try again"),
         QStringLiteral("Move it to another account?")},
        {"a button's words", QStringLiteral(" Resume "), true, QStringLiteral("Resume"),
         QStringLiteral("At 14:05, or now with \u201cResume\u201d.")},
        {"no words", QString(), true, QStringLiteral("Try again"),
         QStringLiteral("At 14:05, or now with \u201cTry again\u201d.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(Job::Status::interrupted);
        // The spaces around " Resume " are trimmed for both label and line, and an empty step
        // falls back to "Try again".
        job.nextStep = c.nextStep;
        if (c.resets)
            job.resumesAt = at(14, 5);
        EXPECT_EQ(retryLabel(job), c.label);
        EXPECT_EQ(retryText(job, british), c.retry);
    }
    Job failed = makeJob(Job::Status::failed);
    failed.nextStep = advice;
    // A next step isn't enough for a label: a failed job has none, whatever its text.
    EXPECT_EQ(retryLabel(failed), std::nullopt);
}

// The review number appears from the second round on: round 1 reads "Talvo approved", round 3 adds
// "(review 3)".
TEST(JobStatusText, ReviewText)
{
    const struct
    {
        const char *name;
        Tweak tweak;
        std::optional<QString> expected;
    } cases[] = {
        {"none", [](Job &) {}, std::nullopt},
        {"reviewing", [](Job &j) { j.reviewing = QStringLiteral("codex"); }, QStringLiteral("Talvo is reviewing")},
        {"approved in round 1",
         [](Job &j) {
             j.review = review(Review::Verdict::approved, 1);
             // An approval outranks a review still marked as in progress, so "Talvo is reviewing"
             // must not appear here.
             j.reviewing = QStringLiteral("codex");
         },
         QStringLiteral("Talvo approved")},
        {"approved in round 3", [](Job &j) { j.review = review(Review::Verdict::approved, 3); },
         QStringLiteral("Talvo approved (review 3)")},
        {"changes in round 2", [](Job &j) { j.review = review(Review::Verdict::changesRequested, 2); },
         QStringLiteral("Talvo requested changes (review 2)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob();
        c.tweak(job);
        EXPECT_EQ(reviewText(job), c.expected);
    }
}

// A job is settled when nothing more is expected of it or the user. A failure holds it open until
// it is dismissed, and a done job is still open while it waits or has commits to publish.
TEST(JobStatusText, Settled)
{
    using Status = Job::Status;
    const struct
    {
        const char *name;
        Status status;
        Tweak tweak;
        bool settled;
    } cases[] = {
        {"done", Status::done, [](Job &) {}, true},
        {"stopped", Status::stopped, [](Job &) {}, true},
        {"running", Status::running, [](Job &) {}, false},
        {"queued", Status::queued, [](Job &) {}, false},
        {"failed needs the user", Status::failed, [](Job &) {}, false},
        {"failed but dismissed", Status::failed, [](Job &j) { j.dismissed = at(13); }, true},
        {"done with a waiting reason", Status::done, [](Job &j) { j.waiting = waitingFor(QStringLiteral("x")); },
         false},
        {"ready to publish", Status::done,
         [](Job &j) {
             j.base = QStringLiteral("dev");
             j.commits = 1;
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = makeJob(c.status);
        c.tweak(job);
        // The second argument is the list of jobs to judge against; here it holds the job alone,
        // so no other job can influence the result.
        EXPECT_EQ(isSettled(job, {job}), c.settled);
    }
}

} // namespace
} // namespace talvo
