// Joining a workspace from an invitation link.
#include "core/sphere/spheremodel.h"

#include "core/runner/runnerpath.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spherecard.h"
#include "core/sphere/spheresignin.h"

#include <QCoroTask>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

// The scopes are parted by spaces and go as one string into the delegation's "scope" claim.
const QString joinScope = u"send:review_request send:question reply receive directory:read audit:read"_s;
// Looked for in the runner's error text, both by the loop in joinAtRunner that moves on to the
// next id and by joinError, so the two must share it.
const QString usedBefore = u"Talvi ids are never reused"_s;

// Gives the address without slashes at either end: a base whose path is "/team//" ends in "/team".
// The card's request and the join request both get this one spelling.
QString addressText(const QUrl &server)
{
    QString text = server.toString(QUrl::FullyEncoded);
    while (text.startsWith(u'/'))
        text.remove(0, 1);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

// Nine candidates in the order joinAtRunner tries them: for "ana" they are talvi-ana, then
// talvi-ana-2 up to talvi-ana-9. There is no "-1", since the plain id is the first.
QStringList SphereModel::talviIds(const QString &owner)
{
    QStringList ids{u"talvi-"_s + owner};
    for (int n = 2; n <= 9; ++n)
        ids.append(u"talvi-%1-%2"_s.arg(owner).arg(n));
    return ids;
}

// Finds the refusal by a piece of its text and puts a sentence for the user in its place, keeping
// the status. The first match wins. An unknown text gives nullopt, and the caller then throws the
// original error again.
std::optional<RunnerError> SphereModel::joinError(const QString &message, std::optional<int> status,
                                                  const QString &owner, const QString &sphereName)
{
    const auto sentence = [&](const QString &text) { return std::optional<RunnerError>(std::in_place, text, status); };
    if (message.contains("the owner already has another bound key"_L1))
        return sentence(
            sphereName + u" already has "_s + owner
            + u" with another computer's key (another computer, or Talvo before a reinstall). For now you're "
              u"in a Talvosphere from one computer: join from that one."_s);
    if (message.contains("the owner is bound to another account"_L1))
        return sentence(sphereName + u" knows "_s + owner + u" by another Google account: sign in with that one."_s);
    if (message.contains("this account joined as another owner"_L1))
        return sentence(u"That Google account is in "_s + sphereName
                        + u" as someone else. Sign in with your own work account."_s);
    // Takes the domain out of the refusal: "this invitation is for example.org accounts" yields
    // "example.org". Static, so the pattern is built once.
    static const QRegularExpression forDomain(u"this invitation is for (\\S+) accounts"_s);
    if (const QRegularExpressionMatch match = forDomain.match(message); match.hasMatch()) {
        const QString domain = match.captured(1);
        return sentence(u"This link is for people at "_s + domain + u": sign in with your "_s + domain
                        + u" Google account."_s);
    }
    if (message.contains("invitation_invalid"_L1))
        return sentence(u"This link has expired, was used up or was cancelled. Ask whoever sent it for a new one."_s);
    // Reached from joinAtRunner only when no candidate is left, because before that it goes on to
    // the next id.
    if (message.contains(usedBefore))
        return sentence(sphereName + u" has had Talvos called talvi-"_s + owner + u" to talvi-"_s + owner
                        + u"-9 already. Ask its admin for a link made for you."_s);
    return std::nullopt;
}

// Asks the server about an invitation with nothing but its id and secret, no token. A missing name
// keeps the link's own, while a missing domain clears the one in the link, so that joinAtRunner
// can rely on the server's word for whether a sign-in is needed.
QCoro::Task<InviteLink> SphereModel::loadPreview(InviteLink link)
{
    const QStringList path{u"spheres"_s, link.sphere, u"invitations"_s, link.id, u"preview"_s};
    const QJsonObject secret{{u"secret"_s, link.secret}};
    const SphereServer server{link.server};
    const QByteArray body = co_await serverRequest(server, "POST", path, std::nullopt, SphereBody::json(secret));
    const QJsonObject answer = answerObject(body);
    if (const QJsonValue name = answer.value("name"_L1); name.isString())
        link.name = name.toString();
    const QJsonValue domain = answer.value("domain"_L1);
    link.domain = domain.isString() ? std::optional(domain.toString()) : std::nullopt;
    link.members = wholeNumber(answer, "member_count"_L1);
    co_return link;
}

// Doesn't pass a failed request on: the caller then gets the link as it came, without the server's
// details. A link with a server warning is returned before the server is contacted, unless
// `trusted` is set.
QCoro::Task<InviteLink> SphereModel::preview(InviteLink link, bool trusted)
{
    if (link.serverWarning() && !trusted)
        co_return link;
    try {
        co_return co_await loadPreview(link);
    } catch (const std::exception &) {
        // loadPreview worked on its own copy, so this link holds no half of an answer.
        co_return link;
    }
}

QCoro::Task<> SphereModel::join(InviteLink link)
{
    const QPointer<SphereModel> self(this);
    co_await joinAtRunner(std::move(link));
    ensureAlive(self);
    co_await refresh();
}

// Joins without a refresh, so that createSphere can do its own. Steps that can refuse the link
// come before those that change something: the owner is checked before a revoked membership is
// left. What follows needs the owner key, which signs the card and the delegation and takes part
// in the sign-in.
QCoro::Task<> SphereModel::joinAtRunner(InviteLink link)
{
    const Runner runner = requireRunner();
    const std::optional<Membership> membership = co_await runner.sphereMembership();
    if (!membership)
        throw RunnerError(noOwner);
    const QString owner = membership->owner;
    if (const std::optional<QString> problem = link.ownerProblem(owner))
        throw RunnerError(*problem);
    // The remains of a revoked membership are cleared at the runner before the new join.
    if (membership->state == "revoked"_L1)
        co_await runner.leaveSphere();
    const OwnerKey key = co_await OwnerKey::load(owner);

    QJsonObject invitation;
    invitation.insert(u"id"_s, link.id);
    invitation.insert(u"secret"_s, link.secret);
    // A link that names its owner needs no sign-in. For the others the preview tells whether the
    // invitation is limited to a domain, and only then is the user asked to sign in.
    if (!link.owner) {
        const InviteLink previewed = co_await loadPreview(link);
        if (previewed.domain) {
            const SphereServer server{link.server};
            const SphereSignIn signIn = co_await serverSignIn(server, key);
            invitation.insert(u"signin"_s, signIn.toJson());
        }
    }
    const RunnerPath target("v1/talvid/sphere/key");
    // The answer isn't used, but a failure here ends the join before a card is requested.
    co_await runner.sphereJSON("POST", target, {});

    const QStringList candidates = link.talvi ? QStringList(*link.talvi) : talviIds(owner);
    const QString address = addressText(link.server);
    // Tries one id after another until a join succeeds. If talvi-ana was used before, i goes to 1
    // and talvi-ana-2 is tried; at i = 8 there is no next id, and joinError words the refusal. A
    // link with its own Talvo has one candidate and so no second try.
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const CardSubject subject{address, link.sphere, candidates.at(i), owner};
        try {
            // Card and delegation both carry the Talvo's id, so they are made and signed anew for
            // each candidate.
            const QJsonObject card = co_await signedCard(runner, key, subject, {});
            const QString delegation = delegationToken(key, subject, QDateTime::currentDateTimeUtc(), joinScope);
            QJsonObject request;
            request.insert(u"url"_s, address);
            request.insert(u"sphere"_s, link.sphere);
            request.insert(u"invitation"_s, invitation);
            request.insert(u"card"_s, card);
            request.insert(u"delegation"_s, delegation);
            const RunnerPath target("v1/talvid/sphere/join");
            co_await runner.sphereJSON("POST", target, request);
            break;
        } catch (const RunnerError &error) {
            // Only the refusal of a used id leads to another try; a different error would meet the
            // next id just the same.
            if (error.message().contains(usedBefore) && i + 1 < candidates.size())
                continue;
            if (std::optional<RunnerError> sentence = joinError(error.message(), error.status(), owner, link.name))
                throw *sentence;
            throw;
        }
    }
}

} // namespace talvo
