/*
 * Checks how Tools finds programs on the path and how Permissions reports accessibility. The tests
 * put small scripts on a path of their own and remove them again, and look() reads that path as a
 * coroutine which they wait for. What a look finds is kept in the Tools object, so a later look
 * starts from the earlier answers.
 */
#include "core/app/tools.h"
#include "core/app/permissions.h"

#include "core/platform/shell.h"
#include "core/platform/sleep.h"

#include "support/awaittask.h"
#include "support/sharedenvironment.h"
#include "support/toolpath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;

using FakeTools = test::ToolPath;

TEST(Tools, StartsHopefulAndFindsWhatIsOnThePath)
{
    FakeTools fakes;
    Tools tools(fakes.refresh());
    // Before the first look no program is listed, yet both yes-or-no answers start as true, so
    // nothing is called missing before it was looked for.
    EXPECT_TRUE(tools.installed().isEmpty());
    EXPECT_TRUE(tools.cursorHasACP());
    EXPECT_TRUE(tools.commandLineTools());

    // The steps build on each other: one Tools object goes through them in order, and the last
    // expects the false that "acp missing" left behind. Its own "exit 0" is not written, since
    // cursor is false there.
    const struct
    {
        const char *name;
        bool git;
        bool cursor;
        const char *acp; // the body of cursor-agent
        QSet<QString> installed;
        bool hasACP;
        bool commandLineTools;
    } steps[] = {
        {"everything", true, true, "exit 0", {QStringLiteral("claude"), QStringLiteral("cursor")}, true, true},
        {"acp missing", true, true, "exit 1", {QStringLiteral("claude"), QStringLiteral("cursor")}, false, true},
        // Cursor gone: its acp answer stays as it was.
        {"cursor gone, no git", false, false, "exit 0", {QStringLiteral("claude")}, false, false},
    };
    // Put once and not removed, so claude is in each expected set. git decides commandLineTools
    // and isn't listed in installed.
    fakes.put(QStringLiteral("claude"), QStringLiteral("exit 0"));
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.git ? fakes.put(QStringLiteral("git"), QStringLiteral("echo git version 2.39"))
                 : fakes.remove(QStringLiteral("git"));
        step.cursor ? fakes.put(QStringLiteral("cursor-agent"), QString::fromUtf8(step.acp))
                    : fakes.remove(QStringLiteral("cursor-agent"));
        awaitTask(tools.look());
        EXPECT_EQ(tools.installed(), step.installed);
        EXPECT_EQ(tools.cursorHasACP(), step.hasACP);
        EXPECT_EQ(tools.commandLineTools(), step.commandLineTools);
        EXPECT_FALSE(tools.looking());
    }
}

TEST(Tools, AnOlderLookNeverOverwritesANewerOne)
{
    FakeTools fakes;
    fakes.put(QStringLiteral("codex"), QStringLiteral("exit 0"));
    // The delay keeps the older look waiting while codex is removed and the newer look runs.
    Tools slow(fakes.refresh(400ms));
    bool firstDone = false;
    // The coroutine reaches slow and firstDone through the lambda's captures, so the lambda needs
    // a name and has to outlive it.
    const auto first = [&]() -> QCoro::Task<> {
        co_await slow.look();
        firstDone = true;
    };
    // A QCoro task runs at once up to its first wait, so looking() can be true on the very next
    // line.
    auto older = first();
    EXPECT_TRUE(slow.looking());
    // The newer look finds codex gone, and ends before the older one resumes.
    fakes.remove(QStringLiteral("codex"));
    // The same object, with the refresh's delay already running for the older look.
    awaitTask(slow.look());
    // The older look has to be over before the result is read, since its end is the moment at
    // which it could bring codex back.
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(slow.installed().isEmpty());
    EXPECT_FALSE(slow.looking());
}

TEST(Tools, HangingAcpCheckCountsAsMissingAtItsDeadline)
{
    FakeTools fakes;
    fakes.put(QStringLiteral("git"), QStringLiteral("exit 0"));
    // It sleeps past the wait for the look: only the check's deadline ends it before that.
    fakes.put(QStringLiteral("cursor-agent"), QStringLiteral("exec /bin/sleep 300"));
    Tools tools(fakes.refresh());
    QElapsedTimer clock;
    clock.start();
    awaitTask(tools.look(), std::chrono::milliseconds(40000));
    // The deadline itself: a lower bound, which a busy machine only lengthens.
    EXPECT_GE(clock.elapsed(), 14500);
    // The program itself is there, so a failed check costs only the acp answer.
    EXPECT_TRUE(tools.installed().contains(QStringLiteral("cursor")));
    EXPECT_FALSE(tools.cursorHasACP());
}

TEST(Tools, InstallHintsAreLinuxCommands)
{
    EXPECT_EQ(Tools::installCommands().keys().size(), 3);
    // Iterating the map gives its values, the commands, and not the keys.
    for (const QString &command : Tools::installCommands())
        EXPECT_FALSE(command.contains(QStringLiteral("brew"))) << command.toStdString();
    EXPECT_EQ(Tools::installCommands().value(QStringLiteral("codex")), QStringLiteral("npm install -g @openai/codex"));
    EXPECT_FALSE(Tools::needs().value(QStringLiteral("codex")).contains(QStringLiteral("brew")));
}

TEST(Permissions, AccessibilityIsTrustedWithoutAPrompt)
{
    Permissions permissions;
    EXPECT_FALSE(permissions.accessibility());
    int told = 0;
    // Connected before the first request, so the count covers both; the second changes nothing and
    // must stay silent.
    QObject::connect(&permissions, &Permissions::accessibilityChanged, [&told] { ++told; });
    permissions.askForAccessibility();
    permissions.askForAccessibility();
    EXPECT_TRUE(permissions.accessibility());
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace talvo
