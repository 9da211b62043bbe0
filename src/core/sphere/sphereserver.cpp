/*
 * Builds requests to a workspace server, sends them and turns each failure into an error that can
 * be shown to the user. serverRequest is the way through: it checks the address, builds the URL
 * segment by segment, adds the token and body, and sends the whole over the shared HTTP transport.
 * A 2xx answer comes back as raw bytes, which callers decode themselves; another status goes
 * through refusal, which keeps the server's own code and message beside the sentence. The address
 * rules serve twice, for choosing the configured server and before each send.
 */
#include "core/sphere/sphereserver.h"

#include "core/platform/cancellation.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/runner/httptransport.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnersentence.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QThread>

#include <QCoroTask>

#include <array>

namespace talvo {

namespace {

using namespace Qt::Literals::StringLiterals;

// The settings page writes this same key under its own constant, so the two have to stay equal.
const QString settingKey = u"sphereServer"_s;

// Private and local names, and the domain under which a tailnet names its machines.
constexpr std::array<QLatin1StringView, 6> refusedDomains{QLatin1StringView("localhost"), QLatin1StringView("local"),
                                                          QLatin1StringView("internal"),  QLatin1StringView("lan"),
                                                          QLatin1StringView("home.arpa"), QLatin1StringView("ts.net")};

bool looksPublic(const QString &host)
{
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        // An empty label comes from a doubled, leading or trailing dot, as in "example.com.".
        if (label.isEmpty())
            return false;
    }
    const QString &top = labels.last();
    // An encoded international top label holds digits and hyphens, which the letters-only test
    // below would refuse.
    if (top.startsWith(QLatin1StringView("xn--")))
        return true;
    if (top.size() < 2)
        return false;
    for (const QChar c : top) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    return true;
}

bool isRefusedDomain(const QString &host)
{
    for (const QLatin1StringView domain : refusedDomains) {
        // The dot in front keeps the match on whole labels: "box.local" is refused, "mylocal" is
        // not taken for "local".
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

// The one exception to the https rule. The path must be exactly the single segment "claim", so no
// other request may use plain http, not even to the same loopback host.
bool isLoopbackClaim(const QUrl &base, const QStringList &path)
{
    const QString host = base.host(QUrl::FullyEncoded);
    return path == QStringList{u"claim"_s} && base.scheme() == QLatin1StringView("http")
        && (host == QLatin1StringView("127.0.0.1") || host == QLatin1StringView("localhost"));
}

QUrl requestUrl(const QUrl &base, const QStringList &path)
{
    // Each segment goes percent-encoded and whole, so that "/", "?" and "#" in an id stay
    // inside it; dot segments would be folded away by the URL and reach another resource.
    QString text = base.path(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    text += u"/v0.1"_s;
    for (const QString &segment : path) {
        if (segment.isEmpty() || segment == QLatin1StringView(".") || segment == QLatin1StringView(".."))
            throw RunnerError(u"Talvo can't send an empty name, \u201c.\u201d or \u201c..\u201d to the Talvosphere."_s);
        text += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    QUrl url = base;
    // The text is encoded already. Tolerant mode reads "%2F" as an escape, where setPath's default
    // mode would encode its percent sign again.
    url.setPath(text, QUrl::TolerantMode);
    return url;
}

QByteArray bearer(const QString &token)
{
    // A line break in a header value would let the token write headers of its own.
    for (const QChar c : token) {
        // What passes is printable ASCII, so toLatin1 below loses nothing.
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            throw RunnerError(u"The Talvosphere's token holds characters that can't be sent."_s);
    }
    return "Bearer " + token.toLatin1();
}

// Reads two shapes of error: an object with "code" and "message", or a plain string with
// "error_description" beside it. A body with neither still gives a refusal, with the status number
// as its code.
SphereRefusal refusal(const QUrl &base, int status, const QByteArray &body)
{
    const QJsonObject answer = answerObject(body);
    const QJsonValue error = answer.value("error"_L1);
    QString code = QString::number(status);
    QString message;
    if (error.isObject()) {
        const QJsonObject details = error.toObject();
        if (details.value("code"_L1).isString())
            code = details.value("code"_L1).toString();
        if (details.value("message"_L1).isString())
            message = details.value("message"_L1).toString();
    } else if (error.isString()) {
        code = error.toString();
    }
    if (message.isEmpty() && answer.value("error_description"_L1).isString())
        message = answer.value("error_description"_L1).toString();
    // A 404 for an unknown endpoint is told apart from a 404 for an unknown workspace, since it
    // speaks of the server and not of what was asked for.
    if (status == 404 && message == QLatin1StringView("no such endpoint")) {
        const QString host = base.host(QUrl::FullyEncoded);
        return SphereRefusal((host.isEmpty() ? u"This Talvosphere server"_s : host)
                                 + u" doesn\u2019t do that yet: its operator has to update it."_s,
                             404, code, message);
    }
    QString said = foreignWords(code);
    if (said.isEmpty())
        said = QString::number(status);
    // The sentence gets the words as foreignWords returns them, while the refusal keeps code and
    // message unchanged, because saysNoSuchSphere compares them.
    const QString words = foreignWords(message);
    return SphereRefusal(u"The Talvosphere refused it: "_s + said + (words.isEmpty() ? QString() : u": "_s + words),
                         status, code, message);
}

} // namespace

SphereRefusal::SphereRefusal(QString sentence, int status, QString code, QString said)
    : RunnerError(std::move(sentence), status)
    , m_code(std::move(code))
    , m_said(std::move(said))
{
}

bool SphereRefusal::saysNoSuchSphere() const
{
    // Only the server's own words tell a workspace that is gone from a key or token it refuses.
    const QString said = m_said.toLower();
    // "No such Talvosphere" matches; "no such endpoint" doesn't, so a server lacking an endpoint
    // never reads as a workspace that is gone.
    const bool noSuch = said.startsWith("no such "_L1) && said.contains("sphere"_L1);
    return noSuch && (m_code == "invalid_grant"_L1 || status() == 404);
}

const QString SphereServer::exampleAddress = u"https://sphere.example.com"_s;

QString SphereServer::hostName() const
{
    const QString host = base.host(QUrl::FullyEncoded);
    return host.isEmpty() ? base.toString(QUrl::FullyEncoded) : host;
}

std::optional<QUrl> SphereServer::configuredBase()
{
    const QString chosen = Settings::shared().stringValue(settingKey);
    // The user's choice comes first. One that is refused falls through to the built-in address
    // instead of ending the search.
    for (const QString &candidate : {chosen, builtInAddress()}) {
        if (candidate.isEmpty())
            continue;
        const QUrl url(candidate, QUrl::StrictMode);
        if (!url.isValid() || addressProblem(url))
            continue;
        return url;
    }
    return std::nullopt;
}

QString SphereServer::builtInAddress()
{
    // A variable that is set but empty still wins over the compiled-in address, which leaves no
    // built-in server at all.
    return qEnvironmentVariableIsSet("TALVO_SPHERE_URL") ? qEnvironmentVariable("TALVO_SPHERE_URL")
                                                         : QStringLiteral(TALVO_SPHERE_URL);
}

std::optional<QString> SphereServer::addressProblem(const QUrl &address)
{
    if (address.scheme() != QLatin1StringView("https"))
        return u"A Talvosphere's address starts with https://."_s;
    const QString path = address.path(QUrl::FullyEncoded);
    if (!address.userInfo().isEmpty() || address.hasQuery() || address.hasFragment()
        || !(path.isEmpty() || path == QLatin1StringView("/"))) {
        return u"A Talvosphere's address is https:// and its name only, like "_s + exampleAddress + u"."_s;
    }
    const QString host = address.host(QUrl::FullyEncoded).toLower();
    if (isRefusedDomain(host) || !looksPublic(host))
        return (host.isEmpty() ? u"That address"_s : host) + u" isn't a public Talvosphere address."_s;
    return std::nullopt;
}

SphereBody SphereBody::json(const QJsonObject &object) { return {serializeJson(object), "application/json"}; }

SphereBody SphereBody::form(const QString &text) { return {text.toUtf8(), "application/x-www-form-urlencoded"}; }

QNetworkProxy &sphereProxy()
{
    // The proxy is one shared object without a lock, so it belongs to the main thread.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static QNetworkProxy proxy(QNetworkProxy::NoProxy);
    return proxy;
}

QJsonObject answerObject(const QByteArray &body)
{
    try {
        // toObject gives an empty object for valid JSON of another kind, such as a list, so both
        // failures look alike to callers.
        return parseJson(body).toObject();
    } catch (const DecodeError &) {
        return {};
    }
}

QCoro::Task<QByteArray> serverRequest(SphereServer server, QByteArray method, QStringList path,
                                      std::optional<QString> token, std::optional<SphereBody> body, qsizetype sizeLimit)
{
    // Checked at each send, whatever was checked when the address was stored, because the base can
    // also come from a link.
    if (const std::optional<QString> problem = SphereServer::addressProblem(server.base);
        problem && !isLoopbackClaim(server.base, path)) {
        throw RunnerError(*problem);
    }
    RunnerRequest request;
    request.method = std::move(method);
    request.url = requestUrl(server.base, path);
    request.timeout = std::chrono::seconds(30);
    request.proxy = sphereProxy();
    request.sizeLimit = sizeLimit;
    if (token)
        request.headers.append({"Authorization", bearer(*token)});
    if (body) {
        request.headers.append({"Content-Type", body->contentType});
        request.body = std::move(body->bytes);
    }

    RunnerAnswer answer;
    try {
        const CancellationToken never;
        answer = co_await sendOverHttp(std::move(request), never);
    } catch (const RunnerTransportError &error) {
        throw RunnerError(u"The Talvosphere at "_s + server.hostName() + u" can't be reached: "_s + error.detail()
                          + u"."_s);
    } catch (const RunnerError &) {
        // The transport's only refusal of its own once the address passed: an oversized answer.
        throw RunnerError(u"The Talvosphere at "_s + server.hostName()
                          + u" sent an answer larger than Talvo accepts."_s);
    }
    // Judged outside the try block, so that a refusal isn't caught there and reworded as an
    // oversized answer. A missing status counts as 0 and is refused.
    const int status = answer.response.status.value_or(0);
    if (status >= 200 && status <= 299)
        co_return std::move(answer.body);
    throw refusal(server.base, status, answer.body);
}

} // namespace talvo
