#include "core/platform/pacedwork.h"

#include "support/awaittask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

TEST(PacedWork, ManyAsksInATurnRunItOnceOnTheNext)
{
    int runs = 0;
    PacedWork work([&] { ++runs; });
    for (int i = 0; i < 5; ++i)
        work.ask();
    EXPECT_EQ(runs, 0) << "never inside the change that asks";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    // Cheap work waits for nothing.
    work.ask();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

// A change told while the work runs may come after what the work read: it is run for again.
TEST(PacedWork, AnAskDuringTheWorkIsNotLost)
{
    int runs = 0;
    PacedWork *self = nullptr;
    PacedWork work([&] {
        if (++runs == 1)
            self->ask();
    });
    self = &work;
    work.ask();
    ASSERT_TRUE(test::waitUntil([&] { return runs == 2; }));
}

// Costly work, asked for again and again, keeps to its share of the time.
TEST(PacedWork, CostlyWorkRestsInProportionToItsCost)
{
    int runs = 0;
    PacedWork work([&] {
        ++runs;
        QThread::msleep(5);
    });
    QElapsedTimer clock;
    clock.start();
    work.ask();
    while (clock.elapsed() < 400) {
        work.ask();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // 5 ms of work is followed by 5 / share - 5 ms of rest: a few runs in 400 ms, not eighty.
    EXPECT_GE(runs, 2);
    EXPECT_LE(runs, 1 + int(400 * PacedWork::share / 5) + 1);
}

} // namespace
} // namespace talvo
