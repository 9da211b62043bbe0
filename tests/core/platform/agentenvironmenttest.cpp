/*
 * Checks how the environment for agents and commands is put together: which variables are removed,
 * how PATH is completed, and how PATH is read from a login shell's output. The pure steps are
 * tested with plain values, the whole with small scripts acting as login shells. The last two
 * tests replace the shared environment that commands start from, so each seeds it again for the
 * tests that follow.
 */
#include "core/platform/shell.h"

#include "processfixtures.h"
#include "support/awaittask.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;

TEST(AgentEnvironment, ScrubsAgentMarkersAndCredentialsOnly)
{
    // The near misses mark the limits of the match: case counts, CLAUDE_CODE_ needs its last
    // underscore, and CURSOR_API_KEY is a whole name, so CURSOR_API_KEYS stays.
    const Environment given{
        {QStringLiteral("CLAUDECODE"), QStringLiteral("1")},
        {QStringLiteral("CLAUDE_CODE_ENTRYPOINT"), QStringLiteral("cli")},
        {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant")},
        {QStringLiteral("CURSOR_API_KEY"), QStringLiteral("c")},
        {QStringLiteral("CURSOR_AUTH_TOKEN"), QStringLiteral("c")},
        {QStringLiteral("TALVO_GITHUB_APP_ID"), QStringLiteral("1")},
        {QStringLiteral("TALVO_GITHUB_APP_KEY"), QStringLiteral("k")},
        {QStringLiteral("CLAUDECODEX"), QStringLiteral("stays")},
        {QStringLiteral("anthropic_api_key"), QStringLiteral("stays")},
        {QStringLiteral("claude_code_x"), QStringLiteral("stays")},
        {QStringLiteral("CURSOR_API_KEYS"), QStringLiteral("stays")},
        {QStringLiteral("HOME"), QStringLiteral("/home/someone")},
    };
    const Environment expected{
        {QStringLiteral("CLAUDECODEX"), QStringLiteral("stays")},
        {QStringLiteral("anthropic_api_key"), QStringLiteral("stays")},
        {QStringLiteral("claude_code_x"), QStringLiteral("stays")},
        {QStringLiteral("CURSOR_API_KEYS"), QStringLiteral("stays")},
        {QStringLiteral("HOME"), QStringLiteral("/home/someone")},
    };
    EXPECT_EQ(Shell::scrubbed(given), expected);
}

TEST(AgentEnvironment, CompletesThePathWithExistingToolFolders)
{
    const QStringList added{QStringLiteral("/h/.local/bin"), QStringLiteral("/h/.bun/bin"),
                            QStringLiteral("/opt/homebrew/bin")};
    // Replaces the disk check, so the result doesn't depend on the machine; just the .bun folder
    // counts as missing.
    const auto exists = [](const QString &folder) { return folder != QStringLiteral("/h/.bun/bin"); };
    struct Case
    {
        const char *name;
        QString path;
        QString expected;
    };
    // Components of the given path keep their order and even their duplicates, but empty ones, "."
    // and "bin" are dropped because they aren't absolute. Added folders go at the end, and one
    // already in the path is not added again, so /opt/homebrew/bin keeps its place in front.
    const Case cases[] = {
        {"appended in order", QStringLiteral("/usr/bin:/bin"),
         QStringLiteral("/usr/bin:/bin:/h/.local/bin:/opt/homebrew/bin")},
        {"empty and relative components dropped, duplicates kept", QStringLiteral(":/usr/bin::.:bin:/usr/bin:"),
         QStringLiteral("/usr/bin:/usr/bin:/h/.local/bin:/opt/homebrew/bin")},
        {"already there", QStringLiteral("/opt/homebrew/bin:/usr/bin"),
         QStringLiteral("/opt/homebrew/bin:/usr/bin:/h/.local/bin")},
        {"nothing", QString(), QStringLiteral("/h/.local/bin:/opt/homebrew/bin")},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(Shell::completedPath(entry.path, added, exists), entry.expected);
    }
}

TEST(AgentEnvironment, TakesThePathTheLoginShellPrintsAfterItsNoise)
{
    QTemporaryDir folder;
    const QString path = folder.path();
    // This is the PATH the fallback cases expect back when the login shell gives no answer.
    const test::ScopedVariable inherited("PATH", "/usr/bin:/bin");
    // An agent marker in the inherited environment, which must be gone from the result whether the
    // shell answers or not.
    const test::ScopedVariable marker("CLAUDE_CODE_SSE_PORT", "1234");
    // A deadline no run reaches: a shell that answers, or fails, must end the wait by itself.
    constexpr double never = 24 * 3600;
    struct Case
    {
        const char *name;
        QString shellBody; // "$3" is the command the environment is asked with
        double timeout;
        QString expectedPath;
    };
    // In the first case the profile prints a PATH line of its own, which must not be mistaken for
    // the answer. The hanging case uses exec, so the sleep replaces the shell and no child is left
    // running behind it.
    const Case cases[] = {
        {"profile noise first", QStringLiteral("echo 'PATH=/from/the/profile'; echo 'welcome'; exec /bin/sh -c \"$3\""),
         never, QStringLiteral("/usr/local/login:/usr/bin:/bin")},
        {"relative components", QStringLiteral("exec /bin/sh -c \"$3\""), never,
         QStringLiteral("/usr/local/login:/usr/bin:/bin")},
        // It sleeps past the wait for the environment: only the login shell's timeout ends it.
        {"a shell that hangs keeps the inherited PATH", QStringLiteral("exec sleep 300"), Shell::loginShellTimeout,
         QStringLiteral("/usr/bin:/bin")},
        {"a shell that fails before the environment", QStringLiteral("exit 1"), never, QStringLiteral("/usr/bin:/bin")},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The script sets a PATH with ".", an empty part and "relative" in it. After these are
        // dropped, /usr/local/login, /usr/bin and /bin remain, as the first two cases expect.
        const QString shell = test::writeScript(
            path, QStringLiteral("login"),
            QStringLiteral("PATH=.:/usr/local/login::/usr/bin:/bin:relative; export PATH\n") + entry.shellBody);
        const Environment built = awaitTask(Shell::agentEnvironment(shell, entry.timeout));
        // The home tool folders don't exist in the test home.
        EXPECT_EQ(built.value(QStringLiteral("PATH")), entry.expectedPath);
        EXPECT_FALSE(built.contains(QStringLiteral("CLAUDE_CODE_SSE_PORT")));
    }
}

TEST(AgentEnvironment, LoginShellPathIsReadAfterTheLastMarker)
{
    const QByteArray marker("MARK");
    // The variables start right behind the marker, with no line break between. The PATH line
    // before it is noise, so /real is taken.
    EXPECT_EQ(Shell::loginShellPath("PATH=/noise\nMARKHOME=/h\nPATH=/real\nX=1\n", marker), QStringLiteral("/real"));
    // The marker may also occur in the noise, so reading starts after its last occurrence.
    EXPECT_EQ(Shell::loginShellPath("MARK noise MARKPATH=/last\n", marker), QStringLiteral("/last"));
    EXPECT_EQ(Shell::loginShellPath("PATH=/no/marker\n", marker), std::nullopt);
    // A marker without a PATH line after it gives nullopt, just like output without a marker.
    EXPECT_EQ(Shell::loginShellPath("MARKHOME=/h\n", marker), std::nullopt);
}

TEST(AgentEnvironment, CommandsStartFromTheSharedCopy)
{
    // HOME is left out on purpose: the command must print "none" for it, which shows that it
    // doesn't inherit this process's own variables.
    Environment seeded{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                       {QStringLiteral("ONLY_IN_THE_COPY"), QStringLiteral("yes")}};
    Shell::setSharedEnvironment(seeded);
    const Shell::Output output =
        awaitTask(Shell::run({QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("printf '%s/%s' \"$ONLY_IN_THE_COPY\" \"${HOME-none}\"")},
                             std::nullopt, std::nullopt, {}, 20));
    // Seeds the shared copy before the check, so later tests don't run with this one.
    test::seedSharedEnvironment();
    EXPECT_EQ(output.out, "yes/none");
}

// A refresh that ends after a newer copy was put in place (its login shell slower) leaves
// that copy standing, and one that ends last of the refreshes still takes effect.
TEST(AgentEnvironment, ARefreshEndingAfterANewerCopyLeavesIt)
{
    const Environment newer{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                            {QStringLiteral("NEWER_COPY"), QStringLiteral("yes")}};
    // A QCoro task starts at once and runs to its first suspension, so this refresh is already
    // under way when the newer copy is set below.
    QCoro::Task<> older = Shell::refreshSharedEnvironment(); // runs up to its login shell
    Shell::setSharedEnvironment(newer);
    awaitTask(std::move(older));
    EXPECT_EQ(awaitTask(Shell::sharedEnvironment()).value(QStringLiteral("NEWER_COPY")), QStringLiteral("yes"));

    // This refresh starts after the newer copy was set, so it may replace it, and the extra
    // variable disappears.
    awaitTask(Shell::refreshSharedEnvironment());
    EXPECT_FALSE(awaitTask(Shell::sharedEnvironment()).contains(QStringLiteral("NEWER_COPY")));
    test::seedSharedEnvironment();
}

} // namespace
} // namespace talvo
