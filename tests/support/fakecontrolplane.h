#pragma once

// A remote-access control plane for tests: plain http on 127.0.0.1, optionally mounted under
// a path of its own. Every signed route checks the four "Talvo-" headers the way the service
// does, from nothing but the request as received and the key in "Talvo-Key": a request that
// fails is answered 401 with the reason in "error" and counted in rejections().
//
//     FakeControlPlane plane("/cp");                      // base(): http://127.0.0.1:<port>/cp
//     plane.on("GET", "v1/installations/self", {200, R"({"installation":{…}})"});
//     plane.on("GET", "v1/auth", {200, R"({"providers":[],"workspaces":[]})"}, Signing::none);

#include "support/fakesphereserver.h"

#include <QStringList>

namespace talvo::test {

class FakeControlPlane
{
public:
    enum class Signing { required, none };
    using Handler = FakeSphereServer::Handler;

    explicit FakeControlPlane(QByteArray basePath = {});
    FakeControlPlane(const FakeControlPlane &) = delete;
    FakeControlPlane &operator=(const FakeControlPlane &) = delete;

    QUrl base() const;

    void on(const QByteArray &method, const QByteArray &path, SphereAnswer answer, Signing signing = Signing::required);
    void on(const QByteArray &method, const QByteArray &path, Handler handler, Signing signing = Signing::required);

    const QList<SphereRequest> &requests() const { return m_server.requests(); }
    // Why each refused request was refused, in order.
    const QStringList &rejections() const { return m_rejections; }
    // The public keys of the requests that verified, in order.
    const QList<QByteArray> &verifiedKeys() const { return m_verifiedKeys; }

    // Why the request's signature does not hold, or nothing when it does.
    std::optional<QString> signatureProblem(const SphereRequest &request) const;

private:
    FakeSphereServer m_server;
    QByteArray m_basePath;
    QStringList m_rejections;
    QList<QByteArray> m_verifiedKeys;
};

} // namespace talvo::test
