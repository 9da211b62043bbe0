#include "core/platform/pacedwork.h"

#include "support/awaittask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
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
    QElapsedTimer clock;
    clock.start();
    QList<qint64> starts;
    QList<qint64> costs;
    PacedWork work([&] {
        const qint64 at = clock.nsecsElapsed();
        starts.append(at);
        QThread::msleep(5);
        costs.append(clock.nsecsElapsed() - at);
    });
    work.ask();
    ASSERT_TRUE(test::waitUntil([&] {
        work.ask();
        return starts.size() >= 2;
    }));
    // A run of d is followed by d / share - d of rest, however often it is asked for; a coarse
    // timer may fire a little early.
    const qint64 rest = starts.at(1) - (starts.at(0) + costs.at(0));
    EXPECT_GE(double(rest), 0.9 * double(costs.at(0)) * (1.0 / PacedWork::share - 1.0));
}

} // namespace
} // namespace talvo
