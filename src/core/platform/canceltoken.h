#pragma once

#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace talvo {

// Thrown by a waiting function whose work its owner cancelled. It is deliberately not a
// talvo::Error: the owner asked for it, so there is no sentence to show anyone.
class Cancelled : public std::exception
{
public:
    const char *what() const noexcept override;
};

namespace detail {
class CancelState;
}

// The owner's way to stop a task it started: a flag plus a notification. Copies share one
// flag, so the owner keeps one copy and hands the others to the task, which aborts its
// network replies when the flag is set. Made and used on one thread (the main thread).
class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const; // throws Cancelled

    // Runs `action` once when the token is cancelled, or right away when it already is;
    // never after `context` is destroyed.
    void onCancel(QObject *context, std::function<void()> action) const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};

} // namespace talvo
