/*
 * Keeps a list of waiters per key, where the key's presence means taken and an empty list means
 * nobody waits. take() inserts the key or suspends on a promise; give() and leave() settle that
 * promise with true or false. Both remove the waiter under the lock first, so a promise is settled
 * once.
 */
#include "core/platform/turnqueue.h"

#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>

namespace talvo {

namespace {

void settle(QPromise<bool> &promise, bool granted)
{
    promise.addResult(granted);
    promise.finish();
}

} // namespace

// Waiters still queued are refused, so their take() throws Cancelled.
TurnQueue::~TurnQueue()
{
    const std::lock_guard lock(m_lock);
    for (QList<Waiter> &waiters : m_waiting) {
        for (Waiter &waiter : waiters)
            settle(*waiter.promise, false);
    }
}

QCoro::Task<> TurnQueue::take(QString key, CancellationToken cancel)
{
    QFuture<bool> turn;
    quint64 id = 0;
    {
        // The scope ends before the co_await, since the mutex must not stay locked while the
        // coroutine is suspended.
        const std::lock_guard lock(m_lock);
        const auto found = m_waiting.find(key);
        if (found == m_waiting.end()) {
            m_waiting.insert(key, {});
            co_return;
        }
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        turn = promise->future();
        id = ++m_nextId;
        found->append(Waiter{id, std::move(promise)});
    }

    QObject waiting; // the cancellation callback ends with the wait
    cancel.onCancel(&waiting, [this, key, id] { leave(key, id); });
    const bool granted = co_await turn;
    if (!granted)
        throw Cancelled();
}

void TurnQueue::give(const QString &key)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_waiting.find(key);
    if (found == m_waiting.end())
        return;
    if (found->isEmpty()) {
        m_waiting.erase(found);
        return;
    }
    // The key stays in the hash, so a newcomer cannot slip in before the chosen waiter resumes.
    const Waiter next = found->takeFirst();
    settle(*next.promise, true);
}

void TurnQueue::leave(const QString &key, quint64 id)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_waiting.find(key);
    if (found == m_waiting.end())
        return;
    // Finding no match means give() already granted the turn, and that grant stands.
    for (qsizetype i = 0; i < found->size(); ++i) {
        if (found->at(i).id == id) {
            const Waiter leaving = found->takeAt(i);
            settle(*leaving.promise, false);
            return;
        }
    }
}

bool TurnQueue::isTaken(const QString &key) const
{
    const std::lock_guard lock(m_lock);
    return m_waiting.contains(key);
}

qsizetype TurnQueue::waiting(const QString &key) const
{
    const std::lock_guard lock(m_lock);
    return m_waiting.value(key).size();
}

} // namespace talvo
