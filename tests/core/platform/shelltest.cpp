#include "core/platform/shell.h"
#include "core/platform/error.h"

#include "processfixtures.h"
#include "support/awaittask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace talvo {
namespace {

using test::awaitTask;

QStringList sh(const QByteArray &script)
{
    return {QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(script)};
}

Shell::Output run(QStringList args, std::optional<QByteArray> input = std::nullopt, EnvironmentOverlay env = {},
                  double timeout = 20, std::optional<QString> directory = std::nullopt)
{
    return awaitTask(Shell::run(std::move(args), std::move(directory), std::move(input), std::move(env), timeout));
}

TEST(Shell, GivesStatusOutputAndErrorOutput)
{
    struct Case
    {
        const char *name;
        QStringList args;
        std::optional<QByteArray> input;
        Shell::Output expected;
    };
    const Case cases[] = {
        {"silent success", sh("exit 0"), std::nullopt, {0, {}, {}, false, false}},
        {"both streams and a status",
         sh("printf out; printf err >&2; exit 3"),
         std::nullopt,
         {3, "out", QStringLiteral("err"), false, false}},
        {"input", {QStringLiteral("cat")}, QByteArray("hello\n"), {0, "hello\n", {}, false, false}},
        // With standard input left open, cat would wait for the deadline.
        {"no input is an end of file at once", {QStringLiteral("cat")}, std::nullopt, {0, {}, {}, false, false}},
        {"bad UTF-8 in the error output",
         sh("printf 'a\\377b' >&2"),
         std::nullopt,
         {0, {}, QStringLiteral("a\uFFFDb"), false, false}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(run(entry.args, entry.input), entry.expected);
    }
}

TEST(Shell, MovesMoreThanAPipeHoldsBothWays)
{
    // Writing the input while reading both outputs: done one after the other, the
    // pipes would fill and the run would stall until its deadline.
    QByteArray input(4 << 20, 'x');
    const Shell::Output echoed = run({QStringLiteral("cat")}, input, {}, 20);
    EXPECT_FALSE(echoed.timedOut);
    EXPECT_EQ(echoed.out.size(), input.size());
    EXPECT_EQ(echoed.out, input);

    const Shell::Output both = run(sh("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero"), {}, {}, 20);
    EXPECT_FALSE(both.timedOut);
    EXPECT_EQ(both.out.size(), 1000000);
    EXPECT_EQ(both.err.size(), 1000000);
}

// Both sleep far past the wait for the run, and the background one holds the output open:
// only the deadline, ending the whole group, ends the run before that.
TEST(Shell, DeadlineEndsTheGroup)
{
    const Shell::Output output = run(sh("sleep 300 & sleep 300"), {}, {}, 0.5);
    EXPECT_TRUE(output.timedOut);
    EXPECT_TRUE(output.terminatedBySignal);
    EXPECT_EQ(output.status, SIGTERM);
}

TEST(Shell, CancellationEndsTheRunAndGivesItsOutput)
{
    {
        // A caller cancelled before the start launches nothing.
        QTemporaryDir folder;
        const QString mark = folder.filePath(QStringLiteral("ran"));
        CancellationToken token;
        token.cancel();
        EXPECT_THROW(awaitTask(Shell::run({QStringLiteral("touch"), mark}, std::nullopt, std::nullopt, {}, 20, token)),
                     Cancelled);
        EXPECT_FALSE(QFile::exists(mark));
    }
    {
        // Its deadline and its sleep lie past the wait for the run: only the cancellation ends it.
        CancellationToken token;
        QTimer::singleShot(300, [token] { token.cancel(); });
        const Shell::Output output = awaitTask(Shell::run(sh("sleep 300"), std::nullopt, std::nullopt, {}, 300, token));
        EXPECT_FALSE(output.timedOut);
        EXPECT_TRUE(output.terminatedBySignal);
        EXPECT_EQ(output.status, SIGTERM);
    }

    CancellationToken late;
    EXPECT_EQ(awaitTask(Shell::run(sh("printf done"), std::nullopt, std::nullopt, {}, 20, late)).out, "done");
    late.cancel(); // after the result: nothing left to end
}

TEST(Shell, DeadlineForcesAGroupThatIgnoresTermination)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("grandchild"));
    QElapsedTimer clock;
    clock.start();
    // The grandchild stays in the group; the main process ignores SIGTERM and never ends by
    // itself, so only the KILL ends the run before its wait gives up.
    const Shell::Output output =
        run(sh(QStringLiteral("sleep 300 & echo $! > '%1'; trap '' TERM; while :; do sleep 0.1; done")
                   .arg(pidFile)
                   .toUtf8()),
            {}, {}, 1);
    // The deadline and the grace before the KILL: a lower bound, which a busy machine only
    // lengthens.
    EXPECT_GE(clock.elapsed(), 3500);
    EXPECT_TRUE(output.timedOut);
    EXPECT_TRUE(output.terminatedBySignal);
    EXPECT_EQ(output.status, SIGKILL);
    const QStringList pid = test::fileLines(pidFile);
    ASSERT_EQ(pid.size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !test::isRunning(pid.front().toLongLong()); }));
}

TEST(Shell, OutputPastItsLimitEndsTheRunWithASentence)
{
    struct Case
    {
        const char *name;
        QStringList args;
        const char *sentence;
    };
    const Case cases[] = {
        {"standard output", sh("head -c 67108865 /dev/zero; sleep 300"),
         "\u201csh -c\u201d wrote more than 64 MB of output, so it was stopped."},
        {"standard error", sh("head -c 1048577 /dev/zero >&2; sleep 300"),
         "\u201csh -c\u201d wrote more than 1 MB of error output, so it was stopped."},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The deadline and the sleep lie past the wait for the run: only the limit ends it.
        try {
            run(entry.args, {}, {}, 300);
            ADD_FAILURE() << "no limit";
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence(), QString::fromUtf8(entry.sentence));
        }
    }
    // Right at the limits is fine.
    const Shell::Output full = run(sh("head -c 67108864 /dev/zero; head -c 1048576 /dev/zero >&2"), {}, {}, 20);
    EXPECT_EQ(full.out.size(), Shell::outputLimit);
    EXPECT_EQ(full.err.size(), Shell::errorLimit);
}

TEST(Shell, OverlaySetsAndRemovesVariables)
{
    const test::ScopedVariable base("TALVO_SHELL_TEST", "base");
    struct Case
    {
        const char *name;
        EnvironmentOverlay env;
        QByteArray expected;
    };
    const Case cases[] = {
        {"unchanged", {}, "base"},
        {"replaced", {{QStringLiteral("TALVO_SHELL_TEST"), QStringLiteral("new")}}, "new"},
        {"set to the empty text", {{QStringLiteral("TALVO_SHELL_TEST"), QString()}}, ""},
        {"removed", {{QStringLiteral("TALVO_SHELL_TEST"), std::nullopt}}, "unset"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(run(sh("printf %s \"${TALVO_SHELL_TEST-unset}\""), {}, entry.env).out, entry.expected);
    }
}

TEST(Shell, FindsTheProgramOnTheChildsPathAndRunsInTheFolder)
{
    QTemporaryDir tools;
    test::writeScript(tools.path(), QStringLiteral("greet"), QStringLiteral("printf 'hi %s' \"$1\""));
    const EnvironmentOverlay path{{QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/bin:/bin")}};
    EXPECT_EQ(run({QStringLiteral("greet"), QStringLiteral("there")}, {}, path).out, "hi there");

    QTemporaryDir folder;
    const QString canonical = QDir(folder.path()).canonicalPath();
    EXPECT_EQ(run({QStringLiteral("pwd")}, {}, {}, 20, folder.path()).text(), canonical);
}

TEST(Shell, CommandsThatCannotRunThrowASentence)
{
    struct Case
    {
        const char *name;
        QStringList args;
        std::optional<QString> directory;
        const char *mentions;
    };
    const Case cases[] = {
        {"a missing program", {QStringLiteral("talvo-no-such-tool")}, std::nullopt, "talvo-no-such-tool"},
        {"a missing program path", {QStringLiteral("./talvo-no-such-tool")}, std::nullopt, "talvo-no-such-tool"},
        {"a missing folder", {QStringLiteral("true")}, QStringLiteral("/nonexistent/place"), "/nonexistent/place"},
        {"no words at all", {}, std::nullopt, "command"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        try {
            run(entry.args, {}, {}, 20, entry.directory);
            ADD_FAILURE() << "ran";
        } catch (const Error &error) {
            EXPECT_TRUE(error.sentence().contains(QString::fromUtf8(entry.mentions))) << error.what();
        }
    }
}

TEST(Shell, TextTrimsOrNamesTheFailure)
{
    EXPECT_EQ(awaitTask(Shell::text(sh("printf '  hi\\n\\n\\n'"), std::nullopt, {})), QStringLiteral("hi"));

    struct Case
    {
        const char *name;
        QStringList args;
        const char *sentence;
    };
    const Case cases[] = {
        {"the last error line", sh("echo first >&2; echo last >&2; echo >&2; exit 1"), "sh -c: last"},
        {"the status when nothing was said", sh("echo out; exit 2"), "sh -c: exit 2"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        try {
            awaitTask(Shell::text(entry.args, std::nullopt, {}));
            ADD_FAILURE() << "succeeded";
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence(), QString::fromUtf8(entry.sentence));
        }
    }
}

} // namespace
} // namespace talvo

namespace talvo {
namespace {

Shell::Output runSharing(const QByteArray &script, double timeout = 20)
{
    return awaitTask(Shell::runSharingOutput(sh(script), std::nullopt, {}, timeout));
}

TEST(Shell, SharedOutputKeepsTheOrderOfBothStreams)
{
    const Shell::Output output = runSharing("echo one; echo two >&2; echo three; echo four >&2; exit 3");
    EXPECT_EQ(output.out, "one\ntwo\nthree\nfour\n");
    EXPECT_TRUE(output.err.isEmpty());
    EXPECT_EQ(output.status, 3);
}

TEST(Shell, SharedOutputPastItsLimitKeepsBothEnds)
{
    // 96 MiB of "a", then the last line on standard error: never a failure, the middle left out.
    const Shell::Output output = runSharing("printf head; head -c 100663296 /dev/zero | tr '\\0' a; echo tail >&2");
    EXPECT_EQ(output.status, 0);
    EXPECT_TRUE(output.out.startsWith("headaaaa"));
    EXPECT_TRUE(output.out.endsWith("aaaatail\n"));
    const QByteArray marker = QStringLiteral("\n[\u2026 33554441 bytes left out \u2026]\n").toUtf8();
    EXPECT_TRUE(output.out.contains(marker));
    EXPECT_EQ(output.out.size(), Shell::outputLimit + marker.size());
}

TEST(Shell, SharedOutputEndsTheGroupAtTheDeadline)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("grandchild"));
    const Shell::Output output =
        runSharing(QStringLiteral("echo started; sleep 60 & echo $! > '%1'; wait").arg(pidFile).toUtf8(), 1);
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.out, "started\n");
    const QStringList pid = test::fileLines(pidFile);
    ASSERT_EQ(pid.size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !test::isRunning(pid.front().toLongLong()); }));
}

} // namespace
} // namespace talvo
