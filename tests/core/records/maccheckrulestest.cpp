/*
 * Checks, with tables of cases, the rules that turn a job's Mac check into words for the user and
 * into a decision on whether the user must act. Two tests hand a bare check to the wording
 * functions. The other two build a fresh job for each case, let the case's tweak change it, and
 * pass it to the rules. The status line builds on that wording: a failed check's reason is the
 * failure summary, followed at round 3 by the hand-off sentence.
 */
#include "core/records/maccheckrules.h"

#include "jobfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace talvo {

// GoogleTest finds this through argument-dependent lookup, so it has to sit in talvo itself:
// inside the unnamed namespace the macros would miss it and fall back to a generic printout. A
// missing reason prints without quotes, which tells it apart from an empty one.
void PrintTo(const MacCheckStatusLine &line, std::ostream *out)
{
    *out << rawValue(line.state).data() << " \"" << line.detail.toStdString() << "\" "
         << (line.reason ? '"' + line.reason->toStdString() + '"' : std::string("no reason"));
}

namespace {

using namespace test;
using Tweak = std::function<void(Job &)>;

// The default leaves buildErrors unset, which is not the same value as a list with no entries. The
// hand-off test passes an empty list on purpose to show that it counts as no build errors.
MacCheck::Step step(const char *name, bool passed, std::optional<QList<QString>> buildErrors = {})
{
    MacCheck::Step s;
    s.name = QString::fromUtf8(name);
    s.passed = passed;
    s.buildErrors = buildErrors;
    return s;
}

// Failed tests are named before steps are considered, and at most three names are listed. With A
// to E failing on studio the text names A, B, C and then 5 - 3 = 2 more, and the failed Build step
// goes unmentioned. With neither a failed test nor a failed step the summary falls back to the
// plain sentence that it failed.
TEST(MacCheckRules, FailureSummaryNamesTestsOrSteps)
{
    const struct
    {
        // Unset makes the sentence say "a Mac" in place of a name.
        std::optional<QString> mac;
        // An empty list is treated like an unset one, so the summary moves on to the steps.
        std::optional<QList<QString>> failures;
        // Only steps that did not pass are named: Build, Lint and Test with Lint passed gives
        // "Build, Test".
        std::optional<QList<MacCheck::Step>> steps;
        QString expected;
    } cases[] = {
        {{}, QList<QString>{QStringLiteral("A")}, {}, QStringLiteral("1 test failed on a Mac: A")},
        {{},
         QList<QString>{QStringLiteral("A"), QStringLiteral("B")},
         {},
         QStringLiteral("2 tests failed on a Mac: A, B")},
        {QStringLiteral("studio"),
         QList<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
         {},
         QStringLiteral("3 tests failed on studio: A, B, C")},
        {{},
         QList<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
         {},
         QStringLiteral("4 tests failed on a Mac: A, B, C and 1 more")},
        {QStringLiteral("studio"),
         QList<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E")},
         QList<MacCheck::Step>{step("Build", false)}, QStringLiteral("5 tests failed on studio: A, B, C and 2 more")},
        {QStringLiteral("studio"), QList<QString>{}, QList<MacCheck::Step>{step("Build", true)},
         QStringLiteral("It failed on studio.")},
        {{},
         {},
         QList<MacCheck::Step>{step("Build", false), step("Lint", true), step("Test", false)},
         QStringLiteral("Build, Test failed on a Mac.")},
    };
    for (const auto &c : cases) {
        // The cases have no names, so the expected sentence identifies the one that fails.
        SCOPED_TRACE(c.expected.toStdString());
        MacCheck check = macCheck(QStringLiteral("c2"), MacCheck::State::failed);
        check.mac = c.mac;
        check.failures = c.failures;
        check.steps = c.steps;
        EXPECT_EQ(failureSummary(check), c.expected);
    }
}

// The lead is cut off and the first letter of what remains is raised, so "xcode is missing"
// becomes "Xcode is missing". The accented case needs Unicode upper-casing, which an ASCII-only
// change would leave as it was. A text without the lead comes back unchanged.
TEST(MacCheckRules, ProblemSentenceDropsTheRepeatedLead)
{
    const struct
    {
        std::optional<QString> problem;
        // A problem made of the lead alone gives a present but empty string, while an unset
        // problem gives no value. QString() equals any empty string, so null against empty is not
        // tested here.
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("Mac check couldn't run: xcode is missing"), QStringLiteral("Xcode is missing")},
        {QStringLiteral("Mac check couldn't run: \u00e9t\u00e9"), QStringLiteral("\u00c9t\u00e9")},
        {QStringLiteral("Mac check couldn't run: "), QString()},
        {QStringLiteral("No simulator runtime"), QStringLiteral("No simulator runtime")},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        MacCheck check = macCheck(QStringLiteral("c2"), MacCheck::State::error);
        check.problem = c.problem;
        EXPECT_EQ(problemSentence(check), c.expected);
    }
}

// No value means that nothing is handed to the user. The cases also fix which rule wins when
// several apply: a check already handed off comes before the round count, and first-round build
// errors come before used-up reviews.
TEST(MacCheckRules, HandOffReason)
{
    const QString givenUp = QStringLiteral("The Mac check failed 3 times. Take it from here.");
    const QString usedUp = QStringLiteral("Talvo's reviews are used up, so a fix can't merge. Take it from here.");
    // Tweaks that use this list capture it by reference, which holds because they run before the
    // test function returns.
    const QList<MacCheck::Step> buildErrors{step("Build", false, QList<QString>{QStringLiteral("x.swift:3: error")})};
    const struct
    {
        const char *name;
        Tweak tweak;
        std::optional<QString> expected;
    } cases[] = {
        {"no check", [](Job &j) { j.macCheck.reset(); }, std::nullopt},
        {"passed", [](Job &j) { j.macCheck->state = MacCheck::State::passed; }, std::nullopt},
        {"error", [](Job &j) { j.macCheck->state = MacCheck::State::error; }, std::nullopt},
        {"handed off",
         [](Job &j) {
             // Round 3 alone gives a different sentence, so round 5 here shows that the handedOff
             // flag is looked at first.
             j.macCheck->handedOff = true;
             j.macCheck->round = 5;
         },
         QStringLiteral("The agent's round for it pushed no new commit. Try again to check the same commit, or "
                        "take it from here.")},
        {"round 3", [](Job &j) { j.macCheck->round = 3; }, givenUp},
        {"build errors in round 1", [&](Job &j) { j.macCheck->steps = buildErrors; }, std::nullopt},
        {"build errors in round 2",
         [&](Job &j) {
             // With build errors the check is given up at round 2, while the case before shows
             // that round 1 gives no reason.
             j.macCheck->steps = buildErrors;
             j.macCheck->round = 2;
         },
         givenUp},
        {"build errors beat used-up reviews",
         [&](Job &j) {
             // Review round 9 would give the used-up text by itself; the build errors hold it
             // back.
             j.macCheck->steps = buildErrors;
             j.review->round = 9;
         },
         std::nullopt},
        {"empty build-error lists are none",
         [](Job &j) {
             // The list is set but has no entries. A rule that only asked whether it is set would
             // take this for a build error and return no reason.
             j.macCheck->steps = QList<MacCheck::Step>{step("Build", false, QList<QString>{})};
             j.review->round = 4;
         },
         usedUp},
        {"review round 3", [](Job &j) { j.review->round = 3; }, std::nullopt},
        {"review round 4", [](Job &j) { j.review->round = 4; }, usedUp},
        {"no review", [](Job &j) { j.review.reset(); }, std::nullopt},
        {"extra reviews granted",
         [](Job &j) {
             // Extra reviews move the limit by their number. Without them round 3 is fine and
             // round 4 is used up; with two extra, round 5 is still fine and round 6 is used up.
             j.review->round = 5;
             j.extraReviews = 2;
         },
         std::nullopt},
        {"extra reviews used up",
         [](Job &j) {
             j.review->round = 6;
             j.extraReviews = 2;
         },
         usedUp},
        {"extra reviews at the edge of the range",
         [](Job &j) {
             // Adding even 1 to extraReviews would overflow qint64 here, and signed overflow is
             // undefined behaviour, so the limit can't be a plain sum.
             j.review->round = std::numeric_limits<qint64>::max();
             j.extraReviews = std::numeric_limits<qint64>::max();
         },
         usedUp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = publishedJob();
        // The review and the check must be in place before the tweak runs, because tweaks write
        // through both.
        job.review = review(Review::Verdict::approved, 1);
        job.macCheck = macCheck(QStringLiteral("c2"), MacCheck::State::failed);
        c.tweak(job);
        EXPECT_EQ(macCheckHandOffReason(job), c.expected);
    }
}

// The line and the flag are checked on the same job because neither follows from the other: the
// "couldn't run" line appears both with and without a need for the user. A failed check needs the
// user at round 3 but not at round 1.
TEST(MacCheckRules, MergeLineAndNeedsYou)
{
    using State = JobStage::State;
    using Check = MacCheck::State;
    // This replaces the whole check, so a tweak has to call it first and set head, mac, failures
    // or problem afterwards.
    const auto check = [](Job &j, Check state, qint64 round = 1) {
        j.macCheck = macCheck(QStringLiteral("c2"), state, round);
    };
    const QString waiting = QStringLiteral("Waiting for a Mac check");
    const struct
    {
        const char *name;
        Tweak tweak;
        MacCheckStatusLine line;
        bool needsYou;
    } cases[] = {
        {"no check", [](Job &) {}, {State::current, QStringLiteral("Ready to merge"), {}}, false},
        {"merge failed without a check",
         [](Job &j) { j.mergeError = QStringLiteral("Conflict in a.swift"); },
         {State::failed, QStringLiteral("Not merged"), QStringLiteral("Conflict in a.swift")},
         false},
        {"passed for an older commit",
         [&](Job &j) {
             // The result counts only for the job's current commit, c2. A pass recorded for c1
             // reads as if no result had come yet.
             check(j, Check::passed);
             j.macCheck->head = QStringLiteral("c1");
         },
         {State::current, waiting, {}},
         false},
        {"error for an older commit",
         [&](Job &j) {
             // An outdated error is ignored in the same way, so it doesn't call for the user
             // either.
             check(j, Check::error);
             j.macCheck->head = QStringLiteral("c1");
         },
         {State::current, waiting, {}},
         false},
        {"queued", [&](Job &j) { check(j, Check::queued); }, {State::current, waiting, {}}, false},
        {"running on a named Mac",
         [&](Job &j) {
             check(j, Check::running);
             j.macCheck->mac = QStringLiteral("studio");
         },
         {State::current, QStringLiteral("Checking on studio"), {}},
         false},
        {"running",
         [&](Job &j) { check(j, Check::running); },
         {State::current, QStringLiteral("Checking on a Mac"), {}},
         false},
        {"passed",
         [&](Job &j) { check(j, Check::passed); },
         {State::current, QStringLiteral("Mac check passed · merging"), {}},
         false},
        {"passed, Xcode Cloud pending",
         [&](Job &j) {
             // A pending Xcode Cloud result for the same commit keeps the line from announcing the
             // merge.
             check(j, Check::passed);
             j.xcodeCloud = xcodeCloud(QStringLiteral("c2"), XcodeCloud::State::pending);
         },
         {State::current, QStringLiteral("Mac check passed · waiting for Xcode Cloud"), {}},
         false},
        {"passed, merge failed",
         [&](Job &j) {
             // The merge error replaces the wording of the passed check and needs the user. The
             // same kind of error without a check, tested above, does not.
             check(j, Check::passed);
             j.mergeError = QStringLiteral("Conflict");
         },
         {State::failed, QStringLiteral("Not merged"), QStringLiteral("Conflict")},
         true},
        {"failed in round 1",
         [&](Job &j) {
             check(j, Check::failed);
             j.macCheck->failures = QList<QString>{QStringLiteral("UploadTests.testRetry")};
         },
         {State::failed, QStringLiteral("Mac check failed"),
          QStringLiteral("1 test failed on a Mac: UploadTests.testRetry")},
         false},
        {"failed in round 3",
         [&](Job &j) { check(j, Check::failed, 3); },
         {State::failed, QStringLiteral("Mac check failed"),
          QStringLiteral("It failed on a Mac. The Mac check failed 3 times. Take it from here.")},
         true},
        {"couldn't run",
         [&](Job &j) {
             check(j, Check::error);
             // The reason goes through the rule that drops the lead and raises the first letter.
             // With no problem set, as in the next case, a fixed sentence stands in.
             j.macCheck->problem = QStringLiteral("Mac check couldn't run: no simulator");
         },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("No simulator")},
         true},
        {"couldn't run, no problem given",
         [&](Job &j) { check(j, Check::error); },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("The Mac couldn't run it.")},
         true},
        {"couldn't run while a review is under way",
         [&](Job &j) {
             // From here on the line stays the same and only the flag drops. A review under way,
             // requested changes, a merged pull request, a dismissed job and a job running again
             // each suffice for that.
             check(j, Check::error);
             j.reviewing = QStringLiteral("codex");
         },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("The Mac couldn't run it.")},
         false},
        {"couldn't run, review asked for changes",
         [&](Job &j) {
             check(j, Check::error);
             j.review = review(Review::Verdict::changesRequested);
         },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("The Mac couldn't run it.")},
         false},
        {"couldn't run, pull request merged",
         [&](Job &j) {
             check(j, Check::error);
             j.pullRequest = pullRequest(PullRequestStatus::State::merged);
         },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("The Mac couldn't run it.")},
         false},
        {"couldn't run, dismissed",
         [&](Job &j) {
             check(j, Check::error);
             j.dismissed = at(13);
         },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("The Mac couldn't run it.")},
         false},
        {"couldn't run, job running again",
         [&](Job &j) {
             check(j, Check::error);
             j.status = Job::Status::running;
         },
         {State::failed, QStringLiteral("Mac check couldn't run"), QStringLiteral("The Mac couldn't run it.")},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Job job = publishedJob();
        // An approved review on a published job is the base, so the tweak that does nothing yields
        // "Ready to merge".
        job.review = review(Review::Verdict::approved);
        c.tweak(job);
        EXPECT_EQ(macCheckStatusLine(job), c.line);
        EXPECT_EQ(macCheckNeedsYou(job), c.needsYou);
    }
}

} // namespace
} // namespace talvo
