#pragma once

// Awaiting coroutines inside a test:
//
//     const Job job = awaitTask(runner.stopJob("a"));           // result, or the task's exception
//     EXPECT_THROW(awaitTask(runner.stopJob("..")), RunnerError);
//     ASSERT_TRUE(waitUntil([&] { return fake.isClientGone(0); }));
//
// Both spin the event loop. (QCoro::waitFor never returns when the task throws.) A task that
// has not ended by the deadline fails the test with a std::runtime_error instead of hanging
// it; the task's frame shares nothing with the caller's, so it may go on running safely.

#include <QCoroTask>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace talvo::test {

inline constexpr std::chrono::milliseconds defaultDeadline{30000};

template<class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = defaultDeadline)
{
    struct Outcome
    {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        bool done = false;
        QEventLoop *loop = nullptr;
    };
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                outcome->value.emplace(co_await task);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
        if (outcome->loop)
            outcome->loop->quit();
    }(std::move(task), outcome);

    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        throw std::runtime_error("the awaited task did not finish before its deadline");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Spins the event loop until `condition` holds; false when the deadline passed first.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline = defaultDeadline);

// Spins the event loop for a while.
void spinFor(std::chrono::milliseconds duration);

// Spins the event loop until a timer started now, due `after` from now, has fired, running
// `then` as it fires; false when the deadline passed first. Qt fires timers in the order they
// fall due, a zero one after every timer already due (which a posted call such as spinFor(0ms)
// is not), so whatever was due before it has run, however busy the machine, and whatever falls
// due later (a wait the code under test started earlier for longer) has not: `then` acts or
// looks in between.
bool passTimer(std::chrono::milliseconds after, const std::function<void()> &then = {});

} // namespace talvo::test
