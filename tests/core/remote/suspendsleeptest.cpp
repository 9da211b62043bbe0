#include "core/remote/suspendsleep.h"
#include "core/platform/wakewatch.h"
#include "support/awaittask.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// A boot clock that stands still unless the test moves it, as while the computer sleeps.
struct StillClock
{
    std::chrono::milliseconds now{1000};
    BootClock clock()
    {
        return [this] { return now; };
    }
};

TEST(SuspendSleep, AWakeAfterTheDeadlineEndsTheWaitAtOnce)
{
    WakeWatch wake;
    StillClock boot;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        const CancellationToken uncancelled;
        const BootClock clock = boot.clock();
        co_await sleepCountingSuspend(24h, uncancelled, &wake, clock);
        done = true;
    };
    auto waiting = body();
    spinFor(20ms);
    Q_EMIT wake.woke(); // woke, but the day isn't over
    spinFor(20ms);
    EXPECT_FALSE(done);

    boot.now += 24h; // the computer slept through the rest of it
    Q_EMIT wake.woke();
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

TEST(SuspendSleep, EndsByItsClockOrByCancelling)
{
    QElapsedTimer elapsed;
    elapsed.start();
    awaitTask(sleepCountingSuspend(30ms, {}, nullptr));
    EXPECT_GE(elapsed.elapsed(), 30);

    CancellationToken cancel;
    StillClock boot;
    auto waiting = sleepCountingSuspend(1h, cancel, nullptr, boot.clock());
    cancel.cancel();
    awaitTask(std::move(waiting), 1000ms);

    awaitTask(sleepCountingSuspend(1h, cancel, nullptr, boot.clock()), 1000ms); // cancelled before
}

} // namespace
} // namespace talvo::test
