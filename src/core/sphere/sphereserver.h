#pragma once

#include "core/runner/runnererror.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroFwd>

#include <optional>

class QNetworkProxy;

namespace talvo {

// One workspace server, named by its https base address (scheme, host, port).
struct SphereServer
{
    QUrl base;

    // The host as the sentences name it (percent-encoded), or the whole address without one.
    QString hostName() const;

    // The server the user chose (setting "sphereServer"), else the build's default
    // ("TalvoSphereURL", overridden by the environment variable TALVO_SPHERE_URL); each is
    // skipped when empty, unparsable or refused by addressProblem().
    static std::optional<QUrl> configuredBase();
    // The build's default as given, the environment's first; empty when there is none.
    static QString builtInAddress();

    // Why `address` may not be used as a workspace server, or nothing: it must be https, a
    // public host name (no address, no single label, no private or tailnet domain) and
    // nothing else but a port.
    static std::optional<QString> addressProblem(const QUrl &address);

    // The example in the sentences that ask for an address.
    static const QString exampleAddress;
};

// A request body and its content type.
struct SphereBody
{
    QByteArray bytes;
    QByteArray contentType;

    static SphereBody json(const QJsonObject &object);
    static SphereBody form(const QString &text); // "application/x-www-form-urlencoded"
};

// A workspace server's refusal: its status, and the error code and message it gave.
class SphereRefusal : public RunnerError
{
public:
    SphereRefusal(QString sentence, int status, QString code, QString said);

    const QString &code() const noexcept { return m_code; }
    const QString &said() const noexcept { return m_said; }
    // The server says the workspace asked about does not exist: it refused the token exchange
    // for it ("invalid_grant") or answered its read with 404, saying there is no such workspace.
    bool saysNoSuchSphere() const;

private:
    QString m_code;
    QString m_said;
};

// The most Talvo reads of a workspace server's answer; pictures may be larger.
inline constexpr qsizetype sphereAnswerLimit = 1024 * 1024;
inline constexpr qsizetype sphereImageLimit = 5 * 1024 * 1024;

// The proxy of workspace-server requests: none unless set (tests reach their server through
// one). Requests go out on the one HTTP transport: no cache, no cookies, no redirects followed.
QNetworkProxy &sphereProxy();

// Sends one request to `server` under "v0.1" and returns the body of a 2xx answer. The
// path is a list of segments, each sent percent-encoded as one segment; "", "." and ".."
// are refused before anything is sent. The address is checked first (a "claim" to an http
// loopback server excepted). Every failure throws RunnerError with a sentence: the server's
// refusal is a SphereRefusal, with its status. A failure without a status had no answer.
QCoro::Task<QByteArray> serverRequest(SphereServer server, QByteArray method, QStringList path,
                                      std::optional<QString> token = std::nullopt,
                                      std::optional<SphereBody> body = std::nullopt,
                                      qsizetype sizeLimit = sphereAnswerLimit);

// An answer's body as a JSON object; anything else reads as an empty object.
QJsonObject answerObject(const QByteArray &body);

} // namespace talvo
