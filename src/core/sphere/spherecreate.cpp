// Creating a workspace and joining it.
#include "core/sphere/spheremodel.h"

#include "core/platform/keychainvault.h"
#include "core/platform/secretstore.h"
#include "core/sphere/hostown.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spheresignin.h"

#include <QCoroTask>
#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

// A single rule, with "*" for both owners and for the repos, that lists two actions,
// review_request and question. createSphere sends it right after the creation, with
// expected_version 0.
QJsonObject initialPolicy()
{
    const QJsonObject everyone{
        {u"id"_s, u"everyone"_s},         {u"from_owner"_s, u"*"_s},
        {u"to_owner"_s, u"*"_s},          {u"actions"_s, QJsonArray{u"review_request"_s, u"question"_s}},
        {u"repos"_s, QJsonArray{u"*"_s}},
    };
    return {{u"expected_version"_s, 0}, {u"rules"_s, QJsonArray{everyone}}};
}

// The server as the refusals name it.
QString serverWords(const SphereServer &server)
{
    // A base without a host gives an empty string here; the fallback starts with a capital because
    // the result opens the refusal's sentence.
    const QString host = server.base.host(QUrl::FullyEncoded);
    return host.isEmpty() ? u"This Talvosphere server"_s : host;
}

} // namespace

// Works in two parts. Up to the refresh a failure ends the creation with an error: the workspace
// is created, the key exchanged for an admin token, the policy set, and the owner joins through an
// invitation of their own. After that the workspace stands, so a server's refusal no longer fails
// the whole: without a team link `team` stays empty, and trouble with the emailed invitations
// comes back in `inviteProblem`.
QCoro::Task<SphereModel::Created> SphereModel::createSphere(QString sphere, QString name, QStringList emails,
                                                            std::optional<QString> domain, std::optional<QUrl> base)
{
    const QPointer<SphereModel> self(this);
    if (!base)
        throw RunnerError(u"Set the Talvosphere server first, in Settings \u203a Talvosphere."_s);
    const SphereServer server{*base};
    const Runner runner = requireRunner();
    const std::optional<Membership> membership = co_await runner.sphereMembership();
    if (!membership)
        throw RunnerError(noOwner);
    if (membership->joined())
        throw RunnerError(u"This Talvo is in a Talvosphere already."_s);
    const QString owner = membership->owner;
    const OwnerKey key = co_await OwnerKey::load(owner);

    QJsonObject admin;
    admin.insert(u"owner"_s, owner);
    admin.insert(u"owner_key"_s, key.publicKeyText());
    QJsonObject creation;
    creation.insert(u"sphere"_s, sphere);
    creation.insert(u"name"_s, name);
    creation.insert(u"admin"_s, admin);
    const QStringList spheres{u"spheres"_s};
    const QStringList invitations{u"spheres"_s, sphere, u"invitations"_s};
    bool created = false;
    // A token kept in the secret store for this host is tried first and spares the sign-in.
    // Without a host there is no name to look it up by, so the sign-in is used.
    if (const QString host = server.base.host(QUrl::FullyEncoded); !host.isEmpty()) {
        if (const std::optional<QByteArray> token = co_await systemSecretStore().read(HostOwn::tokenService, host)) {
            try {
                co_await serverRequest(server, "POST", spheres, QString::fromUtf8(*token), SphereBody::json(creation));
                created = true;
            } catch (const RunnerError &error) {
                // A 401 means the server didn't accept the stored token, and the sign-in below
                // gets its turn. Another status, such as 403, goes to the caller.
                if (error.status() != 401)
                    throw;
            }
        }
    }
    if (!created) {
        std::optional<SphereSignIn> signIn;
        try {
            signIn = co_await serverSignIn(server, key);
        } catch (const RunnerError &error) {
            // A 403 leaves `signIn` empty, which the check below turns into the sentence about the
            // operator; other errors pass unchanged.
            if (error.status() != 403)
                throw;
        }
        if (!signIn) {
            throw RunnerError(
                serverWords(server)
                + u" lets only its operator create Talvospheres. Ask them for an invite link, or run your own."_s);
        }
        // The body prepared above now also holds the sign-in, which stands in for a token in the
        // request below.
        creation.insert(u"signin"_s, signIn->toJson());
        std::optional<int> refused;
        try {
            co_await serverRequest(server, "POST", spheres, std::nullopt, SphereBody::json(creation));
        } catch (const RunnerError &error) {
            // The sign-in itself worked by now, so a 403 is told as a refusal of the account and
            // not of the server as a whole.
            if (error.status() != 403)
                throw;
            refused = 403;
        }
        if (refused) {
            throw RunnerError(
                serverWords(server)
                + u" doesn't let that Google account create Talvospheres. Sign in with your work account."_s);
        }
    }

    // The exchange names the workspace, so it has to follow the creation. The one token then
    // serves the policy and the invitations below.
    const QString token = co_await exchangeToken(server, owner, sphere, key, u"admin"_s);
    const QStringList policy{u"spheres"_s, sphere, u"policy"_s};
    co_await serverRequest(server, "PUT", policy, token, SphereBody::json(initialPolicy()));
    // The owner's own invitation runs for 604800 seconds, which is 7 days, and names both owner
    // and Talvo: for the owner "ana" the Talvo is "talvi-ana".
    QJsonObject forMe;
    forMe.insert(u"expires_in"_s, 604800);
    forMe.insert(u"owner"_s, owner);
    forMe.insert(u"talvi"_s, u"talvi-"_s + owner);
    const QJsonObject own =
        answerObject(co_await serverRequest(server, "POST", invitations, token, SphereBody::json(forMe)));
    const QJsonValue id = own.value("invitation_id"_L1);
    const QJsonValue secret = own.value("secret"_L1);
    if (!id.isString() || !secret.isString())
        throw RunnerError(u"The Talvosphere's invitation came without its secret."_s);
    // As this link names its owner, joinAtRunner skips the preview and a second sign-in; as it
    // names its Talvo, that is the one id tried.
    InviteLink mine;
    mine.server = server.base;
    mine.sphere = sphere;
    mine.name = name;
    mine.by = owner;
    mine.owner = owner;
    mine.talvi = u"talvi-"_s + owner;
    mine.id = id.toString();
    mine.secret = secret.toString();
    if (const QJsonValue limited = own.value("domain"_L1); limited.isString())
        mine.domain = limited.toString();
    // The one refresh of the creation: the links below take the workspace's name and whether
    // its server is current from it.
    ensureAlive(self);
    // join() would add a refresh of its own, so the part without one is called.
    co_await joinAtRunner(mine);
    ensureAlive(self);
    co_await refresh();

    Created result;
    if (domain) {
        try {
            QJsonObject body;
            // 2592000 seconds are 30 days, the same life and number of uses that makeInvitation
            // gives a team link with a domain.
            body.insert(u"expires_in"_s, 2592000);
            body.insert(u"max_uses"_s, 1000);
            body.insert(u"domain"_s, *domain);
            ensureAlive(self);
            // Known only since the refresh above; to a server that isn't current the label is not
            // sent.
            if (m_current)
                body.insert(u"label"_s, u"Team link"_s);
            const QJsonObject answer =
                answerObject(co_await serverRequest(server, "POST", invitations, token, SphereBody::json(body)));
            const QJsonValue teamId = answer.value("invitation_id"_L1);
            const QJsonValue teamSecret = answer.value("secret"_L1);
            if (teamId.isString() && teamSecret.isString()) {
                // Server, workspace, name and sender are the same as in the owner's link, but
                // owner and Talvo must go: joinAtRunner would hold whoever opens the link to them.
                InviteLink team = mine;
                team.owner.reset();
                team.talvi.reset();
                team.id = teamId.toString();
                team.secret = teamSecret.toString();
                const QJsonValue limited = answer.value("domain"_L1);
                // Taken from the answer and not from the request, and cleared when absent, so that
                // a domain copied from `mine` doesn't stay.
                team.domain = limited.isString() ? std::optional(limited.toString()) : std::nullopt;
                // Set before the save, so that the caller gets the link even if the save fails.
                result.team = team;
                try {
                    co_await teamLinks().save(sphere, team.url());
                } catch (const std::exception &) {
                    // The link is shown now; the next launch doesn't offer it.
                }
            }
        } catch (const std::exception &) {
            // The workspace stands without a team link; one can be made later.
        }
    }
    if (!emails.isEmpty()) {
        try {
            ensureAlive(self);
            const AdminContext context{server, owner, sphere, token};
            Invitations invited = co_await makeInvitations(context, emails, std::nullopt);
            // Both can be filled: if the third address fails, `made` holds the first two and
            // `problem` the reason.
            result.mailed = std::move(invited.made);
            result.inviteProblem = std::move(invited.problem);
        } catch (const Error &error) {
            // The workspace stands; invitations can be sent again from its panel.
            result.inviteProblem = error.sentence();
        }
    }
    co_return result;
}

} // namespace talvo
