// A runner over https: its certificate is checked before a byte of the request goes out.
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"
#include "support/awaittask.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace talvo {
namespace {

using test::awaitTask;

// A one-route https server on 127.0.0.1 with a certificate made for the test.
class TlsRunner
{
public:
    enum class End {
        stayOpen, // "ok" by its length, and the client closes
        closeNotify, // "hello" up to the close, which ends the TLS session first
        cut, // "hello" up to a TCP close with no close_notify before it
    };

    // Each failed step returns early and leaves m_ready false, so a test has to check isReady()
    // before it uses the server.
    explicit TlsRunner(End end = End::stayOpen)
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !QSslSocket::supportsSsl())
            return;
        const QString key = m_folder.filePath(QStringLiteral("key.pem"));
        const QString certificate = m_folder.filePath(QStringLiteral("certificate.pem"));
        QProcess make;
        // Makes a self-signed certificate and its key. The key is written without a passphrase
        // (-nodes), so QSslKey can read it as it is. The address is also given as a subjectAltName
        // because the client connects to an IP address and checks the certificate against it.
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                    QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!make.waitForFinished(30'000) || make.exitCode() != 0)
            return;
        QFile keyFile(key), certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return;
        m_certificate = QSslCertificate(certificateFile.readAll());
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        m_server.setSslConfiguration(configuration);
        // QSslServer queues a connection once its handshake is done, so what is read below is
        // already decrypted. A client that gives up during the handshake leaves m_received empty.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this, end] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, end] {
                    // A request may arrive in several pieces, so they are collected until the
                    // blank line that ends the headers. That is the whole request here, as the
                    // tests send GET without a body.
                    m_received += socket->readAll();
                    if (!m_received.endsWith("\r\n\r\n"))
                        return;
                    if (end == End::stayOpen) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                        return;
                    }
                    // No Content-Length is given, so the client can find the end of "hello" only
                    // by the close.
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello");
                    if (end == End::closeNotify) {
                        // On a TLS socket this writes what is pending and sends close_notify
                        // before the TCP connection closes.
                        socket->disconnectFromHost();
                    } else {
                        // The answer has to reach the system's socket first. The shutdown then
                        // acts on the descriptor beneath Qt, so QSslSocket gets no chance to send
                        // close_notify.
                        socket->flush();
                        ::shutdown(int(socket->socketDescriptor()), SHUT_RDWR);
                    }
                });
            }
        });
        // Port 0 lets the system choose a free port, which runner() reads back. Listening starts
        // last, when the certificate and the handler are in place.
        m_ready = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isReady() const { return m_ready; }
    const QSslCertificate &certificate() const { return m_certificate; }
    Runner runner() const { return {QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()))}; }
    const QByteArray &received() const { return m_received; }

private:
    QTemporaryDir m_folder;
    QSslServer m_server;
    QSslCertificate m_certificate;
    QByteArray m_received;
    bool m_ready = false;
};

TEST(TlsTransport, OnlyATrustedCertificateHearsTheRequest)
{
    TlsRunner tls;
    ASSERT_TRUE(tls.isReady()) << "needs openssl and Qt's TLS backend";
    const RunnerCall call = RunnerCall::get(RunnerPath("v1/status"));

    try {
        awaitTask(send(tls.runner(), call));
        ADD_FAILURE() << "an unknown certificate was accepted";
    } catch (const RunnerTransportError &error) {
        EXPECT_EQ(error.reason(), RunnerTransportError::Reason::broken) << error.detail().toStdString();
    }
    // The handshake failed on the client's side, so no part of the request, its path and headers
    // included, was sent.
    EXPECT_TRUE(tls.received().isEmpty());

    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    // The certificate is self-signed, so trusting it as an authority is enough to accept it.
    // Server and call are the same as above; trust is all that changed.
    trusting.addCaCertificate(tls.certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    // The default configuration belongs to the whole process and would otherwise stay changed for
    // later tests.
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
    EXPECT_EQ(awaitTask(send(tls.runner(), call)), QByteArray("ok"));
    // The port differs from run to run, so the comparison stops just before it.
    EXPECT_TRUE(tls.received().startsWith("GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:"));
}

// Without the TLS close_notify, the close that ends an answer may be a cut made by someone
// on the way: such an answer is truncated, not whole (RFC 9112 §9.8).
TEST(TlsTransport, AnAnswerUpToTheCloseEndsOnlyWithTheTlsSession)
{
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
    for (const TlsRunner::End end : {TlsRunner::End::closeNotify, TlsRunner::End::cut}) {
        SCOPED_TRACE(end == TlsRunner::End::cut ? "cut" : "close_notify");
        TlsRunner tls(end);
        ASSERT_TRUE(tls.isReady()) << "needs openssl and Qt's TLS backend";
        // Each server makes its own certificate, so each round starts again from the saved
        // configuration and trusts just that one.
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(tls.certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        try {
            const QByteArray body = awaitTask(send(tls.runner(), RunnerCall::get(RunnerPath("v1/status"))));
            // Both outcomes check which ending was played: a cut answer that passes as whole fails
            // here, and a proper close reported as an error fails in the handler.
            EXPECT_EQ(end, TlsRunner::End::closeNotify);
            EXPECT_EQ(body, "hello");
        } catch (const RunnerTransportError &error) {
            EXPECT_EQ(end, TlsRunner::End::cut);
            EXPECT_EQ(error.reason(), RunnerTransportError::Reason::broken);
            EXPECT_TRUE(error.detail().startsWith(u"the TLS session ended without close_notify"))
                << error.detail().toStdString();
        }
    }
}

} // namespace
} // namespace talvo
