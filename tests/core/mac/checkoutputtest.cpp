// Reading a step's output. The fixtures follow the documented console lines and summary
// keys of the build tools, so they prove that reading keeps to those, not to the real tools.
#include "core/mac/checkoutput.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace talvo::maccheck {
namespace {

// The limit is in seconds: 1200 / 60 gives the "20 minutes" in the expected texts below.
const Command xcodebuild{QStringLiteral("Test"), {QStringLiteral("xcodebuild"), QStringLiteral("test")}, 1200, {}};
const Command swiftTestCommand{
    QStringLiteral("Swift tests"), {QStringLiteral("swift"), QStringLiteral("test")}, 1200, {}};

// Sets just the status and the output. A test that needs a summary, a bundle or a timeout adds it
// to the returned attempt.
Attempt failedWith(const QString &output, qint32 status = 1)
{
    Attempt attempt;
    attempt.status = status;
    attempt.output = output;
    return attempt;
}

// `failures` is pasted in as it is: JSON objects with commas between them, or "" for a summary
// that lists no failure.
QByteArray summaryOf(const char *failures) { return QByteArray(R"j({"testFailures":[)j") + failures + "]}"; }

// Each case reads one attempt with verdict(). Together they fix the order in which the evidence
// counts: exit status, the summary's tests, the console's tests, signs of a broken machine, and
// last the plain output.
TEST(CheckOutput, ReadsAnAttempt)
{
    struct Case
    {
        const char *what;
        Command command;
        Attempt attempt;
        Verdict expected;
    };
    // Status 0 with a line that names a failed test: the status decides.
    Attempt passedDespiteLines = failedWith(QStringLiteral("✘ Test a() failed after 0.1 seconds\n"), 0);

    // The console names -[A b] and the summary names A/c(), so the verdict shows which source was
    // used. The text " boom \n" also proves that a failure text is trimmed to "boom".
    Attempt summaryWins = failedWith(QStringLiteral("Test Case '-[A b]' failed (0.1 seconds).\n"));
    summaryWins.summary = summaryOf(R"j({"testIdentifierString":"A/c()","failureText":" boom \n"})j");
    summaryWins.bundled = true;

    // The summary is valid but lists nothing, so -[A b] has to come from the console. It gets an
    // empty message because no issue line was printed for it.
    Attempt emptySummary = failedWith(QStringLiteral("Test Case '-[A b]' failed (0.1 seconds).\n"));
    emptySummary.summary = summaryOf("");
    emptySummary.bundled = true;

    const QString hungText = QStringLiteral("Test runner HUNG before establishing connection.");
    // The output stays empty here, so the trouble can be found in nothing but the summary's
    // failure text.
    Attempt hung;
    hung.status = 65;
    hung.summary = summaryOf(
        R"j({"testIdentifierString":"AppTests","failureText":"Test runner HUNG before establishing connection."})j");
    hung.bundled = true;
    // Same failure text as above, but filed under "AppTests/a()" instead of the whole target
    // "AppTests". A single test may print such words itself, so this must stay a failing test.
    Attempt shielded = hung;
    shielded.summary = summaryOf(
        R"j({"testIdentifierString":"AppTests/a()","failureText":"Test runner HUNG before establishing connection."})j");
    // "unable to install" would point to trouble with the Mac, and the name has no parenthesis to
    // protect it. The assertion in the text is what keeps it a failure.
    Attempt asserted = hung;
    asserted.summary =
        summaryOf(R"j({"testIdentifierString":"AppTests","failureText":"XCTAssertTrue failed: unable to install"})j");

    // The first line reads like trouble with installing, but the build failure after it wins. With
    // no test to name, the trimmed output becomes the note.
    Attempt failedBuild = failedWith(QStringLiteral("Failed to install the app\n** BUILD FAILED **\n"), 65);
    Attempt noResults = failedWith(QStringLiteral("something went wrong\n"), 70);
    // Differs from `noResults` in the `bundled` flag alone. Without a bundle xcodebuild counts as
    // troubled; with one, the step counts as not run and the problem quotes exit 70 and the
    // output.
    Attempt withBundle = noResults;
    withBundle.bundled = true;
    // 127 is the shell's status for a command it can't find. The same attempt is tried with both
    // commands below, since xcodebuild ends as trouble while swift is reported as not installed.
    Attempt missing = failedWith(QString(), 127);
    Attempt troubleInOutput = failedWith(QStringLiteral("Simulator device failed to boot\n"), 70);

    // A timeout alone isn't a failing test. The started line lets the problem and the note name
    // slow() as the likely place where it stuck.
    Attempt stopped = failedWith(QStringLiteral("◇ Test slow() started.\n"));
    stopped.timedOut = true;
    // A failure printed before the timeout still counts, so the verdict is failing and the timeout
    // moves to the note.
    Attempt stoppedFailing = failedWith(QStringLiteral("✘ Test a() failed after 1 seconds\n"));
    stoppedFailing.timedOut = true;

    const MacCheck::FailingTest cTest{QStringLiteral("A/c()"), QStringLiteral("boom")};
    const QString bFail = QStringLiteral("-[A b]");
    const QString stoppedNote = QStringLiteral("Talvo stopped it after 20 minutes; the last test that started was "
                                               "slow(). What it printed last:\n◇ Test slow() started.");

    const Case cases[] = {
        {"exit 0 passes, whatever it printed", swiftTestCommand, passedDespiteLines, Verdict::passing()},
        {"the summary's tests win over the console's", xcodebuild, summaryWins, Verdict::failing({cTest}, {})},
        {"an empty summary leaves the console to decide", xcodebuild, emptySummary,
         Verdict::failing({{bFail, QString()}}, {})},
        {"a hung runner is the Mac's trouble", xcodebuild, hung, Verdict::troubled(Trouble::hung)},
        {"a name ending in ) is a test's failure", xcodebuild, shielded,
         Verdict::failing({{QStringLiteral("AppTests/a()"), hungText}}, {})},
        {"an assertion is never trouble", xcodebuild, asserted,
         Verdict::failing({{QStringLiteral("AppTests"), QStringLiteral("XCTAssertTrue failed: unable to install")}},
                          {})},
        {"a failed build skips trouble", xcodebuild, failedBuild,
         Verdict::failing({}, QStringLiteral("Failed to install the app\n** BUILD FAILED **"))},
        {"no bundle and no failing test", xcodebuild, noResults, Verdict::troubled(Trouble::noResults)},
        {"a bundle but no failing test", xcodebuild, withBundle,
         Verdict::notRun(QStringLiteral("Test couldn't run on this computer (exit 70): something went wrong"), {})},
        {"xcodebuild that can't start", xcodebuild, missing, Verdict::troubled(Trouble::noResults)},
        {"another tool that can't start", swiftTestCommand, missing,
         Verdict::notRun(QStringLiteral("Swift tests couldn't start: swift isn't installed on this computer."), {})},
        {"trouble in the output", xcodebuild, troubleInOutput, Verdict::troubled(Trouble::boot)},
        {"stopped without a failing test", swiftTestCommand, stopped,
         Verdict::notRun(QStringLiteral("Swift tests was stopped after 20 minutes without naming a failing test; "
                                        "the last test that started was slow()."),
                         stoppedNote)},
        {"stopped with a failing test", swiftTestCommand, stoppedFailing,
         Verdict::failing({{QStringLiteral("a()"), QString()}},
                          QStringLiteral("Talvo stopped it after 20 minutes. What it printed last:\n"
                                         "✘ Test a() failed after 1 seconds"))},
    };
    for (const Case &c : cases) {
        const Verdict verdict = maccheck::verdict(c.attempt, c.command);
        // The kind is compared by itself first, as an int that gtest can print. The next line
        // covers the tests, the problem and the note.
        EXPECT_EQ(int(verdict.kind), int(c.expected.kind)) << c.what;
        EXPECT_EQ(verdict, c.expected) << c.what << ": " << verdict.problem.toStdString() << " / "
                                       << verdict.note.value_or(QString()).toStdString();
    }
}

// Names fall back step by step. The first entry has an empty identifier and takes its target,
// AppTests; the second has no name at all and is dropped; the last joins target and test to T/n().
// Entries of one name are merged and a repeated text is kept once, so "one", "two", "one" become
// "one; two".
TEST(CheckOutput, ReadsTheSummary)
{
    const QList<MacCheck::FailingTest> tests =
        failingTests(summaryOf(R"j({"testIdentifierString":"","targetName":"AppTests","failureText":"one"},)j"
                               R"j({"targetName":"","testName":""},)j"
                               R"j({"targetName":"AppTests","failureText":"two"},)j"
                               R"j({"targetName":"AppTests","failureText":"one"},)j"
                               R"j({"targetName":"T","testName":"n()"})j"));
    const QList<MacCheck::FailingTest> expected{{QStringLiteral("AppTests"), QStringLiteral("one; two")},
                                                {QStringLiteral("T/n()"), QString()}};
    EXPECT_EQ(tests, expected);
    // Wrong shapes give an empty list instead of an error: an array as the root, an object in
    // place of the list, a number in place of an entry, and text that isn't JSON.
    for (const char *notASummary : {"[]", "{\"testFailures\":{}}", "{\"testFailures\":[1]}", "not json"})
        EXPECT_TRUE(failingTests(notASummary).isEmpty()) << notASummary;
}

// Covers both console styles, XCTest's "Test Case" lines and Swift Testing's symbol lines. testB
// prints three errors, two of them equal, so its message has two parts. The closing "Test run with
// 3 tests failed" line has the shape of a test's failure and must not add a name.
TEST(CheckOutput, ReadsTheConsole)
{
    const QString output =
        QStringLiteral("Test Case '-[AppTests testB]' started.\n"
                       "/src/B.m:12: error: -[AppTests testB] : XCTAssertEqual failed\n"
                       "/src/B.m:12: error: -[AppTests testB] : XCTAssertEqual failed\n"
                       "/src/B.m:14: error: -[AppTests testB] : second\n"
                       "Test Case '-[AppTests testB]' failed (0.002 seconds).\n"
                       "Test Case '-[AppTests testC]' failed (0.002 seconds).\n"
                       "✘ Test parse() recorded an issue at P.swift:3:5: Expectation failed: 1 == 2\n"
                       "✘ Test parse() failed after 0.01 seconds with 1 issue.\n"
                       "✘ Test run with 3 tests failed after 0.2 seconds with 2 issues.\n");
    EXPECT_EQ(failedTestNames(output),
              QStringList({QStringLiteral("-[AppTests testB]"), QStringLiteral("-[AppTests testC]"),
                           QStringLiteral("parse()")}));
    const QHash<QString, QString> messages = issueMessages(output);
    EXPECT_EQ(messages.value(QStringLiteral("-[AppTests testB]")),
              QStringLiteral("/src/B.m:12: XCTAssertEqual failed; /src/B.m:14: second"));
    EXPECT_EQ(messages.value(QStringLiteral("parse()")), QStringLiteral("P.swift:3:5: Expectation failed: 1 == 2"));
    // testC failed without an issue line: it is among the names above but has no entry here, so a
    // reader of both must allow for a missing message.
    EXPECT_FALSE(messages.contains(QStringLiteral("-[AppTests testC]")));
}

// A compiler error counts when a file and a line number come before "error:"; the column is
// optional. A bare "error:" or one without a line number isn't enough, as other output can contain
// it too.
TEST(CheckOutput, TellsABuildFailure)
{
    const std::pair<const char *, bool> cases[] = {
        {"** BUILD FAILED **", true},
        {"ld: linker command failed with exit code 1", true},
        {"main.swift:3:7: error: cannot find 'x'", true},
        {"main.swift:3: error: cannot find 'x'", true},
        {"error: something", false},
        {"main.swift: error: no line", false},
    };
    for (const auto &[output, failed] : cases)
        EXPECT_EQ(buildFailed(QString::fromUtf8(output)), failed) << output;
}

TEST(CheckOutput, FindsTheMacsTrouble)
{
    // The blank and 61 letters put 62 characters between the two words, too far apart to be read
    // as one message. A line break between them separates them too, as a case below shows.
    const QString far = QStringLiteral("testmanagerd ") + QString(61, u'x') + QStringLiteral("interrupted");
    const std::pair<QString, std::optional<Trouble>> cases[] = {
        {QStringLiteral("Lost Connection to TestManager"), Trouble::lostConnection},
        {QStringLiteral("testmanagerd was interrupted"), Trouble::lostConnection},
        {far, std::nullopt},
        {QStringLiteral("testmanagerd\ninterrupted"), std::nullopt},
        {QStringLiteral("IPC/MIG) server died"), Trouble::install},
        {QStringLiteral("timed out waiting for the test daemon"), Trouble::daemon},
        // Kinds are tried in order: hung comes before install.
        {QStringLiteral("unable to install; never began executing tests"), Trouble::hung},
        {QStringLiteral("all good"), std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(trouble(text), expected) << text.toStdString();
    // This kind is concluded from a missing result bundle and not from words in the output, so it
    // has no patterns.
    EXPECT_TRUE(troublePatterns(Trouble::noResults).isEmpty());
}

// A test that started and didn't finish comes before one that started later: in the second case
// b() has passed, so the answer is a(). When all have finished, as in the third, it is the last
// one started. A finish without a start names nothing.
TEST(CheckOutput, FindsTheLastStartedTest)
{
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"◇ Test a() started.\n✔ Test a() passed after 1 seconds.\n◇ Test b() started.\n", QStringLiteral("b()")},
        {"◇ Test a() started.\n◇ Test b() started.\n✔ Test b() passed after 1 seconds.\n", QStringLiteral("a()")},
        {"Test Case '-[A a]' started.\nTest Case '-[A a]' passed (0.1 seconds).\n"
         "Test Case '-[A b]' started.\nTest Case '-[A b]' passed (0.1 seconds).\n",
         QStringLiteral("-[A b]")},
        {"✔ Test a() passed after 1 seconds.\n", std::nullopt},
    };
    for (const auto &[output, expected] : cases)
        EXPECT_EQ(lastStartedTest(QString::fromUtf8(output)), expected) << output;
}

TEST(CheckOutput, RemembersRuntimes)
{
    RuntimeMemory memory;
    decodeJson(QJsonDocument::fromJson(R"j({"hung":["18.2"],"working":"18.1"})j").object(), memory);
    EXPECT_EQ(memory, (RuntimeMemory{{QStringLiteral("18.2")}, QStringLiteral("18.1")}));
    // With no working runtime the key is left out instead of being written as null, while an empty
    // hung list is still written.
    EXPECT_EQ(encodeJson(RuntimeMemory{}).toObject().keys(), QStringList{QStringLiteral("hung")});
}

} // namespace
} // namespace talvo::maccheck
