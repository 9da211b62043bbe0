// Running a check's steps: commands with real sh children under a deadline, attempts with
// the fake build tools of support/fakebin, and the step's reading and rerun. The fakes
// print what the check code's keys and patterns read; they prove conformance to those,
// not to the real tools.
#include "core/mac/checkexecution.h"
#include "core/mac/checkfolders.h"
#include "core/mac/checktexts.h"
#include "core/platform/processgroup.h"

#include "support/awaittask.h"
#include "support/faketools.h"
#include "support/liveprocess.h"
#include "support/sharedenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::maccheck {
namespace {

using test::awaitTask;
using test::isRunning;

// Gives 0 when the file is missing or holds no number. No child has that process id, so the caller
// can test for it.
qint64 pidIn(const QString &file)
{
    QFile source(file);
    return source.open(QIODevice::ReadOnly) ? source.readAll().trimmed().toLongLong() : 0;
}

struct Ending
{
    Execution run;
    qint64 milliseconds = 0;
};

// Runs the script with sh in the folder and measures the whole call, including the time spent
// ending the process group after the deadline.
Ending timed(const QString &script, double timeout, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    Execution run = awaitTask(execute({QStringLiteral("sh"), QStringLiteral("-c"), script}, folder, {}, timeout));
    return {run, clock.elapsed()};
}

TEST(CheckExecution, EndsCommandsAtTheirDeadline)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));

    const Ending inTime = timed(QStringLiteral("echo out; echo err >&2; echo again"), 10, folder.path());
    // Both streams land in one output, in the order they were written.
    EXPECT_EQ(inTime.run, (Execution{0, QStringLiteral("out\nerr\nagain\n"), false}));

    // The grandchild keeps the pipe open; it must go with the group. The commands here sleep
    // past the wait for the run: only the deadline ends it before that.
    const Ending late = timed(QStringLiteral("sleep 300 & echo $! > '%1'; wait").arg(pidFile), 1, folder.path());
    EXPECT_TRUE(late.run.timedOut);
    // The shell writes this number before it starts to wait, long before the deadline, so the file
    // is complete by now.
    const qint64 grandchild = pidIn(pidFile);
    ASSERT_GT(grandchild, 0);
    // Waits instead of looking once, since a killed process can stay listed for a moment until it
    // is reaped.
    EXPECT_TRUE(test::waitUntil([&] { return !isRunning(grandchild); }));

    // Deaf to SIGTERM, the group gets SIGKILL three seconds later: a lower bound, which a busy
    // machine only lengthens.
    const Ending deaf = timed(QStringLiteral("trap '' TERM; sleep 300 & wait; sleep 300"), 1, folder.path());
    // An ignored signal stays ignored in child processes, so the sleeps are as deaf to SIGTERM as
    // the shell that starts them.
    EXPECT_TRUE(deaf.run.timedOut);
    // One second of deadline plus most of the three seconds of grace: 3500 ms is asked for where
    // about 4000 are expected, which leaves room for coarse timers.
    EXPECT_GE(deaf.milliseconds, 1000 + 2500);
}

TEST(CheckExecution, AMissingToolIsAToolThatDidNotStart)
{
    const Execution run = awaitTask(execute({QStringLiteral("talvo-no-such-tool")}, QDir::tempPath(), {}, 10));
    // 127 is the status a shell gives for a command it can't find. A tool that can't start is thus
    // an ordinary result with output, not an exception.
    EXPECT_EQ(run.status, 127);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.output.contains(QStringLiteral("talvo-no-such-tool"))) << run.output.toStdString();
}

TEST(CheckExecution, EnvironmentChangesApplyOnTopOfTheSharedOne)
{
    // The variable has to be in the shared environment before the run, so it is set here and the
    // shared copy seeded afresh. Both are undone after the run, so that later tests don't inherit
    // it.
    qputenv("TALVO_PROBE_GONE", "shared");
    test::seedSharedEnvironment();
    // A variable mapped to nullopt is removed. The form ${NAME-unset} prints its fallback only for
    // a variable that doesn't exist, so one that was merely emptied would fail the comparison.
    const Execution run = awaitTask(execute(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo ${TALVO_PROBE_GONE-unset} $TALVO_PROBE_SET")},
        QDir::tempPath(),
        {{QStringLiteral("TALVO_PROBE_GONE"), std::nullopt},
         {QStringLiteral("TALVO_PROBE_SET"), QStringLiteral("set")}},
        10));
    qunsetenv("TALVO_PROBE_GONE");
    test::seedSharedEnvironment();
    EXPECT_EQ(run.output, QStringLiteral("unset set\n"));
}

const Command xcodeTest{
    QStringLiteral("Mac app and MacTests"),
    {QStringLiteral("xcodebuild"), QStringLiteral("-scheme"), QStringLiteral("Talvo"), QStringLiteral("test")},
    60,
    std::nullopt};
const Command swiftTest{
    QStringLiteral("Runner tests (swift test)"), {QStringLiteral("swift"), QStringLiteral("test")}, 60, std::nullopt};

class CheckAttempt : public testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(results());
        // The 2 is the step's index counted from zero. File names count from one, so attempt 2 of
        // this step writes 3-2.xcresult.
        place = StepPlace{results(), 2, worktree.path(), {}};
    }
    QString results() const { return worktree.filePath(QStringLiteral("results")); }

    test::FakeTools tools;
    QTemporaryDir worktree;
    StepPlace place;
};

TEST_F(CheckAttempt, XcodeWritesItsBundleWhereTheAttemptSays)
{
    const QString bundle = results() + QStringLiteral("/3-2.xcresult");
    EXPECT_EQ(bundlePath(place, 2), bundle);

    const Attempt passed = awaitTask(runAttempt(place, 2, xcodeTest));
    // The bundle option goes in before the action: -scheme Talvo test becomes -scheme Talvo
    // -resultBundlePath <path> test.
    EXPECT_EQ(tools.calls(QStringLiteral("xcodebuild")),
              QStringList{QStringLiteral("-scheme Talvo -resultBundlePath %1 test").arg(bundle)});
    EXPECT_EQ(passed.status, 0);
    EXPECT_TRUE(passed.bundled);
    EXPECT_EQ(passed.summary, std::nullopt); // a run that passed is never summarised
    EXPECT_TRUE(tools.calls(QStringLiteral("xcrun")).isEmpty());
}

TEST_F(CheckAttempt, AFailedXcodeRunIsSummarisedFromItsOwnBundle)
{
    tools.play(QStringLiteral("xcodebuild"),
               QStringLiteral("mkdir -p \"$bundle\"; echo '{\"tests\":1}' > \"$bundle/summary.json\"; exit 65"), 1);
    const Attempt failed = awaitTask(runAttempt(place, 1, xcodeTest));
    EXPECT_EQ(failed.status, 65);
    // The newline comes from echo in the fake: the summary is kept byte for byte as the tool
    // printed it.
    EXPECT_EQ(failed.summary, std::optional<QByteArray>("{\"tests\":1}\n"));
    EXPECT_TRUE(failed.bundled);

    // A bundle left at the same path by an earlier check is gone before the run.
    tools.play(QStringLiteral("xcodebuild"), QStringLiteral("echo 'error: no bundle'; exit 65"), 2);
    // The same attempt number gives the same bundle path, so a bundle left in place would be taken
    // for this run's result.
    const Attempt again = awaitTask(runAttempt(place, 1, xcodeTest));
    EXPECT_EQ(again.summary, std::nullopt);
    EXPECT_FALSE(again.bundled);
    // The one call belongs to the first run; without a bundle there is nothing to summarise, so
    // xcrun is not asked again.
    EXPECT_EQ(tools.calls(QStringLiteral("xcrun")).size(), 1);
}

TEST_F(CheckAttempt, OtherToolsRunUnchangedAndUnsummarised)
{
    const QString bundle = bundlePath(place, 1);
    // The fake leaves a folder at the bundle's path, although it is not xcodebuild. That makes the
    // attempt bundled, yet it must bring no summary.
    tools.play(QStringLiteral("swift"), QStringLiteral("mkdir -p '%1'; echo 'error: failed'; exit 1").arg(bundle));
    const Attempt failed = awaitTask(runAttempt(place, 1, swiftTest));
    EXPECT_EQ(tools.calls(QStringLiteral("swift")), QStringList{QStringLiteral("test")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.summary, std::nullopt);
    EXPECT_TRUE(failed.bundled);
    EXPECT_TRUE(tools.calls(QStringLiteral("xcrun")).isEmpty());
}

TEST_F(CheckAttempt, RecoveryLeavesOtherProcessesAlone)
{
    // Someone else's process that names the derived data: only simulators are shut down.
    const QString derived = worktree.filePath(QStringLiteral("cache/DerivedData"));
    // An argument after the sh -c script becomes $0, so the process is launched with the path
    // among its arguments without using it.
    const auto other = ProcessGroup::launch(ProcessGroup::Command{
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60"), derived}, {}, {}, false, false});
    awaitTask(recoverFromTrouble(QStringLiteral("abcd1234"), xcodeTest.name));
    EXPECT_EQ(tools.calls(QStringLiteral("xcrun")), QStringList{QStringLiteral("simctl shutdown all")});
    EXPECT_FALSE(other->hasExited());
    EXPECT_TRUE(isRunning(other->processId()));
    // Ended and waited for, so that the process doesn't outlive the test.
    other->stop();
    awaitTask(other->waitForFinished());
}

// Attempts played from a list, with the numbers and commands they were asked for.
struct PlayedAttempts
{
    QList<Attempt> played;
    QList<QPair<int, Command>> asked;
    int recoveries = 0;

    // Hands out the played attempts in order. Both this and recover() capture the object, so it
    // has to outlive the step that runs them.
    AttemptRun attempt()
    {
        return [this](int number, Command command) -> QCoro::Task<Attempt> {
            asked.append({number, command});
            // The call was recorded just above, so size - 1 is its own index. Asking for more
            // attempts than were played would run past the list.
            co_return played.at(asked.size() - 1);
        };
    }
    Recovery recover()
    {
        return [this]() -> QCoro::Task<> {
            ++recoveries;
            co_return;
        };
    }
};

// The text is what the check code reads as trouble, and 65 is the exit status. The seconds are
// given rather than measured, so that a test can add them up.
Attempt hung(qint64 seconds, bool timedOut = false)
{
    return Attempt{
        65, QStringLiteral("Test runner hung before establishing connection."), timedOut, std::nullopt, true, seconds};
}

Attempt passing(qint64 seconds)
{
    return Attempt{0, QStringLiteral("** TEST SUCCEEDED **"), false, std::nullopt, true, seconds};
}

// A version and a build, which a step's result shows together, as in iOS 17.5 (21F79).
const Runtime preferredRuntime{QStringLiteral("18.2"), QStringLiteral("22C150")};
const Runtime fallbackRuntime{QStringLiteral("17.5"), QStringLiteral("21F79")};

// The runtime appears twice, as OS= in the destination and as a field, and both are set from the
// same value so that they can't disagree.
Command onIPhone(const Runtime &runtime)
{
    Command command = xcodeTest;
    command.name = QStringLiteral("iPhone app with Watch, and iOSTests");
    command.arguments = {QStringLiteral("xcodebuild"), QStringLiteral("-destination"),
                         QStringLiteral("platform=iOS Simulator,name=iPhone 17,OS=%1").arg(runtime.version),
                         QStringLiteral("test")};
    command.runtime = runtime;
    return command;
}

TEST(CheckStep, TroubleEarnsOneRerunOnTheFallback)
{
    PlayedAttempts attempts{{hung(40), passing(25)}, {}, 0};
    // Named differently on purpose: the rerun gets this command as it stands, while the step's
    // result must keep the name of the first one.
    Command retry = onIPhone(fallbackRuntime);
    retry.name = QStringLiteral("another name");
    const StepOutcome outcome =
        awaitTask(runStep(onIPhone(preferredRuntime), retry, attempts.attempt(), attempts.recover()));
    EXPECT_EQ(attempts.recoveries, 1);
    ASSERT_EQ(attempts.asked.size(), 2);
    EXPECT_EQ(attempts.asked.at(0).first, 1);
    EXPECT_EQ(attempts.asked.at(1), (QPair<int, Command>{2, retry}));

    // The 65 here is the time of both attempts, 40 + 25 seconds, not the exit status of the hung
    // one. The step counts as passed and retried, and it names the runtime that the rerun used.
    MacCheck::Step expected{onIPhone(preferredRuntime).name,    true, 65, {}, true,
                            QStringLiteral("iOS 17.5 (21F79)"), {}};
    EXPECT_EQ(outcome, (StepOutcome{expected, std::nullopt, std::nullopt, false}));
}

TEST(CheckStep, TroubleThatComesBackIsReportedOnce)
{
    const Command step = onIPhone(preferredRuntime);
    const Attempt second = hung(1200, true);
    // The passing third attempt is bait: a step that tried again would play it and come out as
    // passed.
    PlayedAttempts attempts{{hung(30), second, passing(1)}, {}, 0};
    const StepOutcome outcome = awaitTask(runStep(step, std::nullopt, attempts.attempt(), attempts.recover()));
    ASSERT_EQ(attempts.asked.size(), 2); // never a third run
    // With no fallback command, the rerun repeats the step's own.
    EXPECT_EQ(attempts.asked.at(1).second, step);
    EXPECT_TRUE(outcome.troubled);
    EXPECT_FALSE(outcome.step.passed);
    EXPECT_EQ(outcome.step.retried, true);
    // 30 seconds of the first attempt plus 1200 of the second.
    EXPECT_EQ(outcome.step.seconds, 1230);
    // The sentence and the note are both drawn from the second attempt, the one that settled the
    // step.
    EXPECT_EQ(outcome.problem, repeatedTroubleSentence(step, step, Trouble::hung, second));
    EXPECT_EQ(outcome.note, stoppedNote(step, second.output));
}

TEST(CheckStep, OnlyTroubleEarnsARerun)
{
    struct Case
    {
        const char *name;
        Attempt attempt;
        Command command;
        // A missing value and an empty list differ: output without compiler errors must give
        // nullopt.
        std::optional<QList<QString>> buildErrors;
        bool passed;
    };
    const QString error = QStringLiteral("/w/Sources/A.swift:3:9: error: cannot find 'x' in scope");
    // Row one prints the text of a hang but exits with 0, and the status wins. Row two repeats one
    // compiler error, which must be listed once; its last line names no file and place, so it is
    // not a build error. Row three has just such a line and therefore lists none.
    const Case cases[] = {
        {"passes whatever it printed",
         Attempt{0, QStringLiteral("Test runner hung before establishing connection"), false, std::nullopt, false, 3},
         xcodeTest, std::nullopt, true},
        {"a compiler error twice is one build error",
         Attempt{1, error + u'\n' + error + QStringLiteral("\nerror: fatalError\n"), false, std::nullopt, false, 3},
         swiftTest, QList<QString>{error}, false},
        {"a note without compiler errors has none",
         Attempt{1, QStringLiteral("error: fatalError\n"), false, std::nullopt, false, 3}, swiftTest, std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        // One attempt is all there is to play, so a rerun would have nothing to run.
        PlayedAttempts attempts{{c.attempt}, {}, 0};
        const StepOutcome outcome = awaitTask(runStep(c.command, std::nullopt, attempts.attempt(), attempts.recover()));
        EXPECT_EQ(attempts.asked.size(), 1) << c.name;
        EXPECT_EQ(attempts.recoveries, 0) << c.name;
        EXPECT_EQ(outcome.step.passed, c.passed) << c.name;
        EXPECT_EQ(outcome.step.buildErrors, c.buildErrors) << c.name;
        // A step that ran once leaves this unset rather than false.
        EXPECT_EQ(outcome.step.retried, std::nullopt) << c.name;
        EXPECT_FALSE(outcome.troubled) << c.name;
    }
}

} // namespace
} // namespace talvo::maccheck
