// Changing a workspace, or this Talvo's place in it.
#include "core/sphere/spheremodel.h"

#include "core/platform/keychainvault.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerpath.h"
#include "core/sphere/invitedaddresses.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spherelogo.h"
#include "core/sphere/spheresignin.h"
#include "core/sphere/spherestanding.h"
#include "core/sphere/squarepng.h"

#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

// One administration request with a fresh "admin" token; the answer carries nothing used.
QCoro::Task<> administer(SphereModel::AdminContext context, QByteArray method, QStringList below,
                         std::optional<SphereBody> body = std::nullopt)
{
    const QStringList path = QStringList{u"spheres"_s, context.sphere} + below;
    co_await serverRequest(context.server, std::move(method), std::move(path), context.token, std::move(body));
}

// What this computer keeps of a workspace once the runner let go of it: its saved team link,
// the invited addresses and the logo.
QCoro::Task<> dropTraces(QString sphere)
{
    try {
        co_await SphereModel::teamLinks().remove(sphere);
    } catch (const std::exception &) {
        // A leftover link names a workspace that is gone; the next refresh ignores it.
    }
    InvitedAddresses addresses = InvitedAddresses::read();
    addresses.drop(sphere);
    addresses.write();
    SphereTile::removeLogo();
}

} // namespace

QCoro::Task<> SphereModel::leave()
{
    const QPointer<SphereModel> self(this);
    const Runner runner = requireRunner();
    const std::optional<Membership> membership = co_await runner.sphereMembership();
    std::optional<QString> serverFailure;
    const QUrl base = membership && membership->url ? QUrl(*membership->url, QUrl::StrictMode) : QUrl();
    if (membership && membership->joined() && base.isValid() && !base.isEmpty() && membership->sphere
        && membership->talviId) {
        try {
            const SphereServer server{base};
            const OwnerKey key = co_await OwnerKey::load(membership->owner);
            const QString token =
                co_await exchangeToken(server, membership->owner, *membership->sphere, key, u"directory:read"_s);
            const QStringList path{u"spheres"_s, *membership->sphere, u"members"_s, *membership->talviId};
            co_await serverRequest(server, "DELETE", path, token);
        } catch (const Error &error) {
            serverFailure = error.sentence();
        }
    }
    co_await runner.leaveSphere();
    ensureAlive(self);
    resetWorkspace();
    co_await refresh();
    if (serverFailure) {
        throw RunnerError(u"This computer left "_s + membership->sphere.value_or(QString())
                          + u", but the Talvosphere couldn't be told ("_s + *serverFailure
                          + u"): it still lists your Talvo until its admin removes it."_s);
    }
}

QCoro::Task<> SphereModel::rename(QString name)
{
    const QPointer<SphereModel> self(this);
    const QJsonObject body{{u"name"_s, name}};
    const AdminContext context = co_await adminContext();
    co_await administer(context, "PATCH", {}, SphereBody::json(body));
    ensureAlive(self);
    co_await refresh();
}

QCoro::Task<> SphereModel::setPicture(QImage image)
{
    const QPointer<SphereModel> self(this);
    const std::optional<QByteArray> png = squarePNG(image);
    if (!png)
        throw RunnerError(u"That image can't be read."_s);
    const SphereBody body{*png, QByteArrayLiteral("image/png")};
    const QStringList path{u"image"_s};
    const AdminContext context = co_await adminContext();
    co_await administer(context, "PUT", path, body);
    ensureAlive(self);
    co_await refresh();
}

QCoro::Task<> SphereModel::removePicture()
{
    const QPointer<SphereModel> self(this);
    const QStringList path{u"image"_s};
    const AdminContext context = co_await adminContext();
    co_await administer(context, "DELETE", path);
    ensureAlive(self);
    co_await refresh();
}

QCoro::Task<> SphereModel::setAdmin(QString owner, bool on)
{
    const QPointer<SphereModel> self(this);
    const QStringList path{u"admins"_s, owner};
    const AdminContext context = co_await adminContext();
    co_await administer(context, on ? "PUT" : "DELETE", path);
    ensureAlive(self);
    co_await refresh();
}

QCoro::Task<> SphereModel::removeMember(Member member)
{
    const QPointer<SphereModel> self(this);
    const QStringList path{u"members"_s, member.talvi};
    const AdminContext context = co_await adminContext();
    co_await administer(context, "DELETE", path);
    ensureAlive(self);
    co_await refresh();
}

QCoro::Task<> SphereModel::deleteSphere()
{
    const QPointer<SphereModel> self(this);
    // The runner is taken first: deleting at the server and then finding no runner would
    // leave a membership of a workspace that no longer exists.
    const Runner runner = requireRunner();
    const AdminContext context = co_await adminContext();
    // Without an answer the server may have deleted it all the same: the next read tells,
    // and only the server's word that it has no such workspace makes it gone.
    co_await administer(context, "DELETE", {});
    co_await runner.leaveSphere();
    co_await dropTraces(context.sphere);
    ensureAlive(self);
    resetWorkspace();
    co_await refresh();
}

QCoro::Task<> SphereModel::leaveGone()
{
    const QPointer<SphereModel> self(this);
    const Runner runner = requireRunner();
    const QString sphere = joinedSphere();
    if (!m_gone || sphere.isEmpty())
        throw RunnerError(notGone);
    co_await runner.leaveSphere();
    co_await dropTraces(sphere);
    ensureAlive(self);
    resetWorkspace();
    co_await refresh();
}

QCoro::Task<> SphereModel::trustKey(Member member)
{
    const QPointer<SphereModel> self(this);
    const std::optional<QString> fingerprint = member.changedTo ? member.changedTo : member.fingerprint;
    if (!fingerprint)
        co_return;
    const Runner runner = requireRunner();
    co_await runner.trustPin(member.owner, *fingerprint);
    ensureAlive(self);
    co_await refresh();
}

} // namespace talvo
