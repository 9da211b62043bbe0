/*
 * Runs a small HTTP/1.1 server for tests, on loopback, either plain or behind TLS with
 * certificates made by the openssl command. In the TLS case a second listener takes CONNECT
 * requests and pipes their bytes to the server, and the process-wide sphereProxy() points at it
 * until the destructor resets it. Each connection gathers bytes in its own buffer; a complete
 * request is recorded, announced by signal, then matched against the routes by method and target.
 * The token exchange fills the table of issued tokens that scoped routes look up, so a client has
 * to exchange an assertion before such a route answers it.
 */
#include "support/fakesphereserver.h"

#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/digest.h"
#include "core/platform/crypto/ed25519.h"
#include "core/records/coding/json.h"
#include "core/sphere/sphereserver.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

namespace talvo::test {

namespace {

using namespace Qt::Literals::StringLiterals;

// `serverKey` is the private half of `server`, and `authority` signed `server`; the three belong
// together and come from one run.
struct TestCertificates
{
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
};

// Runs in `folder`, so the bare file names in the arguments resolve there. A missing openssl, a
// run of over 30 seconds and a non-zero exit code all end in the same exception.
void runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(u"openssl"_s, arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + openssl.readAllStandardError().toStdString());
}

// Throws on a file that can't be opened, so a failed step shows here and not later as a null
// certificate.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// A CA and a "sphere.test" certificate, made once per process in a folder removed at once.
const TestCertificates &certificates()
{
    // The static's initializer runs on the first call only; if it throws, nothing is kept and the
    // next call starts again.
    static const TestCertificates made = [] {
        QTemporaryDir folder;
        const QString dir = folder.path();
        runOpenssl(dir,
                   {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                    u"-nodes"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                    u"/CN=Talvo Test CA"_s, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                    u"keyUsage=critical,keyCertSign,cRLSign"_s});
        // Without -x509 this makes a key and a signing request, not a certificate; the CA signs it
        // in the last openssl run.
        runOpenssl(dir,
                   {u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s,
                    u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s, u"-subj"_s, u"/CN=sphere.test"_s});
        QFile extensions(dir + u"/server.ext"_s);
        if (!extensions.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the certificate extensions");
        // The subjectAltName is what a TLS client compares with the host name, so it has to match
        // the host in base().
        extensions.write("subjectAltName=DNS:sphere.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk before the openssl process below reads it.
        extensions.close();
        runOpenssl(dir,
                   {u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
                    u"-CAcreateserial"_s, u"-out"_s, u"server.pem"_s, u"-days"_s, u"2"_s, u"-extfile"_s,
                    u"server.ext"_s});
        // All three are loaded into memory here because the folder goes away when this lambda
        // returns.
        TestCertificates certificates{QSslCertificate(readFile(dir + u"/ca.pem"_s)),
                                      QSslCertificate(readFile(dir + u"/server.pem"_s)),
                                      QSslKey(readFile(dir + u"/server.key"_s), QSsl::Ec)};
        // The workspace-server network trusts the test CA, in this test process only.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(certificates.authority);
        QSslConfiguration::setDefaultConfiguration(trusting);
        return certificates;
    }();
    return made;
}

// A status not listed still gets a valid status line: 500 goes out as "500 Status".
QByteArray sphereReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// Splits before decoding, so an encoded separator stays inside its value: "a=b%26c" gives "b&c"
// for "a". When a name comes twice, the later value wins.
QHash<QByteArray, QByteArray> formFields(const QByteArray &body)
{
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        fields.insert(QByteArray::fromPercentEncoding(pair.left(equals)),
                      equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return fields;
}

SphereAnswer jsonAnswer(int status, const QJsonObject &object)
{
    return {status, serializeJson(object), {{"Content-Type", "application/json"}}};
}

// The same answer for every failed check of an assertion, so the client can't tell from it which
// check failed.
SphereAnswer badAssertion()
{
    return jsonAnswer(400, {{u"error"_s, u"invalid_grant"_s}, {u"error_description"_s, u"bad assertion"_s}});
}

// Pipes a CONNECT tunnel to the TLS server, whatever host the client asked for.
void tunnel(QTcpSocket *client, quint16 port)
{
    // Shared by successive reads, since the CONNECT head may arrive in pieces; it lives exactly as
    // long as the client socket.
    auto *head = new QByteArray;
    QObject::connect(client, &QObject::destroyed, [head] { delete head; });
    // Stays connected for the socket's whole life, so the "tunnel" property makes it step aside
    // once the head is complete; otherwise it would swallow bytes meant for the relay below.
    QObject::connect(client, &QTcpSocket::readyRead, client, [client, port, head] {
        if (client->property("tunnel").isValid())
            return;
        *head += client->readAll();
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // A child of the client socket, so it is destroyed along with it.
        auto *upstream = new QTcpSocket(client);
        client->setProperty("tunnel", true);
        // Bytes that came in the same read as the head already belong to the tunnel; the 4 skips
        // the blank line's "\r\n\r\n".
        const QByteArray early = head->mid(end + 4);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!early.isEmpty())
                upstream->write(early);
            // The relay starts only now that upstream is connected; what the client sent in the
            // meantime has waited in its socket.
            QObject::connect(client, &QTcpSocket::readyRead, upstream,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            // Forwards those waiting bytes, for which no further readyRead may come. It follows
            // the write of `early` to keep the stream in order.
            upstream->write(client->readAll());
        });
        // Either side closing closes the other, so no half-open tunnel is left.
        QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, port);
    });
}

} // namespace

// When a header is repeated, the first one counts.
QByteArray SphereRequest::header(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

// The server listens before the proxy is set up, and sphereProxy() is assigned last, so a
// constructor that throws leaves that setting alone. The setting is shared: with two servers
// alive, the one built last decides it.
FakeSphereServer::FakeSphereServer(Transport transport)
    : m_transport(transport)
{
    if (transport == Transport::tls) {
        // Comes before the default configuration is copied below, because the first call also
        // changes that default.
        const TestCertificates &made = certificates();
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(made.server);
        configuration.setPrivateKey(made.serverKey);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // This signal comes once a socket is in the pending queue, which for QSslServer is after the
    // handshake; newConnection can come earlier, when there is nothing to take yet.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    // No port is given, so the system picks a free one and servers in parallel tests don't
    // collide.
    if (!m_server->listen(QHostAddress::LocalHost))
        throw std::runtime_error("the fake workspace server cannot listen");

    if (transport == Transport::tls) {
        m_proxy = std::make_unique<QTcpServer>();
        connect(m_proxy.get(), &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_proxy->nextPendingConnection()) {
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                tunnel(client, m_server->serverPort());
            }
        });
        if (!m_proxy->listen(QHostAddress::LocalHost))
            throw std::runtime_error("the test proxy cannot listen");
        sphereProxy() = QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, m_proxy->serverPort());
    } else {
        sphereProxy() = QNetworkProxy(QNetworkProxy::NoProxy);
    }
}

// Without this, later requests in the process would still go to a proxy port that no longer
// listens. It sets NoProxy, not whatever was there before.
FakeSphereServer::~FakeSphereServer() { sphereProxy() = QNetworkProxy(QNetworkProxy::NoProxy); }

// The TLS address needs no port: the proxy ignores the one asked for and connects to the server's
// real port.
QUrl FakeSphereServer::base() const
{
    if (m_transport == Transport::tls)
        return QUrl(u"https://sphere.test"_s);
    return QUrl(u"http://127.0.0.1:"_s + QString::number(m_server->serverPort()));
}

// Wraps the fixed answer in a handler, so each request on the route gets the same one.
void FakeSphereServer::on(const QByteArray &method, const QByteArray &target, SphereAnswer answer, QByteArray scope)
{
    on(
        method, target, [answer](const SphereRequest &) { return answer; }, std::move(scope));
}

// The key is the method, a space and the raw target, such as "GET /v0.1/spheres/acme"; a query is
// part of it. Registering the same key again replaces the route.
void FakeSphereServer::on(const QByteArray &method, const QByteArray &target, Handler handler, QByteArray scope)
{
    m_routes.insert(method + ' ' + target, Route{std::move(handler), std::move(scope)});
}

// `owner` has to equal the assertion's "iss", and `publicKey` is the raw key, since its bytes are
// both hashed for "kid" and used to verify.
void FakeSphereServer::learnOwnerKey(const QString &owner, const QByteArray &publicKey)
{
    m_ownerKeys.insert(owner, publicKey);
}

void FakeSphereServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // One buffer per connection, owned by the handler below and freed with it.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // One read may hold several requests or only part of one, so this loops until the buffer
        // has no complete request left.
        for (;;) {
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            SphereRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> start = lines.first().trimmed().split(' ');
            if (start.size() < 2)
                return socket->close();
            request.method = start.at(0);
            request.target = start.at(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
            }
            // An absent or unreadable length counts as 0, meaning no body.
            const qsizetype length = request.header("Content-Length").toLongLong();
            // Nothing has been consumed yet, so the next read parses the head afresh. With `end`
            // at 100 and a length of 20, it takes 124 bytes to go on.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            // Recorded and announced before the answer is worked out, so a handler finds its
            // request in requests(), and a directly connected slot can still add or change the
            // route.
            m_requests.append(request);
            Q_EMIT requestReceived(request);
            const SphereAnswer reply = answer(request);
            // The handler has run by now, so its effects stand although the client hears nothing.
            if (reply.hangUp) {
                socket->disconnectFromHost();
                return;
            }
            QByteArray head =
                "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + sphereReasonPhrase(reply.status) + "\r\n";
            for (const auto &[name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
            if (reply.delay.count() > 0) {
                // The socket is the timer's context: if it is destroyed first, the write is
                // dropped.
                QTimer::singleShot(reply.delay, socket, [socket, bytes = head + reply.body] { socket->write(bytes); });
                continue;
            }
            socket->write(head + reply.body);
        }
    });
}

// Routes come first, so one registered for the token endpoint takes the place of the built-in
// exchange.
SphereAnswer FakeSphereServer::answer(const SphereRequest &request)
{
    const auto route = m_routes.constFind(request.method + ' ' + request.target);
    if (route == m_routes.constEnd() && request.method == "POST" && request.target == "/v0.1/oauth/token")
        return exchange(request);
    if (route == m_routes.constEnd()) {
        return jsonAnswer(
            404, {{u"error"_s, QJsonObject{{u"code"_s, u"not_found"_s}, {u"message"_s, u"no such endpoint"_s}}}});
    }
    if (!route->scope.isEmpty()) {
        const QByteArray authorization = request.header("Authorization");
        const QByteArray token = authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
        // An unknown or missing token looks up an empty scope, which can't equal the non-empty one
        // here. The match is on the whole string: a token for "a b" doesn't open a route for "a".
        if (m_tokens.value(token) != route->scope) {
            return jsonAnswer(
                401,
                {{u"error"_s,
                  QJsonObject{{u"code"_s, u"unauthorized"_s},
                              {u"message"_s, u"wants a token for "_s + QString::fromLatin1(route->scope)}}}});
        }
    }
    return route->handler(request);
}

// A wrong form is answered with invalid_request, a bad assertion with invalid_grant. Only an
// assertion that passes every check changes any state.
SphereAnswer FakeSphereServer::exchange(const SphereRequest &request)
{
    const QHash<QByteArray, QByteArray> form = formFields(request.body);
    if (request.header("Content-Type") != "application/x-www-form-urlencoded"
        || form.value("grant_type") != "urn:ietf:params:oauth:grant-type:token-exchange"
        || form.value("subject_token_type") != "urn:ietf:params:oauth:token-type:jwt") {
        return jsonAnswer(400, {{u"error"_s, u"invalid_request"_s}});
    }
    const QList<QByteArray> segments = form.value("subject_token").split('.');
    if (segments.size() != 3)
        return badAssertion();
    const auto headerBytes = crypto::decodeBase64Url(QByteArrayView(segments.at(0)));
    const auto claimBytes = crypto::decodeBase64Url(QByteArrayView(segments.at(1)));
    const auto signature = crypto::decodeBase64Url(QByteArrayView(segments.at(2)));
    if (!headerBytes || !claimBytes || !signature)
        return badAssertion();
    const QJsonObject header = parseJson(*headerBytes).toObject();
    const QJsonObject claims = parseJson(*claimBytes).toObject();
    const QString issuer = claims.value("iss"_L1).toString();
    // Empty for an issuer nobody taught the server, which `good` turns down before any signature
    // is checked.
    const QByteArray key = m_ownerKeys.value(issuer);
    const QString fingerprint = u"ed25519:"_s + QString::fromLatin1(crypto::encodeBase64Url(crypto::sha256(key)));
    const QByteArray id = claims.value("jti"_L1).toString().toLatin1();
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    // The signature covers the two encoded segments joined by a dot, as sent, not the decoded
    // JSON. The lifetime is checked as a difference alone: "iat" 1000 with "exp" 1300 passes
    // whatever the clock says.
    const bool good = !key.isEmpty() && header.value("alg"_L1) == "EdDSA"_L1 && header.value("kid"_L1) == fingerprint
        && crypto::ed25519Verifies(key, segments.at(0) + '.' + segments.at(1), *signature)
        && claims.value("aud"_L1).toString().startsWith("talvi-sphere:"_L1)
        && claims.value("exp"_L1).toInteger() - claims.value("iat"_L1).toInteger() == 300
        && claims.value("sub"_L1) == claims.value("iss"_L1) && uuid.match(QString::fromLatin1(id)).hasMatch()
        && !m_usedIds.contains(id) && claims.value("scope"_L1).isString();
    if (!good)
        return badAssertion();
    // Marked as used only after success, so an id from a refused assertion can still be used.
    m_usedIds.append(id);
    const QByteArray scope = claims.value("scope"_L1).toString().toUtf8();
    // Tokens are only ever added, so counting them gives a new name each time: "at-1", then
    // "at-2".
    const QByteArray token = "at-" + QByteArray::number(m_tokens.size() + 1);
    m_tokens.insert(token, scope);
    m_issuedScopes.append(scope);
    return jsonAnswer(
        200, {{u"access_token"_s, QString::fromLatin1(token)}, {u"token_type"_s, u"Bearer"_s}, {u"expires_in"_s, 300}});
}

} // namespace talvo::test
