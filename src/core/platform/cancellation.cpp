/*
 * Lets an owner cancel work on any thread through a shared atomic flag and a Qt signal, which
 * copies of a token reach through one source object.
 */
#include "core/platform/cancellation.h"

#include <QObject>

#include <atomic>

namespace talvo {

namespace detail {

class CancellationSource : public QObject
{
    Q_OBJECT
public:
    std::atomic_bool cancelled = false;

Q_SIGNALS:
    void cancelRequested();
};

} // namespace detail

const char *Cancelled::what() const noexcept { return "cancelled"; }

CancellationToken::CancellationToken()
    : m_source(std::make_shared<detail::CancellationSource>())
{
}

void CancellationToken::cancel() const
{
    // The exchange lets only the first of several cancelling threads send the signal.
    if (!m_source->cancelled.exchange(true))
        Q_EMIT m_source->cancelRequested();
}

bool CancellationToken::isCancelled() const { return m_source->cancelled.load(); }

QMetaObject::Connection CancellationToken::onCancel(const QObject *context, std::function<void()> callback) const
{
    // The signal may race with the check below; the shared flag lets only one of them call.
    auto called = std::make_shared<std::atomic_bool>(false);
    auto callOnce = [called, callback = std::move(callback)] {
        if (!called->exchange(true))
            callback();
    };
    const QMetaObject::Connection connection =
        QObject::connect(m_source.get(), &detail::CancellationSource::cancelRequested, context, callOnce);
    // Checked after connecting: a cancel that came before the connection sent its signal unheard,
    // and checking first would leave a gap between the two.
    if (isCancelled())
        callOnce();
    return connection;
}

} // namespace talvo

#include "cancellation.moc"
