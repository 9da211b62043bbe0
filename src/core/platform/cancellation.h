#pragma once

#include <QMetaObject>

#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace talvo {

namespace detail {
class CancellationSource;
}

// Thrown by a waiting function whose work its owner cancelled. It is deliberately not a
// talvo::Error: the owner asked for it, so there is no sentence to show anyone.
class Cancelled : public std::exception
{
public:
    const char *what() const noexcept override;
};

// A shared flag that a waiting task checks and listens to. Copies share one flag: the
// owner keeps a copy, hands another to the task, and cancels when the task is superseded.
// cancel() may be called from any thread; callbacks run in their context's thread.
class CancellationToken
{
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // Whether both are copies of one token.
    bool sameAs(const CancellationToken &other) const { return m_source == other.m_source; }

    // Calls `callback` once, in the thread of `context`, when the token is cancelled; at
    // once (in the calling thread) when it already is. Destroying `context` drops it.
    QMetaObject::Connection onCancel(const QObject *context, std::function<void()> callback) const;

private:
    std::shared_ptr<detail::CancellationSource> m_source;
};

} // namespace talvo
