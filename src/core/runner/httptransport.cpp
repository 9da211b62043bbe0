/*
 * Carries runner requests over HTTP and probes whether a port takes connections. Both request
 * functions drive an HttpExchange with the same loop: test its state, throw if it failed, then
 * wait for its news and test again. sendOverHttp waits for completion and takes the body once,
 * while openOverHttp waits for the head only and moves the exchange into a body stream, which
 * pulls the rest chunk by chunk. The probe uses a bare socket instead.
 */
#include "core/runner/httptransport.h"

#include "core/platform/cancellation.h"
#include "core/runner/httpexchange.h"
#include "core/runner/runnererror.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace talvo {

namespace {

class HttpBodyStream final : public RunnerBodyStream
{
public:
    explicit HttpBodyStream(std::unique_ptr<HttpExchange> exchange)
        : m_exchange(std::move(exchange))
    {
    }

    RunnerResponse response() const override { return m_exchange->response(); }

    QCoro::Task<std::optional<QByteArray>> nextChunk() override
    {
        for (;;) {
            // Body bytes are tested first, so data that arrived before the end or before a failure
            // is still handed out; only after that does an empty optional mark the end.
            if (m_exchange->hasBody())
                co_return m_exchange->takeBody();
            if (m_exchange->isComplete())
                co_return std::nullopt;
            m_exchange->throwIfFailed();
            co_await m_exchange->news();
        }
    }

private:
    std::unique_ptr<HttpExchange> m_exchange;
};

} // namespace

QCoro::Task<RunnerAnswer> sendOverHttp(RunnerRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw Cancelled();
    HttpExchange exchange(request, cancel);
    // The reader holds the whole body, within the request's limit, and hands it over at the end.
    while (!exchange.isComplete()) {
        exchange.throwIfFailed();
        co_await exchange.news();
    }
    co_return RunnerAnswer{exchange.response(), exchange.takeBody()};
}

QCoro::Task<std::unique_ptr<RunnerBodyStream>> openOverHttp(RunnerRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw Cancelled();
    auto exchange = std::make_unique<HttpExchange>(request, cancel);
    while (!exchange->hasHead()) {
        exchange->throwIfFailed();
        co_await exchange->news();
    }
    co_return std::make_unique<HttpBodyStream>(std::move(exchange));
}

QCoro::Task<bool> acceptsConnection(QUrl url, std::chrono::milliseconds timeout, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    auto socket = std::make_unique<QTcpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    QTcpSocket *connecting = socket.get();
    const QMetaObject::Connection cancelling = cancel.onCancel(connecting, [connecting] { connecting->abort(); });
    const QDeadlineTimer deadline(timeout);
    const bool secure = url.scheme() == QLatin1StringView("https");
    connecting->connectToHost(url.host(), quint16(url.port(secure ? 443 : 80)));
    // Unconnected counts as settled because a refused or aborted attempt ends there, so this may
    // only be asked once connectToHost has moved the socket out of that state.
    const auto settled = [connecting] {
        const QAbstractSocket::SocketState state = connecting->state();
        return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
    };
    // One deadline spans all state changes: with a timeout of 1000 ms and 300 ms spent on the host
    // lookup, the next wait gets at most 700 ms.
    while (!settled() && !deadline.hasExpired())
        co_await qCoro(connecting, &QAbstractSocket::stateChanged,
                       std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    QObject::disconnect(cancelling);
    const bool accepted = connecting->state() == QAbstractSocket::ConnectedState && !cancel.isCancelled();
    connecting->abort();
    co_return accepted;
}

} // namespace talvo
