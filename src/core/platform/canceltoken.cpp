/*
 * Cancels work within one thread through a flag and a signal shared by a token's copies; the flag
 * is a plain bool, so nothing here guards against other threads.
 */
#include "core/platform/canceltoken.h"

#include <QObject>

namespace talvo {

namespace detail {

class CancelState : public QObject
{
    Q_OBJECT
public:
    bool cancelled = false;

Q_SIGNALS:
    void cancelRequested();
};

} // namespace detail

const char *Cancelled::what() const noexcept
{
    return "cancelled";
}

CancelToken::CancelToken()
    : m_state(std::make_shared<detail::CancelState>())
{
}

void CancelToken::cancel() const
{
    if (m_state->cancelled)
        return;
    // Set before the signal, so actions it runs already see the token as cancelled and a nested
    // cancel() returns at once.
    m_state->cancelled = true;
    Q_EMIT m_state->cancelRequested();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

void CancelToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw Cancelled();
}

void CancelToken::onCancel(QObject *context, std::function<void()> action) const
{
    if (m_state->cancelled) {
        action();
        return;
    }
    QObject::connect(m_state.get(), &detail::CancelState::cancelRequested, context, std::move(action),
                     Qt::SingleShotConnection);
}

} // namespace talvo

#include "canceltoken.moc"
