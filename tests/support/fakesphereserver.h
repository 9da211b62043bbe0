#pragma once

// A workspace server for tests. By default it speaks TLS on 127.0.0.1 with a certificate
// for "sphere.test" from a test CA made when the process first needs one (nothing is kept
// on disk), and the workspace-server network reaches it through a small CONNECT proxy, so
// that requests go to "https://sphere.test" and the real address rules run.
//
//     FakeSphereServer server;                       // base(): https://sphere.test
//     server.learnOwnerKey("ann", key.publicKey());  // verifies the token exchange's JWTs
//     server.on("GET", "/v0.1/spheres/acme", {200, R"({"name":"Acme"})"}, "directory:read");
//     SphereServer{server.base()}                    // what the client talks to
//     server.requests().at(0).target                 // as sent, percent-encoding and all
//
// "POST /v0.1/oauth/token" is built in: it checks the assertion (EdDSA by the learnt owner
// key, "aud" of "talvi-sphere:", exp - iat = 300, an unused lower-case jti, iss = sub) and
// answers a fresh token for the asked scope (a route of its own replaces it). A route given a scope answers 401 unless the
// request carries a token issued for that very scope.
// With Transport::loopbackHttp it is a plain http server at http://127.0.0.1:<port>.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace talvo::test {

struct SphereRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const; // case-insensitive; empty when absent
};

struct SphereAnswer
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0}; // before anything is written
    bool hangUp = false; // the connection closes without a word: whatever was done, no answer came

    static SphereAnswer none()
    {
        SphereAnswer answer;
        answer.hangUp = true;
        return answer;
    }
};

class FakeSphereServer : public QObject
{
    Q_OBJECT
public:
    enum class Transport { tls, loopbackHttp };
    using Handler = std::function<SphereAnswer(const SphereRequest &)>;

    explicit FakeSphereServer(Transport transport = Transport::tls);
    ~FakeSphereServer() override;

    QUrl base() const;

    void on(const QByteArray &method, const QByteArray &target, SphereAnswer answer, QByteArray scope = {});
    void on(const QByteArray &method, const QByteArray &target, Handler handler, QByteArray scope = {});
    void learnOwnerKey(const QString &owner, const QByteArray &publicKey);

    const QList<SphereRequest> &requests() const { return m_requests; }
    // The scope each issued token was asked for, in the order they were issued.
    const QList<QByteArray> &issuedScopes() const { return m_issuedScopes; }

Q_SIGNALS:
    void requestReceived(const talvo::test::SphereRequest &request);

private:
    struct Route
    {
        Handler handler;
        QByteArray scope;
    };

    void serve(QTcpSocket *socket);
    SphereAnswer answer(const SphereRequest &request);
    SphereAnswer exchange(const SphereRequest &request);

    Transport m_transport;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpServer> m_proxy;
    QHash<QByteArray, Route> m_routes; // "METHOD target"
    QHash<QString, QByteArray> m_ownerKeys;
    QHash<QByteArray, QByteArray> m_tokens; // token -> scope
    QList<QByteArray> m_usedIds;
    QList<QByteArray> m_issuedScopes;
    QList<SphereRequest> m_requests;
};

} // namespace talvo::test
