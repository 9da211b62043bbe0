#include "core/platform/processgroup.h"
#include "core/platform/error.h"

#include "processfixtures.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::isRunning;
using test::waitUntil;

// One `sh -c script` child with its output collected.
struct Child
{
    std::shared_ptr<ProcessGroup> group;
    QByteArray output;

    explicit Child(const QString &script, const QStringList &arguments = {})
    {
        QStringList shellArguments{QStringLiteral("-c"), script, QStringLiteral("sh")};
        shellArguments.append(arguments);
        group = ProcessGroup::launch({QStringLiteral("/bin/sh"), shellArguments,
                                      QProcessEnvironment::systemEnvironment().toStringList(), QString(), false});
        QObject::connect(group.get(), &ProcessGroup::outputRead, group.get(),
                         [this](const QByteArray &bytes) { output.append(bytes); });
    }

    bool waitForOutputLine()
    {
        return waitUntil([this] { return output.contains('\n'); });
    }
    bool waitForFinished()
    {
        return waitUntil([this] { return group->isFinished(); });
    }
    qint64 firstLineAsNumber() const { return output.left(output.indexOf('\n')).toLongLong(); }
};

TEST(ProcessGroup, ChildLeadsItsOwnSessionAndGroup)
{
    // Fields 1, 5 and 6 of /proc/<pid>/stat: the process, its group and its session.
    Child child(QStringLiteral("set -- $(cat /proc/$$/stat); echo \"$1 $5 $6\""));
    ASSERT_TRUE(child.waitForFinished());
    const QString pid = QString::number(child.group->processId());
    EXPECT_EQ(QString::fromUtf8(child.output.trimmed()), pid + QLatin1Char(' ') + pid + QLatin1Char(' ') + pid);
    EXPECT_EQ(child.group->target(), -child.group->processId());
}

TEST(ProcessGroup, LeftoversDieSoonAfterTheLeaderExits)
{
    struct Case
    {
        const char *name;
        const char *script;
    };
    const Case cases[] = {
        // The grandchild holds the output pipe: finishing waits for its death. It sleeps past
        // both waits below, so only the group's end ends it before them.
        {"holding the output", "sleep 300 & echo $!"},
        {"with its output elsewhere", "sleep 300 >/dev/null 2>&1 & echo $!"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Child child(QString::fromUtf8(entry.script));
        ASSERT_TRUE(child.waitForFinished());
        const qint64 grandchild = child.firstLineAsNumber();
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(waitUntil([&] { return !isRunning(grandchild); }));
        EXPECT_EQ(child.group->termination(), (ProcessGroup::Termination{0, false}));
        EXPECT_TRUE(child.group->hasExited());
        EXPECT_FALSE(child.group->isEnding());
    }
}

TEST(ProcessGroup, StopSendsTermThenKillAfterTheGrace)
{
    struct Case
    {
        const char *name;
        const char *script;
        bool blockTermWhileLaunching;
        ProcessGroup::Termination expected;
        qint64 atLeastMs;
    };
    const Case cases[] = {
        {"a child that obeys TERM", "echo ready; exec sleep 300", false, {SIGTERM, true}, 0},
        {"launched from a thread that blocks TERM", "echo ready; exec sleep 300", true, {SIGTERM, true}, 0},
        // An ignored TERM is inherited by the sleeps too: only the KILL ends the group.
        {"a child that ignores TERM",
         "trap '' TERM; echo ready; while :; do sleep 0.05; done",
         false,
         {SIGKILL, true},
         400},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        sigset_t term;
        sigset_t previous;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        if (entry.blockTermWhileLaunching)
            pthread_sigmask(SIG_BLOCK, &term, &previous);
        Child child(QString::fromUtf8(entry.script));
        if (entry.blockTermWhileLaunching)
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ASSERT_TRUE(child.waitForOutputLine());

        QElapsedTimer clock;
        clock.start();
        child.group->stop(400ms);
        EXPECT_TRUE(child.group->isEnding());
        // None of them ends by itself before the wait gives up: the signal named ended it.
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.group->termination(), entry.expected);
        // The grace before the KILL: a lower bound, which a busy machine only lengthens.
        EXPECT_GE(clock.elapsed(), entry.atLeastMs);
    }
}

TEST(ProcessGroup, QuittingEndsEveryLiveGroupWithItsLeftovers)
{
    // One obeys TERM and leaves a grandchild behind; one ignores TERM and needs the KILL.
    Child obeying(QStringLiteral("sleep 300 >/dev/null 2>&1 & echo $!; exec sleep 300"));
    Child stubborn(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(obeying.waitForOutputLine());
    ASSERT_TRUE(stubborn.waitForOutputLine());
    const qint64 grandchild = obeying.firstLineAsNumber();
    ASSERT_GT(grandchild, 0);

    QElapsedTimer clock;
    clock.start();
    ProcessGroup::stopEveryLiveGroup(300ms);
    // It waited out the grace for the stubborn one, and returned: no deadline covers a blocking
    // call, so the helpers' one bounds it, far above anything a busy machine adds to 300 ms.
    // What it ended is read from the processes below.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), test::defaultDeadline.count());
    for (const Child *child : {&obeying, &stubborn})
        EXPECT_FALSE(isRunning(child->group->processId()));
    EXPECT_FALSE(isRunning(grandchild));
    EXPECT_EQ(obeying.group->termination(), (ProcessGroup::Termination{SIGTERM, true}));
    EXPECT_EQ(stubborn.group->termination(), (ProcessGroup::Termination{SIGKILL, true}));
    // The groups still finish their pipes on the event loop afterwards.
    EXPECT_TRUE(obeying.waitForFinished());
    EXPECT_TRUE(stubborn.waitForFinished());
}

TEST(ProcessGroup, TwoStopsSendOneTerm)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("terms"));
    Child child(QStringLiteral("trap 'echo term >> \"$1\"' TERM; trap 'echo winch >> \"$1\"' WINCH; echo ready; "
                               "while :; do sleep 0.05; done"),
                {log});
    // Ended only by a KILL, which its terminate below hands to the kill clock after whatever
    // the second stop handed it.
    Child deaf(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(child.waitForOutputLine());
    ASSERT_TRUE(deaf.waitForOutputLine());
    const qint32 target = *child.group->target();

    // A grace longer than any wait: the shell lives until the test has looked.
    child.group->stop(std::chrono::hours(1));
    ASSERT_TRUE(waitUntil([&] { return test::fileLines(log).size() == 1; }));
    child.group->stop(std::chrono::hours(1));
    EXPECT_TRUE(ProcessGroup::isKillPending(target));
    // A TERM the second stop sent at once, or left to the kill clock, has gone by the time the
    // deaf group is killed.
    ProcessGroup::terminate(*deaf.group->target(), 0ms);
    ASSERT_TRUE(deaf.waitForFinished());
    EXPECT_EQ(deaf.group->termination(), (ProcessGroup::Termination{SIGKILL, true}));
    // The shell runs pending traps in the order of the signals' numbers, TERM before WINCH: a
    // second TERM sent before a WINCH is logged before it. Two in turn, in case the first
    // TERM's trap was still running when the second came.
    for (const qsizetype marks : {1, 2}) {
        ASSERT_EQ(::kill(pid_t(child.group->processId()), SIGWINCH), 0);
        ASSERT_TRUE(waitUntil([&] { return test::fileLines(log).count(QStringLiteral("winch")) == marks; }));
    }
    EXPECT_EQ(test::fileLines(log),
              (QStringList{QStringLiteral("term"), QStringLiteral("winch"), QStringLiteral("winch")}));

    ProcessGroup::terminate(target, 0ms); // the KILL, now
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.group->termination(), (ProcessGroup::Termination{SIGKILL, true}));
    EXPECT_FALSE(ProcessGroup::isKillPending(target));
}

TEST(ProcessGroup, NothingIsSentOnceTheChildHasExited)
{
    // A child that ends on TERM by itself: the forced kill still due must be dropped.
    {
        Child child(QStringLiteral("trap 'exit 0' TERM; echo ready; while :; do sleep 0.05; done"));
        ASSERT_TRUE(child.waitForOutputLine());
        const qint32 target = *child.group->target();
        child.group->stop(10s);
        EXPECT_TRUE(ProcessGroup::isKillPending(target));
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.group->termination(), (ProcessGroup::Termination{0, false}));
        EXPECT_FALSE(ProcessGroup::isKillPending(target));
    }
    // A stop after the exit does nothing at all.
    {
        Child child(QStringLiteral("exit 4"));
        ASSERT_TRUE(child.waitForFinished());
        const qint32 target = *child.group->target();
        child.group->stop(10s);
        EXPECT_FALSE(child.group->isEnding());
        EXPECT_FALSE(ProcessGroup::isKillPending(target));
        EXPECT_EQ(child.group->termination(), (ProcessGroup::Termination{4, false}));
    }
}

TEST(ProcessGroup, TwoTerminatesForOneTargetKillWhenTheFirstFallsDue)
{
    Child child(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(child.waitForOutputLine());
    const qint32 target = *child.group->target();
    QElapsedTimer clock;
    clock.start();
    ProcessGroup::terminate(target, 500ms);
    // Due long after the wait below gives up: only the first can have brought the KILL.
    ProcessGroup::terminate(target, 10min);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.group->termination(), (ProcessGroup::Termination{SIGKILL, true}));
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_FALSE(ProcessGroup::isKillPending(target));
}

TEST(ProcessGroup, OutputHeldOutsideTheGroupDoesNotKeepItWaiting)
{
    // setsid moves the sleep out of the group; it keeps the output pipe open, sleeping past
    // the wait for the group to finish.
    // The leader waits until the sleep has left its group, then exits.
    QTemporaryDir folder;
    Child child(QStringLiteral("setsid sh -c 'echo $$ > \"$1\"; exec sleep 300' sh \"$1\" & "
                               "while [ ! -s \"$1\" ]; do sleep 0.01; done; cat \"$1\""),
                {folder.filePath(QStringLiteral("outsider"))});
    ASSERT_TRUE(child.waitForFinished());
    const qint64 outsider = child.firstLineAsNumber();
    ASSERT_GT(outsider, 0);
    EXPECT_TRUE(isRunning(outsider)); // not ours to kill
    ::kill(static_cast<pid_t>(outsider), SIGKILL);
}

TEST(ProcessGroup, LaunchFailuresAreSentences)
{
    struct Case
    {
        const char *name;
        ProcessGroup::Command command;
        const char *mentions;
    };
    const Case cases[] = {
        {"a program that doesn't exist", {QStringLiteral("/nonexistent/tool"), {}, {}, QString(), false}, "tool"},
        {"a folder that doesn't exist",
         {QStringLiteral("/bin/sh"), {}, {}, QStringLiteral("/nonexistent/folder"), false},
         "/nonexistent/folder"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        try {
            ProcessGroup::launch(entry.command);
            ADD_FAILURE() << "launched";
        } catch (const Error &error) {
            EXPECT_TRUE(error.sentence().contains(QString::fromUtf8(entry.mentions))) << error.what();
            EXPECT_TRUE(error.sentence().endsWith(QLatin1Char('.'))) << error.what();
        }
    }
}

} // namespace
} // namespace talvo
