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
    int reads = 0;
    BootClock clock()
    {
        return [this] {
            ++reads;
            return now;
        };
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
    // The deadline and what is left of it: the wait has begun.
    ASSERT_TRUE(waitUntil([&] { return boot.reads == 2; }));
    Q_EMIT wake.woke(); // woke, but the day isn't over
    // The wake is weighed against the clock again before anything ends.
    ASSERT_TRUE(waitUntil([&] { return boot.reads == 3 || done; }));
    spinFor(0ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(boot.reads, 3);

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
    awaitTask(std::move(waiting));

    awaitTask(sleepCountingSuspend(1h, cancel, nullptr, boot.clock())); // cancelled before
}

} // namespace
} // namespace talvo::test
