/*
 * Passes a QWebSocket's signals on as the relay's own and folds its two ways of ending, an error
 * and a disconnect, into a single broken(). The constructor connects the signals before it opens
 * the socket, so that no early event is missed. Once m_broken is set, isOpen() stays false and
 * both send methods send nothing.
 */
#include "core/remote/relay/relaysocket.h"

#include <QRegularExpression>
#include <QWebSocket>

namespace talvo {

std::optional<int> refusedUpgradeStatus(const QString &errorText)
{
    // The closing \b admits exactly three digits: a code written as 4010 gives no match and so no
    // status.
    static const QRegularExpression status(QStringLiteral(R"(\bUnhandled http status code: (\d{3})\b)"));
    const QRegularExpressionMatch match = status.match(errorText);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

WebRelaySocket::WebRelaySocket(const QNetworkRequest &request, QObject *parent)
    : RelaySocket(parent)
    , m_socket(std::make_unique<QWebSocket>())
{
    m_socket->setMaxAllowedIncomingMessageSize(messageLimit);
    m_socket->setMaxAllowedIncomingFrameSize(messageLimit);
    connect(m_socket.get(), &QWebSocket::connected, this, &RelaySocket::opened);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, &RelaySocket::binaryReceived);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &RelaySocket::textReceived);
    connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        // Read before breakOnce(), so that a slot on broken() already finds the status; the first
        // one found is kept.
        if (!m_refusedStatus)
            m_refusedStatus = refusedUpgradeStatus(m_socket->errorString());
        breakOnce();
    });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &WebRelaySocket::breakOnce);
    m_socket->open(request);
}

WebRelaySocket::~WebRelaySocket()
{
    // Disconnected first, because abort() can emit disconnected, which must not reach breakOnce()
    // during destruction.
    m_socket->disconnect(this);
    m_socket->abort();
}

void WebRelaySocket::breakOnce()
{
    if (m_broken)
        return;
    m_broken = true;
    Q_EMIT broken();
}

bool WebRelaySocket::isOpen() const { return !m_broken && m_socket->state() == QAbstractSocket::ConnectedState; }

bool WebRelaySocket::sendBinary(const QByteArray &message)
{
    return isOpen() && m_socket->sendBinaryMessage(message) == message.size();
}

void WebRelaySocket::sendText(const QString &message)
{
    if (isOpen())
        m_socket->sendTextMessage(message);
}

void WebRelaySocket::close(int code) { m_socket->close(QWebSocketProtocol::CloseCode(code)); }

int WebRelaySocket::closeCode() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState ? 0 : int(m_socket->closeCode());
}

} // namespace talvo
