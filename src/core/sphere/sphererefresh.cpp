// Reading the workspace: the membership from the runner, the rest from the server.
#include "core/sphere/spheremodel.h"

#include "core/platform/keychainvault.h"
#include "core/platform/privatefile.h"
#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"
#include "core/sphere/invitedaddresses.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spherelogo.h"
#include "core/sphere/spheresignin.h"
#include "core/sphere/spherestanding.h"
#include "core/sphere/squarepng.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

// A picture decodes into at most this many megabytes, whatever its header claims.
constexpr qint64 checksumFileLimit = 4096;

int readsUnderWay = 0;

// Counts one read from its start to its end, a superseded one included: until then it may
// still have a request on its way.
struct ReadUnderWay
{
    ReadUnderWay() { ++readsUnderWay; }
    ~ReadUnderWay() { --readsUnderWay; }
    ReadUnderWay(const ReadUnderWay &) = delete;
    ReadUnderWay &operator=(const ReadUnderWay &) = delete;
};

std::optional<QString> text(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The server's answer to a read: one that is no JSON object (a body cut short, say) is a read
// that failed, never an empty workspace. Within the object, fields are read leniently.
QJsonObject readAnswer(const QByteArray &body)
{
    try {
        if (const QJsonValue value = parseJson(body); value.isObject())
            return value.toObject();
    } catch (const DecodeError &) {
        // Said below, as for any other answer that is no object.
    }
    throw RunnerError(u"The Talvosphere's answer couldn't be read. Try again in a moment."_s);
}

// Whether a failed read of the workspace says that it is gone: only its server's own word
// that there is no such workspace does. No answer, or a server that can't answer now, says
// nothing of it, also after a delete that got no answer.
bool readsAsGone(const RunnerError &error)
{
    const auto *refusal = dynamic_cast<const SphereRefusal *>(&error);
    return refusal && refusal->saysNoSuchSphere();
}

QList<QJsonObject> objects(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<QJsonObject> found;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            return {}; // not a list of objects
        found.append(entry.toObject());
    }
    return found;
}

std::optional<QStringList> texts(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList found;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        found.append(entry.toString());
    }
    return found;
}

} // namespace

int SphereModel::refreshesUnderWay() { return readsUnderWay; }

QCoro::Task<> SphereModel::refresh()
{
    const ReadUnderWay underWay;
    const quint64 mine = nextGeneration();
    QPointer<SphereModel> self(this);
    const auto stale = [&] { return !self || generation() != mine; };
    const quint64 begun = SphereStanding::shared().beginRead();

    const Runner runner = requireRunner();
    std::optional<Membership> read;
    try {
        read = co_await runner.sphereMembership();
    } catch (const RunnerError &error) {
        if (error.status() != 404)
            throw;
        // A runner without workspace endpoints: nothing to join through it.
        if (stale())
            co_return;
        setMembership(std::nullopt);
        setOffered(false);
        co_return;
    }
    if (stale())
        co_return;
    setOffered(true);
    setMembership(read);
    SphereStanding::shared().setJoined(joinedSphere(), begun);
    showLastRead();
    const std::optional<SphereServer> found = server();
    if (!isJoined() || !found || !read->sphere)
        co_return;
    const SphereServer server = *found;
    const QString sphere = *read->sphere;
    const QString owner = read->owner;

    std::optional<InviteLink> link;
    try {
        if (const std::optional<QString> kept = co_await teamLinks().read(sphere))
            link = InviteLink::parse(*kept);
    } catch (const std::exception &) {
        // An unreadable item reads as no link.
    }
    if (stale())
        co_return;
    setTeamLink(link);

    const OwnerKey key = co_await OwnerKey::load(owner);
    if (stale())
        co_return;
    const QStringList spherePath{u"spheres"_s, sphere};
    QString token;
    QByteArray body;
    try {
        token = co_await exchangeToken(server, owner, sphere, key, QStringLiteral("directory:read"));
        if (!stale())
            body = co_await serverRequest(server, "GET", spherePath, token);
    } catch (const RunnerError &error) {
        if (!stale() && readsAsGone(error))
            setGone(true);
        throw;
    }
    if (stale())
        co_return;
    // Answered: the workspace is there, whatever became of a delete sent before.
    setGone(false);
    const QJsonObject answer = readAnswer(body);
    SphereStanding::Read described{sphere, text(answer, QLatin1StringView("name")),
                                   text(answer, QLatin1StringView("admin_owner"))};
    const std::optional<QStringList> listed = texts(answer, QLatin1StringView("admins"));
    described.current = listed.has_value();
    described.admins = listed ? *listed : described.adminOwner ? QStringList{*described.adminOwner} : QStringList();
    SphereStanding::shared().setRead(described, begun);
    showLastRead();

    if (m_current)
        co_await syncPicture(server, sphere, token, text(answer, QLatin1StringView("image_sha256")), mine);
    if (stale())
        co_return;

    std::optional<QList<Invitation>> invitations;
    if (m_admin && m_current) {
        try {
            const AdminContext context = co_await adminContext();
            // A switch while the admin token came asks the workspace left nothing more.
            if (stale())
                co_return;
            invitations = co_await loadInvitations(context);
        } catch (const std::exception &) {
            // Shown as no list.
        }
        if (stale())
            co_return;
    }
    setInvitations(invitations);

    if (m_teamLink && m_invitations
        && std::none_of(m_invitations->begin(), m_invitations->end(),
                        [id = m_teamLink->id](const Invitation &invitation) { return invitation.id == id; })) {
        setTeamLink(std::nullopt);
        try {
            co_await teamLinks().remove(sphere);
        } catch (const std::exception &) {
            // The next refresh tries again.
        }
        if (stale())
            co_return;
    }

    const QStringList membersPath{u"spheres"_s, sphere, u"members"_s};
    const QJsonObject list = readAnswer(co_await serverRequest(server, "GET", membersPath, token));
    if (stale())
        co_return;
    QList<Member> members;
    for (const QJsonObject &entry : objects(list, QLatin1StringView("members"))) {
        if (std::optional<Member> made = member(entry))
            members.append(*std::move(made));
    }

    QList<Pin> pins;
    try {
        pins = co_await runner.spherePins();
    } catch (const std::exception &) {
        // Members are then shown without pinned keys.
    }
    if (stale())
        co_return;
    for (Member &member : members) {
        const auto pin =
            std::find_if(pins.cbegin(), pins.cend(), [&](const Pin &p) { return p.owner == member.owner; });
        if (pin != pins.cend()) {
            member.fingerprint = pin->fingerprint;
            member.changedTo = pin->changedTo;
            member.verified = pin->verified.value_or(false);
        }
    }
    setMembers(members);

    std::optional<QString> fingerprint;
    try {
        fingerprint = (co_await OwnerKey::load(owner)).fingerprint();
    } catch (const std::exception &) {
        // Shown as no fingerprint.
    }
    if (stale())
        co_return;
    setOwnFingerprint(fingerprint);
}

QCoro::Task<QList<SphereModel::Invitation>> SphereModel::loadInvitations(AdminContext context)
{
    const QStringList path{u"spheres"_s, context.sphere, u"invitations"_s};
    const QByteArray body = co_await serverRequest(context.server, "GET", path, context.token);
    InvitedAddresses addresses = InvitedAddresses::read();
    const QHash<QString, QString> emails = addresses.all();
    QList<Invitation> invitations;
    QSet<QString> open;
    for (const QJsonObject &entry : objects(answerObject(body), QLatin1StringView("invitations"))) {
        if (std::optional<Invitation> made = Invitation::fromEntry(entry, emails)) {
            open.insert(made->id);
            invitations.append(*std::move(made));
        }
    }
    // Only this workspace's addresses can be known gone: another's are no business of its list.
    if (addresses.keep(context.sphere, open))
        addresses.write();
    co_return invitations;
}

QCoro::Task<> SphereModel::syncPicture(SphereServer server, QString sphere, QString token, std::optional<QString> sha,
                                       quint64 mine)
{
    QPointer<SphereModel> self(this);
    const std::optional<PrivateFile> stored = readPrivateFile(SphereTile::checksumFile(), checksumFileLimit);
    if (!sha) {
        if (stored)
            SphereTile::removeLogo();
        co_return;
    }
    if (stored && QString::fromUtf8(stored->bytes) == *sha)
        co_return;
    QByteArray bytes;
    try {
        const QStringList path{u"spheres"_s, sphere, u"image"_s};
        bytes = co_await serverRequest(server, "GET", path, token, std::nullopt, sphereImageLimit);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || generation() != mine)
        co_return;
    const std::optional<QImage> picture = decodePicture(bytes);
    if (!picture)
        co_return; // tried again on the next refresh
    if (!SphereTile::saveLogo(*picture))
        co_return; // without the checksum, the next refresh downloads it again
    try {
        writePrivateFileAtomically(sha->toUtf8(), SphereTile::checksumFile());
    } catch (const std::exception &) {
        // The next refresh downloads the picture again.
    }
}

} // namespace talvo
