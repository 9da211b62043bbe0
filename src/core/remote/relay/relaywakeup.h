#pragma once

#include <QList>
#include <QObject>

#include <coroutine>

namespace talvo {

// Where the relay's coroutines wait for a change. Unlike awaiting a signal, any number of
// wakes between two waits is safe: each waiter is resumed once, on a later turn of the event
// loop, and never after this object is gone.
class RelayWakeup : public QObject
{
public:
    using QObject::QObject;

    auto next()
    {
        struct Awaiter
        {
            RelayWakeup &wakeup;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter) { wakeup.m_waiters.append(waiter); }
            void await_resume() const noexcept { }
        };
        return Awaiter{*this};
    }

    void wake()
    {
        const QList<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (const std::coroutine_handle<> waiter : waiters)
            QMetaObject::invokeMethod(
                this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

private:
    QList<std::coroutine_handle<>> m_waiters;
};

} // namespace talvo
