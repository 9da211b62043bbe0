#include "core/runner/httptransport.h"

#include "core/platform/cancellation.h"
#include "core/runner/runnererror.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QThread>

#include <QCoroNetworkReply>
#include <QCoroTask>

#include <coroutine>

namespace talvo {

namespace {

enum class AbortReason { none, cancelled, tooLarge };

// Owns one reply: when dropped it stops the reply if it still runs and deletes it later.
// It remembers why we aborted it ourselves, because Qt reports our abort, a cancel and an
// idle timeout all as the same OperationCanceledError.
class ReplyHandle
{
public:
    ReplyHandle(QNetworkReply *reply, const CancellationToken &cancel)
        : m_reply(reply)
        , m_reason(std::make_shared<AbortReason>(AbortReason::none))
    {
        cancel.onCancel(reply, [reply, reason = m_reason] {
            if (*reason == AbortReason::none)
                *reason = AbortReason::cancelled;
            reply->abort();
        });
    }
    ReplyHandle(const ReplyHandle &) = delete;
    ReplyHandle &operator=(const ReplyHandle &) = delete;
    ~ReplyHandle()
    {
        // Deleting a reply does not end its request, so one still running is aborted first.
        // (Qt warns when the reply already carries the error of its HTTP status, and aborts it
        // all the same.) The reply's own connections stay: Qt's abort travels through them.
        if (!m_reply->isFinished()) {
            *m_reason = AbortReason::cancelled;
            m_reply->abort();
        }
        m_reply->deleteLater();
    }

    QNetworkReply *get() const { return m_reply; }

    void abort(AbortReason reason)
    {
        if (*m_reason == AbortReason::none)
            *m_reason = reason;
        m_reply->abort();
    }

    // Throws what ended the reply when it did not bring an HTTP answer.
    void throwIfFailed() const
    {
        switch (*m_reason) {
        case AbortReason::cancelled:
            throw Cancelled();
        case AbortReason::tooLarge:
            throw RunnerError(QStringLiteral("The runner's answer is larger than Talvo accepts."));
        case AbortReason::none:
            break;
        }
        const QNetworkReply::NetworkError error = m_reply->error();
        if (hasStatus() && !brokeOff(error))
            return; // an HTTP answer; Qt's errors for 4xx and 5xx are the check's business
        if (error == QNetworkReply::NoError)
            throw RunnerTransportError(RunnerTransportError::Reason::broken, QStringLiteral("no answer"));
        throw RunnerTransportError(reasonFor(error), m_reply->errorString());
    }

    // Qt 6.4 now and then finishes a reply whose connection closed before the promised
    // Content-Length as if it had ended well. Qt drops the header when it decompresses an
    // answer, so a length that is still there counts the bytes we read.
    void throwIfCut(qint64 received) const
    {
        bool known = false;
        const qint64 promised = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        if (known && promised != received) {
            throw RunnerTransportError(RunnerTransportError::Reason::broken,
                                       QStringLiteral("the answer ended before its Content-Length"));
        }
    }

    bool hasStatus() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

    RunnerResponse response() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return {status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt, m_reply->rawHeaderPairs()};
    }

private:
    // Failures of the connection itself, as opposed to Qt's names for HTTP statuses.
    static bool brokeOff(QNetworkReply::NetworkError error)
    {
        return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
            || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
    }

    static RunnerTransportError::Reason reasonFor(QNetworkReply::NetworkError error)
    {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return RunnerTransportError::Reason::unreachable;
        case QNetworkReply::OperationCanceledError: // the idle timeout: our own aborts are known
        case QNetworkReply::TimeoutError:
            return RunnerTransportError::Reason::timedOut;
        default:
            return RunnerTransportError::Reason::broken;
        }
    }

    QNetworkReply *m_reply;
    std::shared_ptr<AbortReason> m_reason;
};

// Suspends until the reply emits `signal` or finishes; does not suspend when `ready` holds.
template<class Signal>
class ReplySignal
{
public:
    ReplySignal(QNetworkReply *reply, bool ready, Signal signal)
        : m_reply(reply)
        , m_ready(ready)
        , m_signal(signal)
    {
    }

    bool await_ready() const noexcept { return m_ready || m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        m_fired = QObject::connect(m_reply, m_signal, m_reply, [this] { resume(); });
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this] { resume(); });
    }

    void await_resume() noexcept {}

private:
    void resume()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_finished);
        if (auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    QNetworkReply *m_reply;
    bool m_ready;
    Signal m_signal;
    std::coroutine_handle<> m_waiter;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_finished;
};

QNetworkReply *start(const RunnerRequest &request)
{
    const QString scheme = request.url.scheme();
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        throw RunnerError(QStringLiteral("The runner's address must begin with http:// or https://."));

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkAccessManager &network = request.network ? *request.network : runnerNetwork();
    return request.body ? network.sendCustomRequest(networkRequest, request.method, *request.body)
                        : network.sendCustomRequest(networkRequest, request.method);
}

class HttpBodyStream final : public RunnerBodyStream
{
public:
    explicit HttpBodyStream(std::unique_ptr<ReplyHandle> reply)
        : m_reply(std::move(reply))
    {
    }

    RunnerResponse response() const override { return m_reply->response(); }

    QCoro::Task<std::optional<QByteArray>> nextChunk() override
    {
        QNetworkReply *reply = m_reply->get();
        co_await ReplySignal(reply, reply->bytesAvailable() > 0, &QNetworkReply::readyRead);
        if (reply->bytesAvailable() > 0) {
            QByteArray chunk = reply->readAll();
            m_received += chunk.size();
            co_return chunk;
        }
        m_reply->throwIfFailed();
        m_reply->throwIfCut(m_received);
        co_return std::nullopt;
    }

private:
    std::unique_ptr<ReplyHandle> m_reply;
    qint64 m_received = 0;
};

} // namespace

QNetworkAccessManager &runnerNetwork()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static QPointer<QNetworkAccessManager> network;
    if (!network) {
        network = new QNetworkAccessManager(QCoreApplication::instance());
        network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // No proxy is set on this manager: Qt then never sends loopback requests through one.
    }
    return *network;
}

QCoro::Task<RunnerAnswer> sendOverHttp(RunnerRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw Cancelled();
    ReplyHandle reply(start(request), cancel);
    QByteArray body;
    const auto collect = [&] {
        if (reply.get()->bytesAvailable() + body.size() > request.sizeLimit) {
            reply.abort(AbortReason::tooLarge);
            return;
        }
        body += reply.get()->readAll();
    };
    const QMetaObject::Connection collecting =
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), collect);
    const auto stopCollecting = qScopeGuard([&] { QObject::disconnect(collecting); });
    co_await reply.get();
    reply.throwIfFailed();
    collect();
    reply.throwIfFailed();
    reply.throwIfCut(body.size());
    co_return RunnerAnswer{reply.response(), std::move(body)};
}

QCoro::Task<std::unique_ptr<RunnerBodyStream>> openOverHttp(RunnerRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw Cancelled();
    auto reply = std::make_unique<ReplyHandle>(start(request), cancel);
    co_await ReplySignal(reply->get(), reply->hasStatus(), &QNetworkReply::metaDataChanged);
    if (!reply->hasStatus())
        reply->throwIfFailed();
    co_return std::make_unique<HttpBodyStream>(std::move(reply));
}

} // namespace talvo
