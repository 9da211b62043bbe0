/*
 * Builds, signs and sends the control plane's HTTP requests and turns the answers into typed
 * values or a ControlPlaneFailure. Each endpoint method has request() build the whole request
 * first, signature included, and then hands it with a copy of the transport to a coroutine. There
 * sendChecked lets only 2xx bodies through, and decodeAnswer parses them. Building happens in the
 * call itself, so a signer failure is thrown by the method and not by awaiting its task.
 */
#include "core/remote/controlplane.h"

#include "core/platform/cancellation.h"
#include "core/records/coding/json.h"
#include "core/runner/httptransport.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <QCoroTask>

namespace talvo {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr std::chrono::seconds requestTimeout{30};

const QString unreadable = u"The control plane\u2019s answer couldn\u2019t be read."_s;

// A body that doesn't parse or decode becomes a failure with status 0, although the HTTP answer
// itself was a 2xx.
template<class T>
T decodeAnswer(const QByteArray &body)
{
    try {
        T value{};
        decodeJson(parseJson(body), value);
        return value;
    } catch (const DecodeError &) {
        throw ControlPlaneFailure(unreadable, 0);
    }
}

// Sends through a copy of the transport, so that the call outlives the client it came from.
QCoro::Task<QByteArray> sendChecked(ControlPlane::Transport transport, RunnerRequest request)
{
    const ControlPlaneReply reply = co_await transport(std::move(request));
    // The transport reports status 0 when no HTTP answer came, and that is outside the range too,
    // so it ends up in failure() like a 404 or a 500.
    if (reply.status < 200 || reply.status > 299)
        throw ControlPlane::failure(reply.body, reply.status);
    co_return reply.body;
}

template<class T>
QCoro::Task<T> call(ControlPlane::Transport transport, RunnerRequest request)
{
    co_return decodeAnswer<T>(co_await sendChecked(std::move(transport), std::move(request)));
}

bool isLoopback(const QString &host)
{
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

ControlPlaneFailure::ControlPlaneFailure(QString message, int status)
    : Error(std::move(message))
    , m_status(status)
{
}

const QString ControlPlane::platform = u"macos"_s;

// The lowercase names go into the sign-in path. providerNamed reads the same names back, matching
// case exactly, so "Google" gives nullopt.
QString ControlPlane::rawValue(Provider provider) { return provider == Provider::apple ? u"apple"_s : u"google"_s; }

std::optional<ControlPlane::Provider> ControlPlane::providerNamed(const QString &raw)
{
    if (raw == "google"_L1)
        return Provider::google;
    if (raw == "apple"_L1)
        return Provider::apple;
    return std::nullopt;
}

bool ControlPlane::isUsableBase(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    return url.scheme() == "https"_L1 || (url.scheme() == "http"_L1 && isLoopback(url.host()));
}

QUrl ControlPlane::defaultBase()
{
    // The static is set on the first call, so a later change of the environment variable has no
    // effect on this process.
    static const QUrl base = [] {
        const QString built = QStringLiteral(TALVO_CONTROL_PLANE_URL);
        for (const QString &candidate : {qEnvironmentVariable("TALVO_CONTROL_PLANE_URL"), built}) {
            const QUrl url(candidate, QUrl::StrictMode);
            if (!candidate.isEmpty() && isUsableBase(url))
                return url;
        }
        return QUrl(built);
    }();
    return base;
}

ControlPlane::Transport ControlPlane::httpTransport()
{
    return [](RunnerRequest request) -> QCoro::Task<ControlPlaneReply> {
        // The token sits in the coroutine's frame and so stays valid for the whole send; nothing
        // here cancels it.
        const CancellationToken never;
        const RunnerAnswer answer = co_await sendOverHttp(std::move(request), never);
        co_return ControlPlaneReply{answer.body, answer.response.status.value_or(0)};
    };
}

ControlPlaneFailure ControlPlane::failure(const QByteArray &body, int status)
{
    // Prefers the sentence in the answer's own body. A body without one falls through to a general
    // sentence: a 502 with an HTML page gives "The control plane answered 502."
    try {
        ControlPlaneSaid said;
        decodeJson(parseJson(body), said);
        return ControlPlaneFailure(said.error, status);
    } catch (const DecodeError &) {
    }
    if (status == 0)
        return ControlPlaneFailure(u"The control plane didn\u2019t answer."_s, 0);
    return ControlPlaneFailure(u"The control plane answered "_s + QString::number(status) + u"."_s, status);
}

RunnerRequest ControlPlane::request(QByteArray method, const QString &path, std::optional<QByteArray> body,
                                    const InstallationSigner *key) const
{
    RunnerRequest request;
    QUrl url = base;
    QString basePath = url.path(QUrl::FullyDecoded);
    // Trailing slashes go, so that joining adds exactly one: a base path of "/api/" or "/api" with
    // "v1/auth" gives "/api/v1/auth", and an empty one gives "/v1/auth".
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    // The path is read and set in decoded form, so a percent sign in it is not decoded a second
    // time.
    url.setPath(basePath + u'/' + path, QUrl::DecodedMode);
    request.url = url;
    request.method = std::move(method);
    request.timeout = requestTimeout;
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = std::move(body);
    }
    // Signing comes last because the signature covers the method, the path and the body set above.
    // The key is used only during this call, which is why callers may pass the address of a
    // parameter.
    if (key)
        signControlPlaneRequest(request, key->publicKey, key->sign, now());
    return request;
}

QCoro::Task<QByteArray> ControlPlane::send(RunnerRequest request) const
{
    return sendChecked(transport, std::move(request));
}

QCoro::Task<ControlPlane::SignInOptions> ControlPlane::signInOptions() const
{
    return call<SignInOptions>(transport, request("GET", u"v1/auth"_s, std::nullopt, nullptr));
}

QCoro::Task<ControlPlane::SignIn> ControlPlane::startSignIn(Provider provider, InstallationSigner key) const
{
    // For Provider::google the path is "v1/auth/google/start".
    return call<SignIn>(transport,
                        request("POST", u"v1/auth/"_s + rawValue(provider) + u"/start"_s, std::nullopt, &key));
}

QCoro::Task<ControlPlane::Registration> ControlPlane::registration(QJsonObject body, InstallationSigner key) const
{
    return call<Registration>(transport, request("POST", u"v1/installations"_s, serializeJson(body), &key));
}

QCoro::Task<ControlPlane::Installation> ControlPlane::installation(InstallationSigner key) const
{
    // This coroutine lambda captures nothing and takes all it needs as parameters. They live in
    // its frame, while captures would die with the temporary lambda at the end of the statement.
    return [](Transport transport, RunnerRequest request) -> QCoro::Task<Installation> {
        co_return (co_await call<ControlPlaneInstallationAnswer>(std::move(transport), std::move(request)))
            .installation;
    }(transport, request("GET", u"v1/installations/self"_s, std::nullopt, &key));
}

QCoro::Task<ControlPlane::Endpoint> ControlPlane::createEndpoint(InstallationSigner key) const
{
    return [](Transport transport, RunnerRequest request) -> QCoro::Task<Endpoint> {
        co_return (co_await call<ControlPlaneEndpointAnswer>(std::move(transport), std::move(request))).endpoint;
    }(transport, request("POST", u"v1/installations/self/endpoint"_s, std::nullopt, &key));
}

QCoro::Task<ControlPlane::TunnelToken> ControlPlane::tunnelToken(InstallationSigner key) const
{
    return call<TunnelToken>(transport, request("GET", u"v1/installations/self/endpoint/token"_s, std::nullopt, &key));
}

QCoro::Task<> ControlPlane::deleteInstallation(InstallationSigner key) const
{
    // The body of a 2xx answer is ignored, so an empty one is fine; any other status still throws.
    return [](Transport transport, RunnerRequest request) -> QCoro::Task<> {
        co_await sendChecked(std::move(transport), std::move(request));
    }(transport, request("DELETE", u"v1/installations/self"_s, std::nullopt, &key));
}

} // namespace talvo
