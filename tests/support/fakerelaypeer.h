#pragma once

// The runner's end of the phone relay behind a loopback web-socket server: it answers
// hellos, opens the phone's sealed frames and answers its requests, all through RelayMacEnd
// (the crypto layer alone), so that the phone end is checked against the protocol and not
// against itself.
//
//     FakeRelayPeer peer;
//     peer.answer("/v1/status", 200, R"({"ok":true})");
//     EncryptedPhoneRelay relay(peer.link(), EncryptedPhoneRelay::webSockets());

#include "core/records/relay/relaylink.h"
#include "relaymacend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace talvo::test {

class FakeRelayPeer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        quint32 stream = 0;
        QJsonObject head;
        QByteArray body;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        qsizetype chunk = 65536; // payload bytes per data frame
    };

    FakeRelayPeer();
    ~FakeRelayPeer() override;

    // A link to this peer: its loopback address, relay id "r1", token "relay-token".
    RelayLink link() const;

    // Answers requests for `path` (with its query) once their end has come.
    void answer(const QString &path, Answer answer);
    // Requests for paths without an answer wait until the test answers them.
    void sendFrame(quint32 stream, quint8 kind, const QByteArray &payload);
    void sendSealed(const QByteArray &plaintext); // any plaintext, with the next counter
    // A sealed frame with the next counter, not sent; and any message as it stands.
    QByteArray sealFrame(quint32 stream, quint8 kind, const QByteArray &payload);
    void sendMessage(const QByteArray &message);
    void closeWith(int code);

    bool welcomes = true; // false: hellos get no answer

    int connections() const { return m_connections; }
    int hellos() const { return m_hellos; }
    QByteArray authorization() const { return m_authorization; }
    const QList<Request> &requests() const { return m_requests; }
    QList<quint32> resets() const { return m_resets; }
    RelayMacEnd &mac() { return m_mac; }

Q_SIGNALS:
    void requestEnded(quint32 stream);

private:
    void onMessage(const QByteArray &message);
    void onFrame(quint32 stream, quint8 kind, const QByteArray &payload);

    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket *m_socket = nullptr;
    RelayMacEnd m_mac;
    QHash<QString, Answer> m_answers;
    QHash<quint32, Request> m_open;
    QList<Request> m_requests;
    QList<quint32> m_resets;
    QByteArray m_authorization;
    int m_connections = 0;
    int m_hellos = 0;
};

} // namespace talvo::test
