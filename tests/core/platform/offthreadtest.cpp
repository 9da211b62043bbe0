// Work on a thread of its own: its value, or what it threw, comes back to the awaiting thread.
#include "core/platform/offthread.h"
#include "core/platform/error.h"
#include "support/awaittask.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace talvo {
namespace {

// Awaits `task` and says whether the await resumed on the application's thread.
template<typename T>
QCoro::Task<bool> resumesOnTheApplicationThread(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const Error &) {
    }
    co_return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST(RunOffThread, HandsBackTheValueOrRethrowsWhatTheWorkThrew)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker = caller;
    QCoro::Task<QString> value = runOffThread<QString>([&worker] {
        worker = std::this_thread::get_id();
        return QStringLiteral("read");
    });
    EXPECT_EQ(test::awaitTask(std::move(value)), QStringLiteral("read"));
    EXPECT_NE(worker, caller);

    bool ran = false;
    QCoro::Task<> done = runOffThread<void>([&ran] { ran = true; });
    test::awaitTask(std::move(done));
    EXPECT_TRUE(ran);

    // The failing work of either kind leaves its outcome's value unset.
    QCoro::Task<int> failing = runOffThread<int>([]() -> int { throw Error(QStringLiteral("no value")); });
    EXPECT_THROW(test::awaitTask(std::move(failing)), Error);
    QCoro::Task<> failingVoid = runOffThread<void>([] { throw Error(QStringLiteral("no write")); });
    try {
        test::awaitTask(std::move(failingVoid));
        ADD_FAILURE() << "the work's error was lost";
    } catch (const Error &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("no write"));
    }

    QCoro::Task<> work = runOffThread<void>([] { throw Error(QStringLiteral("thrown over there")); });
    EXPECT_TRUE(test::awaitTask(resumesOnTheApplicationThread(std::move(work))));
}

} // namespace
} // namespace talvo
