#pragma once

#include "core/platform/cancellation.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <mutex>

template<typename T>
class QPromise;

namespace talvo {

// Turns handed out one holder at a time per key, oldest waiter first. A key is free, taken,
// or taken with waiters; a turn passes straight from its holder to the next waiter. Any
// thread may take and give; a waiter resumes on its own thread.
class TurnQueue
{
public:
    TurnQueue() = default;
    TurnQueue(const TurnQueue &) = delete;
    TurnQueue &operator=(const TurnQueue &) = delete;
    ~TurnQueue();

    // Returns when the caller holds the key's turn. A wait that `cancel` ends leaves the
    // queue and throws Cancelled; the caller then holds nothing.
    QCoro::Task<> take(QString key, CancellationToken cancel = {});
    // Ends the holder's turn: the oldest waiter gets it, or the key becomes free.
    void give(const QString &key);

    bool isTaken(const QString &key) const;
    qsizetype waiting(const QString &key) const;

private:
    struct Waiter
    {
        quint64 id = 0;
        std::shared_ptr<QPromise<bool>> promise; // true: the turn; false: the wait was cancelled
    };

    void leave(const QString &key, quint64 id);

    mutable std::mutex m_lock;
    QHash<QString, QList<Waiter>> m_waiting; // present: taken
    quint64 m_nextId = 0;
};

} // namespace talvo
