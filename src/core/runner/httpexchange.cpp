#include "core/runner/httpexchange.h"

#include "core/runner/runnererror.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvo {

namespace {

using Reason = RunnerTransportError::Reason;

constexpr qint64 readPerTurn = 64 * 1024;

bool carriesLineBreak(QByteArrayView text) { return text.contains('\r') || text.contains('\n') || text.contains('\0'); }

// "GET /v1/jobs?limit=50 HTTP/1.1", the headers and the body, as they go on the wire.
QByteArray message(const RunnerRequest &request)
{
    const QUrl &url = request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    if (carriesLineBreak(request.method) || carriesLineBreak(target) || target.contains(' '))
        throw RunnerError(QStringLiteral("The runner's address isn't a valid web address."));

    QByteArray out = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : request.headers) {
        if (carriesLineBreak(name) || carriesLineBreak(value) || name.contains(':'))
            throw RunnerError(QStringLiteral("Talvo can't send a header that holds a line break."));
        out += name + ": " + value + "\r\n";
    }
    out += "Accept-Encoding: gzip, deflate\r\nConnection: close\r\n";
    const bool sendsBody = request.body || request.method == "POST" || request.method == "PUT"
        || request.method == "PATCH";
    if (sendsBody)
        out += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    out += "\r\n";
    if (request.body)
        out += *request.body;
    return out;
}

Reason reasonFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAddressNotAvailableError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        return Reason::unreachable;
    case QAbstractSocket::SocketTimeoutError:
        return Reason::timedOut;
    default:
        return Reason::broken;
    }
}

// The system's proxy for `url`, asked by the URL as Qt's own HTTP layer asks: a socket's own
// question carries no scheme, and would be answered from http_proxy alone.
QNetworkProxy systemProxyFor(const QUrl &url)
{
    for (const QNetworkProxy &proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability))
            return proxy;
    }
    throw RunnerTransportError(Reason::unreachable, QStringLiteral("no usable proxy for ") + url.host());
}

} // namespace

HttpExchange::HttpExchange(const RunnerRequest &request, const CancellationToken &cancel)
    : m_reader(request.method, request.sizeLimit)
{
    const QString scheme = request.url.scheme();
    const bool secure = scheme == QLatin1StringView("https");
    if (!secure && scheme != QLatin1StringView("http"))
        throw RunnerError(QStringLiteral("The runner's address must begin with http:// or https://."));
    m_outgoing = message(request);

    const QNetworkProxy proxy = request.proxy.type() == QNetworkProxy::DefaultProxy ? systemProxyFor(request.url)
                                                                                    : request.proxy;
    QAbstractSocket *socket = secure ? new QSslSocket : new QTcpSocket;
    m_socket = socket;
    socket->setProxy(proxy);
    // A runner that writes faster than we read fills the kernel's buffer, not ours: each
    // turn of the event loop takes at most this much, so a burst never holds the loop.
    socket->setReadBufferSize(readPerTurn);
    m_idle = new QTimer(socket);
    m_idle->setSingleShot(true);
    m_idle->setInterval(request.timeout);
    QObject::connect(m_idle, &QTimer::timeout, socket, [this] {
        fail(std::make_exception_ptr(
            RunnerTransportError(Reason::timedOut, QStringLiteral("no data within the timeout"))));
    });
    QObject::connect(socket, &QAbstractSocket::bytesWritten, socket, [this] { m_idle->start(); });
    QObject::connect(socket, &QAbstractSocket::readyRead, socket, [this] { readAvailable(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { onClosed(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this] { onSocketError(); });
    m_cancelling = cancel.onCancel(socket, [this] { fail(std::make_exception_ptr(Cancelled())); });
    if (m_ended)
        return; // cancelled already
    m_idle->start();

    const quint16 port = quint16(request.url.port(secure ? 443 : 80));
    QObject::connect(socket, &QAbstractSocket::connected, socket, [this] { holdDescriptor(); });
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
        QObject::connect(tls, &QSslSocket::encrypted, tls, [this] { send(); });
        QObject::connect(tls, &QSslSocket::alertReceived, tls, [this](QSsl::AlertLevel, QSsl::AlertType type) {
            if (type == QSsl::AlertType::CloseNotify)
                m_closeNotified = true;
        });
        tls->connectToHostEncrypted(request.url.host(), port);
    } else {
        QObject::connect(socket, &QAbstractSocket::connected, socket, [this] { send(); });
        socket->connectToHost(request.url.host(), port);
    }
}

HttpExchange::~HttpExchange() { stop(); }

void HttpExchange::throwIfFailed() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void HttpExchange::send()
{
    m_connected = true;
    m_idle->start();
    if (std::exchange(m_sent, true))
        return;
    m_socket->write(m_outgoing);
    m_outgoing.clear();
}

void HttpExchange::readAvailable()
{
    if (m_ended)
        return;
    m_idle->start();
    try {
        m_reader.readFrom(*m_socket);
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    if (m_reader.isComplete()) {
        stop();
        m_ended = true;
    }
    if (m_reader.hasHead())
        tell();
}

void HttpExchange::onClosed()
{
    if (m_ended)
        return;
    readAvailable();
    if (m_ended)
        return;
    try {
        if (wasReset())
            throw RunnerTransportError(Reason::broken, QStringLiteral("the connection was reset"));
        // Without the TLS close_notify, a close may be an attacker's cut (RFC 9112 §9.8).
        if (qobject_cast<QSslSocket *>(m_socket) && !m_closeNotified)
            throw RunnerTransportError(Reason::broken, QStringLiteral("the TLS session ended without close_notify"));
        m_reader.readClose();
    } catch (const RunnerTransportError &error) {
        const QString detail = error.detail() + QStringLiteral(" (") + m_socket->errorString() + u')';
        fail(std::make_exception_ptr(RunnerTransportError(error.reason(), detail)));
        return;
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    stop();
    m_ended = true;
    tell();
}

void HttpExchange::onSocketError()
{
    if (m_ended)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // The runner closing its end is where a close-delimited answer ends: read to the end. Qt
    // reports a reset the same way; onClosed() tells them apart.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    // A connection that never opened reached nothing; one that did has broken off.
    const Reason reason = m_connected ? Reason::broken : reasonFor(error);
    fail(std::make_exception_ptr(RunnerTransportError(reason, m_socket->errorString())));
}

void HttpExchange::fail(std::exception_ptr failure)
{
    if (m_ended)
        return;
    m_ended = true;
    m_failure = std::move(failure);
    stop();
    tell();
}

void HttpExchange::stop()
{
    const auto closeHeld = qScopeGuard([this] {
        if (m_descriptor >= 0)
            ::close(std::exchange(m_descriptor, -1));
    });
    if (!m_socket)
        return;
    QAbstractSocket *socket = m_socket;
    m_socket = nullptr;
    QObject::disconnect(m_cancelling);
    socket->disconnect();
    m_idle->stop();
    m_idle->disconnect();
    socket->abort();
    // We may be inside one of its signals.
    socket->deleteLater();
}

void HttpExchange::holdDescriptor()
{
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0 && m_descriptor < 0)
        m_descriptor = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

bool HttpExchange::wasReset() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (m_descriptor < 0 || ::getsockopt(m_descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    // The runner's orderly close leaves our end open until we close it; a reset closes it.
    return info.tcpi_state == TCP_CLOSE;
}

void HttpExchange::tell()
{
    m_hasNews = true;
    // Resuming may end the waiter and destroy this exchange: nothing of it is touched after.
    if (std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr))
        waiter.resume();
}

} // namespace talvo
