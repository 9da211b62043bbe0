// The sentences and bounds of a check's report.
#include "core/mac/checktexts.h"
#include "core/mac/checkreport.h"

#include <gtest/gtest.h>

namespace talvo::maccheck {
namespace {

// Puts two blank lines before and after the numbered ones. They count as lines when a tail is
// taken, which shifts the first number that survives.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return QStringLiteral("\n\n") + lines.join(u'\n') + QStringLiteral("\n\n");
}

TEST(CheckTexts, SaysWhyAStepDidNotRun)
{
    const Command xcodebuild{QStringLiteral("Test"), {QStringLiteral("xcodebuild")}, 1199, {}};
    const Command swift{QStringLiteral("Build"), {QStringLiteral("swift"), QStringLiteral("build")}, 1800, {}};
    // A command without arguments has no tool to name, so the sentence must fall back to "the
    // tool".
    const Command bare{QStringLiteral("Nothing"), {}, 60, {}};
    struct Case
    {
        const char *what;
        Command command;
        qint32 status;
        const char *output;
        // nullopt means no sentence is wanted, because the output or the status already explains
        // the failure.
        std::optional<QString> expected;
    };
    // The xcodebuild 70 row prints an error line and still gets a sentence, so for xcodebuild that
    // status outweighs the rule that an error line speaks for itself. It quotes the error line,
    // not the later one. With no error line, as in the last row, the last line that isn't blank is
    // quoted, trimmed to "done".
    const Case cases[] = {
        {"a missing tool", swift, 127, "",
         QStringLiteral("Build couldn't start: swift isn't installed on this computer.")},
        {"no tool at all", bare, 127, "",
         QStringLiteral("Nothing couldn't start: the tool isn't installed on this computer.")},
        {"xcodebuild 65 speaks for itself", xcodebuild, 65, "anything", std::nullopt},
        {"xcodebuild 70", xcodebuild, 70, "xcodebuild: error: Unable to find a destination\nlater\n",
         QStringLiteral(
             "Test couldn't run on this computer (exit 70): xcodebuild: error: Unable to find a destination")},
        {"an error line speaks for itself", swift, 1, "error: no such module\n", std::nullopt},
        {"a compiler error speaks for itself", swift, 1, "a.swift:1:1: error: x\n", std::nullopt},
        {"a silent failure", swift, 1, "fetching\n  done  \n",
         QStringLiteral("Build couldn't run on this computer (exit 1): done")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(couldNotRunSentence(c.command, c.status, QString::fromUtf8(c.output)), c.expected) << c.what;

    // The line is 306 characters long, 300 letters and " error", and is cut to 200.
    EXPECT_EQ(tellingLine(QString(300, u'e') + QStringLiteral(" error")).size(), 200);
    EXPECT_EQ(tellingLine(QString()), QString());
}

TEST(CheckTexts, ExcerptsWhatAStepPrinted)
{
    // The same error appears three times with noise between. The excerpt keeps each distinct error
    // line once, in the order first seen, and drops the noise.
    const QString repeated = QStringLiteral("a.swift:1:1: error: x\nnoise\na.swift:1:1: error: x\nerror: linking\n"
                                            "a.swift:1:1: error: x\n");
    EXPECT_EQ(errorExcerpt(repeated), QStringLiteral("a.swift:1:1: error: x\nerror: linking"));
    // The two blank lines at the end are among the last 40, then trimmed away.
    const QString excerpt = errorExcerpt(numberedLines(100));
    EXPECT_TRUE(excerpt.startsWith(QStringLiteral("line 63\n"))) << excerpt.toStdString();
    EXPECT_TRUE(excerpt.endsWith(QStringLiteral("line 100")));

    // The limit is in seconds and the sentences speak of minutes: 1200 / 60 = 20.
    const Command command{QStringLiteral("Test"), {QStringLiteral("swift")}, 1200, {}};
    const QString note = stoppedNote(command, numberedLines(100));
    EXPECT_TRUE(note.startsWith(QStringLiteral("Talvo stopped it after 20 minutes. What it printed last:\nline 63\n")))
        << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral("line 100")));
    // Without output there is no test to name, and the sentence says so.
    EXPECT_EQ(stoppedSentence(command, QString()),
              QStringLiteral("Test was stopped after 20 minutes without naming a failing test."));
}

TEST(CheckTexts, SaysTheTroubleCameBack)
{
    const Runtime older{QStringLiteral("18.1"), QStringLiteral("22B81")};
    // This command has a simulator platform and a runtime. The Mac command at the end of the test
    // has neither, and its trouble is told in terms of the test host.
    const Command step{QStringLiteral("iPhone tests"),
                       {QStringLiteral("xcodebuild"), QStringLiteral("platform=iOS Simulator")},
                       1200,
                       older};
    // Differs from the step in its runtime alone. Passing the step as its own replacement stands
    // for a retry on the same runtime, and the sentence then names no runtime.
    Command replacement = step;
    replacement.runtime = Runtime{QStringLiteral("17.5"), QStringLiteral("21F79")};
    Attempt second;
    second.status = 70;
    second.output = QStringLiteral("error: no result\nlast words\n");

    // For a hang the trouble itself is the explanation: the second attempt's status and output are
    // left out.
    EXPECT_EQ(repeatedTroubleSentence(step, step, Trouble::hung, second),
              QStringLiteral("Mac check couldn't run: the iPhone simulator's test runner hung, and again after Talvo "
                             "restarted the simulators and ran iPhone tests once more."));
    // Missing results explain little, so the exit status and the telling line are added. That line
    // is the error, although "last words" was printed after it.
    EXPECT_EQ(repeatedTroubleSentence(step, replacement, Trouble::noResults, second),
              QStringLiteral("Mac check couldn't run: the iPhone app's tests ended without a result bundle or a "
                             "failing test, and again after Talvo restarted the simulators and ran iPhone tests once "
                             "more on iOS 17.5 (21F79). xcodebuild exited 70: error: no result"));
    // A timeout changes the ending: it gives the time limit and the last test that started, read
    // from the output, where the exit status stood before.
    second.timedOut = true;
    second.output = QStringLiteral("Test Case '-[A slow]' started.\n");
    EXPECT_TRUE(repeatedTroubleSentence(step, step, Trouble::noResults, second)
                    .endsWith(QStringLiteral(" It was stopped after 20 minutes; the last test that started was "
                                             "-[A slow].")));
    const Command mac{QStringLiteral("Mac tests"), {QStringLiteral("xcodebuild")}, 600, {}};
    EXPECT_EQ(troubleSentence(Trouble::install, mac.usesSimulator()),
              QStringLiteral("the test host couldn't be installed"));
}

TEST(CheckTexts, MakesPathsRelative)
{
    // The folder is cut only where a slash follows it. Alone, "/w/c" stays, since removing it
    // would leave a hole in the sentence, and "/w/cx/b" stays because it merely begins with the
    // same letters.
    EXPECT_EQ(relativePaths(QStringLiteral("/w/c/Sources/a.swift:1: error; /w/c is the folder; /w/cx/b"),
                            QStringLiteral("/w/c")),
              QStringLiteral("Sources/a.swift:1: error; /w/c is the folder; /w/cx/b"));
}

TEST(CheckReport, HoldsAReportToItsBounds)
{
    const MacCheck::Step passing{QStringLiteral("Build"), true, 3, {}, {}, {}, {}};
    // Two more than the ten steps a report may hold.
    QList<MacCheck::Step> steps(12, passing);
    QList<QString> failures;
    // The multiples of 7 from 0 to 56 give 9 blank entries, so 51 of the 60 remain. That is still
    // one over the limit of 50, so both the dropping of blanks and the cap are put to the test.
    for (int i = 0; i < 60; ++i)
        failures.append(i % 7 == 0 ? QStringLiteral(" \n") : QStringLiteral("test %1\nmore").arg(i));
    // 9000 characters in all. Only the last 8000 are kept, so the leading x must be gone: a log is
    // cut at its start.
    const QString log = QStringLiteral("x") + QString(8999, u'y');

    // A problem of nothing but whitespace counts as none; otherwise it would turn the pass into a
    // failure.
    const MacCheck::Report report = boundedReport(true, steps, failures, log, QStringLiteral("  \n  "));
    EXPECT_EQ(report.steps.size(), 10);
    EXPECT_EQ(report.failures.size(), 50);
    EXPECT_EQ(report.failures.first(), QStringLiteral("test 1"));
    EXPECT_EQ(report.log, QString(8000, u'y'));
    EXPECT_EQ(report.problem, std::nullopt);
    EXPECT_TRUE(report.passed);

    MacCheck::Step failing = passing;
    failing.passed = false;
    // A pass needs all four: the caller's word, at least one step, no failed step and no problem.
    // Each of these lines breaks one of them.
    EXPECT_FALSE(boundedReport(true, {}, {}, {}, {}).passed);
    EXPECT_FALSE(boundedReport(true, {passing, failing}, {}, {}, {}).passed);
    EXPECT_FALSE(boundedReport(true, {passing}, {}, {}, QStringLiteral("broken")).passed);
    EXPECT_FALSE(boundedReport(false, {passing}, {}, {}, {}).passed);
}

TEST(CheckReport, CutsWholeCharacters)
{
    const QString emoji = QStringLiteral("👩‍💻");
    const QString accent = QStringLiteral("e\u0301");
    // A cut that would land inside the emoji or between a letter and its mark keeps it whole.
    EXPECT_EQ(trailingCharacters(QStringLiteral("ab") + emoji + accent, 2), emoji + accent);
    // Characters are counted as a reader sees them: 99 letters and one emoji make 100, though the
    // string holds 104 UTF-16 units. Only the z is over the limit.
    EXPECT_EQ(firstLine(QString(99, u'a') + emoji + QStringLiteral("z"), 100), QString(99, u'a') + emoji);
    // Blank lines in front are skipped, and the line found is trimmed.
    EXPECT_EQ(firstLine(QStringLiteral("\n\n \tname\t \nsecond"), 100), QStringLiteral("name"));
    EXPECT_EQ(firstLine(QStringLiteral("\n\n"), 100), QString());

    // Breaks several bounds at once: a name over 100 characters, a negative time, a "false" retry
    // and a blank runtime. The last two become nullopt, so a report carries them only when they
    // say something.
    MacCheck::Step step{QString(150, u'n'), false, -4, {}, false, QStringLiteral(" \n"), {}};
    // An entry without a test name is dropped whole, message included. In the other, each run of
    // whitespace becomes one space.
    step.failing = QList<MacCheck::FailingTest>{{QStringLiteral(""), QStringLiteral("dropped")},
                                                {QStringLiteral("t"), QStringLiteral(" a\n\n b\t c ")}};
    // Once the blank entries are dropped nothing is left, and the field becomes nullopt, not an
    // empty list.
    step.buildErrors = QList<QString>{QStringLiteral(""), QStringLiteral("\n")};
    const MacCheck::Step held = bounded(step);
    EXPECT_EQ(held.name.size(), 100);
    EXPECT_EQ(held.seconds, 0);
    EXPECT_EQ(held.failing, (QList<MacCheck::FailingTest>{{QStringLiteral("t"), QStringLiteral("a b c")}}));
    EXPECT_EQ(held.retried, std::nullopt);
    EXPECT_EQ(held.runtime, std::nullopt);
    EXPECT_EQ(held.buildErrors, std::nullopt);
}

} // namespace
} // namespace talvo::maccheck
