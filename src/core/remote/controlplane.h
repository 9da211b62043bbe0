#pragma once

#include "core/platform/error.h"
#include "core/records/remote/controlplaneanswers.h"
#include "core/remote/controlplanesigning.h"

#include <QJsonObject>

#include <QCoro/QCoroFwd>

#include <functional>

namespace talvo {

// A call that reached the control plane and failed: its sentence and the HTTP status
// (0 when none came).
class ControlPlaneFailure : public Error
{
public:
    ControlPlaneFailure(QString message, int status);

    const QString &message() const noexcept { return sentence(); }
    int status() const noexcept { return m_status; }

    bool operator==(const ControlPlaneFailure &other) const
    {
        return message() == other.message() && m_status == other.m_status;
    }

private:
    int m_status;
};

// The answer as the transport got it; `status` is 0 when it wasn't an HTTP answer.
struct ControlPlaneReply
{
    QByteArray body;
    int status = 0;
};

// The client of the remote-access control plane: a value without state. Every request but
// the list of sign-in options is signed with the installation key. Main thread only.
class ControlPlane
{
public:
    using SignInOptions = ControlPlaneSignInOptions;
    using SignIn = ControlPlaneSignIn;
    using Installation = ControlPlaneInstallation;
    using Account = ControlPlaneAccount;
    using Endpoint = ControlPlaneEndpoint;
    using TunnelToken = ControlPlaneTunnelToken;
    using Registration = ControlPlaneRegistration;
    using Failure = ControlPlaneFailure;

    enum class Provider { google, apple };
    static QString rawValue(Provider provider);
    static std::optional<Provider> providerNamed(const QString &raw);

    // Throws what stopped the request (transport errors pass unchanged).
    using Transport = std::function<QCoro::Task<ControlPlaneReply>(RunnerRequest)>;
    using Clock = std::function<QDateTime()>;

    QUrl base = defaultBase();
    Transport transport = httpTransport();
    Clock now = [] { return QDateTime::currentDateTimeUtc(); };

    // TALVO_CONTROL_PLANE_URL from the environment, else the build's address, each only when
    // it is https, or http to a loopback address; worked out once.
    static QUrl defaultBase();
    static bool isUsableBase(const QUrl &url);
    // The one HTTP transport: redirects are never followed (a signed request must not reach
    // another origin), no cookies are kept.
    static Transport httpTransport();

    // The platform value this application registers as.
    static const QString platform;

    QCoro::Task<SignInOptions> signInOptions() const;
    QCoro::Task<SignIn> startSignIn(Provider provider, InstallationSigner key) const;
    // `body` holds "name", "platform", "signIn" and "signInCode".
    QCoro::Task<Registration> registration(QJsonObject body, InstallationSigner key) const;
    QCoro::Task<Installation> installation(InstallationSigner key) const;
    QCoro::Task<Endpoint> createEndpoint(InstallationSigner key) const;
    QCoro::Task<TunnelToken> tunnelToken(InstallationSigner key) const;
    QCoro::Task<void> deleteInstallation(InstallationSigner key) const;

    // The failure of an answer whose status is outside 200 to 299.
    static Failure failure(const QByteArray &body, int status);

    // The request of `path` (relative to `base`), signed when a key is given.
    RunnerRequest request(QByteArray method, const QString &path, std::optional<QByteArray> body,
                          const InstallationSigner *key) const;

private:
    // Sends and checks the answer: the body of a 2xx answer.
    QCoro::Task<QByteArray> send(RunnerRequest request) const;
};

} // namespace talvo
