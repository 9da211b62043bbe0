#pragma once

// Work that would hold up the event loop, run on a thread of its own and awaited.

#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

namespace talvo {

namespace offthread_detail {

// What a worker thread hands back: the value or the exception it threw.
template<typename T>
struct Outcome
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

} // namespace offthread_detail

// Runs `work` on a detached thread of its own and resumes the awaiting coroutine on its
// own thread, at a later turn of its event loop, with the result, or rethrows there what
// `work` threw. Keep the task in a variable (or hand it back) before awaiting it: g++ 12
// destroys a lambda temporary inside a co_await expression twice.
template<typename T, typename Work>
QCoro::Task<T> runOffThread(Work work)
{
    QPromise<offthread_detail::Outcome<T>> promise;
    QFuture<offthread_detail::Outcome<T>> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
        offthread_detail::Outcome<T> outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                outcome.value = true;
            } else {
                outcome.value = work();
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise.addResult(std::move(outcome));
        promise.finish();
    }).detach();

    // Awaited through a watcher, whose signal comes at a later turn of the event loop even when
    // the work ended before this awaits it: the caller finds the same state after its call on a
    // busy machine as on a quiet one.
    QFutureWatcher<offthread_detail::Outcome<T>> watcher;
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    offthread_detail::Outcome<T> outcome = future.takeResult();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome.value);
}

// Frees `value` on a thread of its own: thousands of records take milliseconds to free, which
// the event loop need not wait for. Only for values that any thread may free, such as
// records of implicitly shared Qt values.
template<typename T>
void releaseOffThread(T value)
{
    std::thread([value = std::move(value)]() mutable { const T released = std::move(value); }).detach();
}

} // namespace talvo
