#pragma once

#include "core/platform/turnqueue.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace talvo {

// The one turn of remote access: its operations and check-ins each hold it while they run,
// so that none acts on what another is halfway through changing. The turn goes back when
// the holder drops it, unless the owner of the queue went first.
class RemoteAccessTurn
{
public:
    // Waits for the turn; throws Cancelled when the owner goes meanwhile or `cancel` is
    // cancelled first. (Callers name their arguments: g++ 12 destroys temporaries made
    // inside a co_await expression twice.)
    static QCoro::Task<RemoteAccessTurn> take(QObject *owner, TurnQueue &turns, CancellationToken cancel)
    {
        QPointer<QObject> guard(owner);
        const QString turn = key();
        co_await turns.take(turn, std::move(cancel));
        co_return RemoteAccessTurn(std::move(guard), turns);
    }

    RemoteAccessTurn(RemoteAccessTurn &&other) noexcept
        : m_owner(std::move(other.m_owner))
        , m_turns(std::exchange(other.m_turns, nullptr))
    {
    }
    RemoteAccessTurn &operator=(RemoteAccessTurn &&) = delete;
    RemoteAccessTurn(const RemoteAccessTurn &) = delete;
    ~RemoteAccessTurn()
    {
        if (m_turns && m_owner)
            m_turns->give(key());
    }

private:
    RemoteAccessTurn(QPointer<QObject> owner, TurnQueue &turns)
        : m_owner(std::move(owner))
        , m_turns(&turns)
    {
    }
    static QString key() { return QStringLiteral("remote"); }

    QPointer<QObject> m_owner;
    TurnQueue *m_turns;
};

} // namespace talvo
