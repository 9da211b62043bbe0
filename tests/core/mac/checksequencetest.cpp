// A whole check run against the fake build tools (support/fakebin) and a real git origin.
// The fakes print what the check code's keys and patterns read; they prove conformance to
// those, not to the real tools.
#include "core/mac/checksequence.h"
#include "core/mac/checkfolders.h"
#include "core/mac/checkout.h"
#include "core/mac/checkplan.h"
#include "core/mac/checkruntimes.h"
#include "core/platform/vault.h"

#include "checkorigin.h"

#include "support/awaittask.h"
#include "support/faketools.h"
#include "support/sharedenvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace talvo::maccheck {
namespace {

using test::awaitTask;

// The origin is built from the tools, so the tools must stay declared first. Each test gets a
// fixture of its own, so scripts and recorded calls do not carry over from one test to the next.
class CheckSequence : public testing::Test
{
protected:
    // Gives an equal check on each call with the same kind. That lets a test work out
    // checkoutFolder(check()) again after the run instead of keeping the value it passed in.
    MacCheck check(std::optional<MacCheck::Kind> kind = std::nullopt) const
    {
        MacCheck made;
        made.id = QStringLiteral("abcd1234");
        made.repo = QStringLiteral("acme/app");
        made.pr = 7;
        made.base = QStringLiteral("main");
        made.head = origin.pullRequest;
        made.kind = kind;
        return made;
    }
    // Reads back what a played script wrote under $state. A file that was never written reads as
    // an empty string, so a step that did not run shows up as a failed comparison.
    QString seen(const QString &name) const
    {
        QFile file(tools.folder() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    test::FakeTools tools;
    test::CheckOrigin origin{tools};
};

TEST_F(CheckSequence, RunsThePlanInTheWorktreeAndCleansUp)
{
    // Clears what an earlier run may have left, so that finding no file at the end says something
    // about this run.
    QFile::remove(runtimeMemoryFile());
    // The first home line truncates the file and the second appends, so one run of the script
    // leaves exactly two lines: the variable a command reads itself and the TEST_RUNNER_ one.
    tools.play(QStringLiteral("swift"),
               QStringLiteral("pwd > \"$state/pwd\"; echo \"$TALVO_HOME\" > \"$state/home\"; "
                              "echo \"$TEST_RUNNER_TALVO_HOME\" >> \"$state/home\""));
    const MacCheck::Report report = awaitTask(run(check(), std::nullopt, std::nullopt));

    EXPECT_TRUE(report.passed) << report.problem.value_or(QString()).toStdString();
    ASSERT_EQ(report.steps.size(), 3);
    EXPECT_EQ(report.log, std::nullopt);
    EXPECT_EQ(report.problem, std::nullopt);
    EXPECT_EQ(seen(QStringLiteral("pwd")), checkoutFolder(check()));
    const QStringList homes = seen(QStringLiteral("home")).split(u'\n');
    // Stops here if a line is missing, since at(1) below would be out of range.
    ASSERT_EQ(homes.size(), 2);
    EXPECT_EQ(homes.at(0), homes.at(1));
    // The home must not be a folder made straight in the temporary folder under this prefix.
    EXPECT_FALSE(homes.at(0).startsWith(QDir::tempPath() + QStringLiteral("/talvo-check-home")));

    // The bundle goes in before "test", and only for xcodebuild.
    const QStringList xcode = tools.calls(QStringLiteral("xcodebuild"));
    // The plan has three steps and two of them call xcodebuild; the remaining one is the swift
    // step played above.
    ASSERT_EQ(xcode.size(), 2);
    for (const QString &call : xcode) {
        EXPECT_TRUE(call.contains(QStringLiteral("-resultBundlePath ")));
        // Matching the end of the call pins the order as well: the bundle path comes directly
        // before the action, with nothing after it.
        EXPECT_TRUE(call.endsWith(QStringLiteral(".xcresult test"))) << call.toStdString();
    }
    EXPECT_FALSE(tools.calls(QStringLiteral("swift")).join(u' ').contains(QStringLiteral("-resultBundlePath")));

    // The worktree and the private folders are gone; nothing was remembered without runtimes.
    EXPECT_FALSE(existsAt(checkoutFolder(check())));
    EXPECT_FALSE(existsAt(homes.at(0)));
    EXPECT_FALSE(existsAt(runtimeMemoryFile()));
}

TEST_F(CheckSequence, GathersEveryStepsFailures)
{
    // The shell expands $PWD inside the worktree, so the error line carries an absolute path that
    // the report has to shorten.
    const QString failing = QStringLiteral(
        "echo \"Test Case '-[AppTests.Suite testSum]' started.\"; "
        "echo \"$PWD/Tests/SuiteTests.swift:12: error: -[AppTests.Suite testSum] : XCTAssertEqual failed\"; "
        "echo \"Test Case '-[AppTests.Suite testSum]' failed (0.010 seconds).\"; exit 1");
    // No test case is started or named here, so this output can count only as a build error.
    const QString broken = QStringLiteral("echo \"$PWD/Sources/A.swift:3:9: error: cannot find 'x'\"; exit 1");
    // The last argument picks which call of the tool a script answers: the first and third swift
    // runs fail a test, the second fails to build.
    tools.play(QStringLiteral("swift"), failing, 1);
    tools.play(QStringLiteral("swift"), broken, 2);
    tools.play(QStringLiteral("swift"), failing, 3);
    const Command swift{QStringLiteral("Tests"), {QStringLiteral("swift"), QStringLiteral("test")}, 60, std::nullopt};
    Command second = swift, third = swift;
    second.name = QStringLiteral("Build");
    third.name = QStringLiteral("Again");
    const MacCheck::Report report = awaitTask(run(check(), QList<Command>{swift, second, third}, std::nullopt));

    EXPECT_FALSE(report.passed);
    ASSERT_EQ(report.steps.size(), 3); // a failing step never stops the next
    // The first and third steps fail the same test, yet the report as a whole names it once.
    EXPECT_EQ(report.failures, QList<QString>{QStringLiteral("-[AppTests.Suite testSum]")});
    ASSERT_TRUE(report.steps.at(0).failing);
    // The message was printed with the worktree's path in front. That folder is deleted after the
    // run, so the path would lead nowhere.
    EXPECT_FALSE(report.steps.at(0).failing->at(0).message.contains(checkoutFolder(check())));
    // "$PWD/Sources/A.swift:3:9" has become "Sources/A.swift:3:9"; the line and column stay.
    EXPECT_EQ(
        report.steps.at(1).buildErrors,
        std::optional<QList<QString>>(QList<QString>{QStringLiteral("Sources/A.swift:3:9: error: cannot find 'x'")}));
    ASSERT_TRUE(report.log);
    // "Tests" ran and failed first, but it named its failing test. The log still opens with
    // "Build", the step that has only its output to explain it.
    EXPECT_TRUE(report.log->startsWith(QStringLiteral("Build:\nSources/A.swift:3:9: error")))
        << report.log->toStdString();
}

TEST_F(CheckSequence, ChoosesTheRuntimeAndLearnsFromTheStep)
{
    // Both runtimes offer the same device, so the device alone does not rule either out. The run
    // is expected to try 18.2 first and fall back to 17.5.
    tools.write(QStringLiteral("simctl-runtimes.json"), R"({"runtimes":[
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-18-2","version":"18.2","buildversion":"22C150"},
        {"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-17-5","version":"17.5","buildversion":"21F79"}]})");
    tools.write(QStringLiteral("simctl-devices.json"), R"({"devices":{
        "com.apple.CoreSimulator.SimRuntime.iOS-18-2":[{"name":"iPhone 17"}],
        "com.apple.CoreSimulator.SimRuntime.iOS-17-5":[{"name":"iPhone 17"}]}})");
    // A remembered runtime from an earlier run could change which one is tried first.
    QFile::remove(runtimeMemoryFile());
    // Only the first call is scripted to fail, and the second gets the fake's usual answer. The
    // bundle folder is made, so the printed line about the hung runner is left as the sign of
    // trouble.
    tools.play(QStringLiteral("xcodebuild"),
               QStringLiteral("mkdir -p \"$bundle\"; echo 'Test runner hung before establishing connection.'; exit 65"),
               1);
    // Taken from the real plan, where index 2 is the iPhone simulator step. Run alone, it makes
    // both xcodebuild calls below attempts of one step.
    const Command iPhone = commands(cacheFolder()).at(2);
    const MacCheck::Report report = awaitTask(run(check(), QList<Command>{iPhone}, std::nullopt));

    const QStringList xcode = tools.calls(QStringLiteral("xcodebuild"));
    ASSERT_EQ(xcode.size(), 2);
    // The space after the version keeps a longer one, such as 18.2.1, from matching.
    EXPECT_TRUE(xcode.at(0).contains(QStringLiteral("OS=18.2 ")));
    EXPECT_TRUE(xcode.at(1).contains(QStringLiteral("OS=17.5 ")));
    // The name reads as step 1, attempt 2: the second attempt writes to a bundle path of its own
    // instead of reusing the first one's.
    EXPECT_TRUE(xcode.at(1).contains(QStringLiteral("/1-2.xcresult test")));
    EXPECT_TRUE(tools.calls(QStringLiteral("xcrun")).contains(QStringLiteral("simctl shutdown all")));
    ASSERT_EQ(report.steps.size(), 1);
    EXPECT_TRUE(report.passed);
    EXPECT_EQ(report.steps.at(0).retried, true);
    EXPECT_EQ(report.steps.at(0).runtime, QStringLiteral("iOS 17.5 (21F79)"));
    // The runtime that hung goes into the list, and the one that then passed is kept as the single
    // value beside it.
    EXPECT_EQ(loadRuntimeMemory(runtimeMemoryFile()),
              (RuntimeMemory{{QStringLiteral("iOS 18.2 (22C150)")}, QStringLiteral("iOS 17.5 (21F79)")}));
}

TEST_F(CheckSequence, CommandsNeverSeeAVaultSecret)
{
    awaitTask(Vault::shared().save(QStringLiteral("DEPLOY_KEY"), QStringLiteral("k-3f9a1c77e2")));
    // The secret sits behind a prefix, so comparing whole values would miss it; the variable has
    // to go because it contains the secret.
    qputenv("TALVO_PROBE_LEAK", "prefix k-3f9a1c77e2");
    qputenv("TALVO_PROBE_KEPT", "harmless");
    // The shared environment has to be seeded again before the run can see variables set after it
    // was last read.
    test::seedSharedEnvironment();
    // The shell's "-unset" form applies only to a variable that does not exist. A variable that
    // was merely emptied would print nothing, so this tells removal from blanking.
    tools.play(QStringLiteral("swift"),
               QStringLiteral("echo \"${TALVO_PROBE_LEAK-unset} ${TALVO_PROBE_KEPT-unset}\" > \"$state/seen\""));
    const Command swift{QStringLiteral("Tests"), {QStringLiteral("swift"), QStringLiteral("test")}, 60, std::nullopt};
    const MacCheck::Report report = awaitTask(run(check(), QList<Command>{swift}, std::nullopt));
    // The process environment and the vault outlive the fixture, so both are put back before the
    // results are compared.
    qunsetenv("TALVO_PROBE_LEAK");
    qunsetenv("TALVO_PROBE_KEPT");
    test::seedSharedEnvironment();
    awaitTask(Vault::shared().remove(QStringLiteral("DEPLOY_KEY")));

    EXPECT_TRUE(report.passed);
    EXPECT_EQ(seen(QStringLiteral("seen")), QStringLiteral("unset harmless"));
}

TEST_F(CheckSequence, ReportsWhatStoppedTheRunEarly)
{
    // An apple check needs the commits as a bundle, and the last argument passes none. The run
    // therefore ends at the checkout, which is reported as a failed step of its own.
    const MacCheck::Report apple = awaitTask(run(check(MacCheck::Kind::apple), std::nullopt, std::nullopt));
    EXPECT_FALSE(apple.passed);
    ASSERT_EQ(apple.steps.size(), 1);
    EXPECT_EQ(apple.steps.at(0), (MacCheck::Step{QStringLiteral("Check out the commit"), false, 0, {}, {}, {}, {}}));
    EXPECT_EQ(apple.problem, QStringLiteral("Couldn\u2019t check out the commit: the runner sent no commits."));

    // An empty list is not the same as nullopt: nullopt runs the usual plan, while an empty list
    // runs nothing. With no step to vouch for the commit, the report does not pass.
    const MacCheck::Report none = awaitTask(run(check(), QList<Command>{}, std::nullopt));
    EXPECT_EQ(none, (MacCheck::Report{false, {}, {}, std::nullopt, std::nullopt}));
    EXPECT_TRUE(tools.calls(QStringLiteral("xcodebuild")).isEmpty());
    // Neither run leaves a worktree behind, not even the one that stopped at the checkout.
    EXPECT_FALSE(existsAt(checkoutFolder(check())));
}

} // namespace
} // namespace talvo::maccheck
