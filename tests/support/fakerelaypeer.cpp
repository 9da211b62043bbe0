/*
 * Plays one end of a sealed frame protocol over a loopback web socket. An incoming message is
 * either a hello, which may get a welcome, or a sealed frame that m_mac opens into a big-endian
 * stream number of four bytes, a kind byte and a payload. Kinds 0, 1 and 2 start, fill and end a
 * request, kept in m_open under its stream number until its end comes. A prepared answer then goes
 * back on the same stream in frames of the same three kinds.
 */
#include "fakerelaypeer.h"

#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace talvo::test {

FakeRelayPeer::FakeRelayPeer()
    : m_server(std::make_unique<QWebSocketServer>(QStringLiteral("relay"), QWebSocketServer::NonSecureMode))
{
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            m_authorization = socket->request().rawHeader("Authorization");
            socket->setParent(this);
            socket->setMaxAllowedIncomingMessageSize(1 << 24);
            // The newest connection takes over. The handler's check drops messages from an older
            // socket, whose frames would otherwise reach the m_mac that all connections share.
            m_socket = socket;
            connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &message) {
                if (socket == m_socket)
                    onMessage(message);
            });
        }
    });
}

FakeRelayPeer::~FakeRelayPeer() = default;

RelayLink FakeRelayPeer::link() const
{
    return RelayLink{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort())), QStringLiteral("r1"),
                     QStringLiteral("relay-token"), m_mac.linkKey()};
}

void FakeRelayPeer::answer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }

void FakeRelayPeer::onMessage(const QByteArray &message)
{
    // A hello is told by its second byte and handled before any opening is tried. It is counted
    // even when no welcome follows.
    if (message.size() >= 2 && message[1] == 1) {
        ++m_hellos;
        if (welcomes) {
            if (const std::optional<QByteArray> welcome = m_mac.welcome(message))
                m_socket->sendBinaryMessage(*welcome);
        }
        return;
    }
    // A message that does not open, or is shorter than the five-byte frame header, is dropped
    // without a trace.
    const std::optional<QByteArray> plaintext = m_mac.open(message);
    if (!plaintext || plaintext->size() < 5)
        return;
    onFrame(qFromBigEndian<quint32>(plaintext->constData()), quint8(plaintext->at(4)), plaintext->mid(5));
}

void FakeRelayPeer::onFrame(quint32 stream, quint8 kind, const QByteArray &payload)
{
    switch (kind) {
    case 0:
        m_open.insert(stream, Request{stream, QJsonDocument::fromJson(payload).object(), {}});
        return;
    case 1:
        m_open[stream].body += payload;
        return;
    case 2: {
        // Taking the request out frees its stream number. It is recorded before the signal, so a
        // directly connected slot finds it last in requests() and can still set the answer looked
        // up below.
        const Request request = m_open.take(stream);
        m_requests.append(request);
        Q_EMIT requestEnded(stream);
        const QString path = request.head.value(QLatin1StringView("path")).toString();
        if (!m_answers.contains(path))
            return;
        const Answer answer = m_answers.value(path);
        sendFrame(stream, 0,
                  QStringLiteral(R"({"status": %1, "headers": {"content-type": "application/json"}})")
                      .arg(answer.status)
                      .toUtf8());
        // With the default chunk of 65536, a body of 150000 bytes leaves in frames of 65536, 65536
        // and 18928. An empty body sends no data frame. The chunk must be above zero, or the loop
        // would not advance.
        for (qsizetype offset = 0; offset < answer.body.size(); offset += answer.chunk)
            sendFrame(stream, 1, answer.body.mid(offset, answer.chunk));
        sendFrame(stream, 2, {});
        return;
    }
    case 3:
        // A reset discards the half-built request, so it does not appear in requests().
        m_open.remove(stream);
        m_resets.append(stream);
        return;
    default:
        return;
    }
}

QByteArray FakeRelayPeer::sealFrame(quint32 stream, quint8 kind, const QByteArray &payload)
{
    // Stream 1 with kind 2 gives the header bytes 00 00 00 01 02.
    QByteArray frame(5, Qt::Uninitialized);
    qToBigEndian<quint32>(stream, frame.data());
    frame[4] = char(kind);
    return m_mac.seal(frame + payload);
}

void FakeRelayPeer::sendFrame(quint32 stream, quint8 kind, const QByteArray &payload)
{
    sendMessage(sealFrame(stream, kind, payload));
}

void FakeRelayPeer::sendMessage(const QByteArray &message)
{
    if (m_socket)
        m_socket->sendBinaryMessage(message);
}

void FakeRelayPeer::sendSealed(const QByteArray &plaintext)
{
    if (m_socket)
        m_socket->sendBinaryMessage(m_mac.seal(plaintext));
}

void FakeRelayPeer::closeWith(int code)
{
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCode(code));
}

} // namespace talvo::test
