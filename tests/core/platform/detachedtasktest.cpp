// Tasks that nobody awaits: started on the next turn of the event loop, their failures logged.
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/sleep.h"
#include "support/awaittask.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace talvo {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> mark(bool &started)
{
    started = true;
    co_return;
}

TEST(RunLater, StartsTheTaskOnTheNextTurnOfTheEventLoopOnly)
{
    bool started = false;
    runLater([&started] { return mark(started); }, Logger::runner(), QStringLiteral("marking failed: "));
    EXPECT_FALSE(started); // the caller finishes its own steps first
    EXPECT_TRUE(test::waitUntil([&] { return started; }));

    bool startedForGone = false;
    auto context = std::make_unique<QObject>();
    runLater([&startedForGone] { return mark(startedForGone); }, Logger::runner(), QStringLiteral("marking failed: "),
             context.get());
    context.reset();
    // A task asked for after it starts at a later turn than it would have.
    bool startedAfter = false;
    runLater([&startedAfter] { return mark(startedAfter); }, Logger::runner(), QStringLiteral("marking failed: "));
    ASSERT_TRUE(test::waitUntil([&] { return startedAfter; }));
    EXPECT_FALSE(startedForGone);
}

TEST(RunLater, LogsTheFailureOfTheTaskAsAPhraseAndItsSentence)
{
    runLater([]() -> QCoro::Task<> { throw Error(QStringLiteral("The disk is full.")); }, Logger::runner(),
             QStringLiteral("keeping the answers failed: "));
    EXPECT_TRUE(test::waitUntil(
        [] {
            const QList<RecentLogLine> lines = recentLogLines();
            return !lines.isEmpty()
                && lines.last().line.endsWith(QStringLiteral("keeping the answers failed: The disk is full."));
        },
        5s));
}

TEST(FinishWithin, ServesEventsUntilTheTaskEndsOrTheLimitPasses)
{
    struct Case
    {
        const char *name;
        std::chrono::milliseconds taskLasts;
        bool ended;
    };
    for (const Case &c : {Case{"ends in time", 20ms, true}, Case{"outlasts the limit", 10s, false}}) {
        SCOPED_TRACE(c.name);
        CancellationToken cancel;
        bool served = false;
        QTimer::singleShot(0, [&served] { served = true; });
        EXPECT_EQ(
            finishWithin(sleepFor(c.taskLasts, cancel), 200ms, Logger::runner(), QStringLiteral("waiting failed: ")),
            c.ended);
        EXPECT_TRUE(served) << "the thread kept serving events while it waited";
        cancel.cancel();
    }

    // A task that has ended by the time it is handed over needs no loop; one that fails ends too.
    const auto failing = []() -> QCoro::Task<> {
        throw Error(QStringLiteral("The bus went away."));
        co_return; // a coroutine, so that the failure is the task's
    };
    EXPECT_TRUE(finishWithin(failing(), 200ms, Logger::runner(), QStringLiteral("closing failed: ")));
    EXPECT_TRUE(test::waitUntil(
        [] {
            const QList<RecentLogLine> lines = recentLogLines();
            return !lines.isEmpty() && lines.last().line.endsWith(QStringLiteral("closing failed: The bus went away."));
        },
        5s));
}

} // namespace
} // namespace talvo
