// Making and removing the workspace's invitations.
#include "core/sphere/spheremodel.h"

#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/runner/runnererror.h"
#include "core/sphere/invitedaddresses.h"

#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

// In seconds, as the server takes it: 7 × 86400 here and 30 × 86400 for the month.
constexpr qint64 week = 604800;
constexpr qint64 month = 2592000;

// Deletes one invitation; one that is already gone counts as deleted.
QCoro::Task<> deleteInvitation(SphereModel::AdminContext context, QString id)
{
    try {
        const QStringList path{u"spheres"_s, context.sphere, u"invitations"_s, id};
        co_await serverRequest(context.server, "DELETE", path, context.token);
    } catch (const RunnerError &error) {
        // Without this, removeInvitation would stop at a missing invitation and keep its address
        // in the file.
        if (error.status() != 404)
            throw;
    }
}

} // namespace

// Makes one invitation with the token in `context` and builds the link from the answer. The model
// itself gives only m_current and m_name, so createSphere and the panel's operations can share
// this through makeInvitations.
QCoro::Task<InviteLink> SphereModel::makeInvitation(AdminContext context, bool teamLink, std::optional<QString> domain)
{
    const QPointer<SphereModel> self(this);
    QJsonObject body;
    // The domain decides how long an invitation lasts, and with `teamLink` how often it can be
    // used: a team link with a domain gets 30 days and 1000 uses, one without gets 7 days and 50
    // uses. An invitation for one address has a single use either way.
    body.insert(u"expires_in"_s, domain ? month : week);
    body.insert(u"max_uses"_s, teamLink ? (domain ? 1000 : 50) : 1);
    if (domain)
        body.insert(u"domain"_s, *domain);
    if (m_current)
        body.insert(u"label"_s, teamLink ? u"Team link"_s : u"Invited by email"_s);
    const QStringList path{u"spheres"_s, context.sphere, u"invitations"_s};
    const QJsonObject answer =
        answerObject(co_await serverRequest(context.server, "POST", path, context.token, SphereBody::json(body)));
    // m_name is read below, and the model can have been deleted during the wait.
    ensureAlive(self);
    const QJsonValue id = answer.value("invitation_id"_L1);
    const QJsonValue secret = answer.value("secret"_L1);
    // A missing field reads as an undefined value, which is no string either, so both cases end
    // here and no half-filled link leaves.
    if (!id.isString() || !secret.isString())
        throw RunnerError(u"The Talvosphere's invitation came without its secret."_s);
    InviteLink link;
    link.server = context.server.base;
    link.sphere = context.sphere;
    // Until a refresh has read the name, the workspace's id stands in for it.
    link.name = m_name.value_or(context.sphere);
    link.by = context.owner;
    link.id = id.toString();
    link.secret = secret.toString();
    // The answer decides the link's domain; the one asked for is not copied.
    if (const QJsonValue limited = answer.value("domain"_L1); limited.isString())
        link.domain = limited.toString();
    co_return link;
}

// Makes the new link before it deletes the old one, so that a refusal by the server leaves the old
// link in place. Failures after that point, in deleting or saving, don't take the new link from
// the caller.
QCoro::Task<InviteLink> SphereModel::makeTeamLink(std::optional<QString> domain)
{
    const QPointer<SphereModel> self(this);
    const AdminContext context = co_await adminContext();
    ensureAlive(self);
    const InviteLink link = co_await makeInvitation(context, true, std::move(domain));
    ensureAlive(self);
    if (m_teamLink) {
        try {
            co_await deleteInvitation(context, m_teamLink->id);
        } catch (const std::exception &) {
            // The old link then stays usable until it expires.
        }
    }
    try {
        co_await teamLinks().save(context.sphere, link.url());
    } catch (const std::exception &) {
        // Shown for now; the next launch shows no link.
    }
    ensureAlive(self);
    // Comes after the deletion, which still needs the old link's id from m_teamLink.
    setTeamLink(link);
    co_return link;
}

// Works through the addresses one by one and stops at the first Error, which it returns in
// `problem` beside what was made. With three addresses and a failure at the second, `made` has one
// entry and the third is not tried. Callers must therefore look at `problem`, as no exception
// tells them of it.
QCoro::Task<SphereModel::Invitations> SphereModel::makeInvitations(AdminContext context, QStringList emails,
                                                                   std::optional<QString> domain)
{
    const QPointer<SphereModel> self(this);
    Invitations result;
    for (const QString &email : std::as_const(emails)) {
        ensureAlive(self);
        try {
            InviteLink link = co_await makeInvitation(context, false, domain);
            result.made.append({email, std::move(link)});
        } catch (const Error &error) {
            result.problem = error.sentence();
            break;
        }
    }
    // The invitations made exist at the server, also after a failure: keep their addresses.
    // Read, noted and written with no wait between, so that what a refresh or another
    // invitation wrote to the file meanwhile stays.
    if (!result.made.isEmpty()) {
        InvitedAddresses addresses = InvitedAddresses::read();
        for (const Invited &made : std::as_const(result.made))
            addresses.note(context.sphere, made.link.id, made.email);
        addresses.write();
    }
    co_return result;
}

// The server comes first: if the deletion throws, the address stays noted for an invitation that
// may still exist. Nothing of the model is read after the wait, so no ensureAlive is needed.
QCoro::Task<> SphereModel::removeInvitation(AdminContext context, Invitation invitation)
{
    // Copied out because `context` is moved away in the next step.
    const QString sphere = context.sphere;
    co_await deleteInvitation(std::move(context), invitation.id);
    InvitedAddresses addresses = InvitedAddresses::read();
    addresses.forget(sphere, invitation.id);
    addresses.write();
}

QCoro::Task<SphereModel::Invitations> SphereModel::invite(QStringList emails, std::optional<QString> domain)
{
    const QPointer<SphereModel> self(this);
    const AdminContext context = co_await adminContext();
    const Invitations result = co_await makeInvitations(context, std::move(emails), std::move(domain));
    // After a problem the result goes back at once, without a refresh.
    if (!result.problem) {
        try {
            ensureAlive(self);
            co_await refresh();
        } catch (const std::exception &) {
            // The links are made; the list catches up on the next refresh.
        }
    }
    co_return result;
}

QCoro::Task<> SphereModel::cancelInvitation(Invitation invitation)
{
    const QPointer<SphereModel> self(this);
    const AdminContext context = co_await adminContext();
    co_await removeInvitation(context, std::move(invitation));
    ensureAlive(self);
    co_await refresh();
}

// Replaces an invitation by a fresh one to the same address and domain. The old one is removed
// only after the new one is made and handed to mail(), so a failure on the way leaves the invitee
// with the old link. An invitation without a noted address is left as it is.
QCoro::Task<> SphereModel::reinvite(Invitation invitation)
{
    const QPointer<SphereModel> self(this);
    if (!invitation.email)
        co_return;
    const AdminContext context = co_await adminContext();
    ensureAlive(self);
    const QStringList to{*invitation.email};
    const Invitations made = co_await makeInvitations(context, to, invitation.domain);
    // makeInvitations returns its failure as text; thrown again, it stops the removal and reaches
    // the caller.
    if (made.problem)
        throw Error(*made.problem);
    for (const Invited &sent : made.made)
        sent.link.mail({sent.email});
    ensureAlive(self);
    co_await removeInvitation(context, std::move(invitation));
    ensureAlive(self);
    co_await refresh();
}

} // namespace talvo
