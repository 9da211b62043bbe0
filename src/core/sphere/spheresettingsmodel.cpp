/*
 * Drives the workspace settings page: it decides which groups show and what they say, and carries
 * out what the user does there. Most texts are derived on demand from the SphereModel, the HostOwn
 * and the settings; their change signals lead to tell, and the view then asks again. While the
 * page is active, a single-shot timer repeats the refresh, and m_run tells a current read from one
 * begun before a runner switch. User actions go through perform, which gives their outcome
 * precedence over a refresh's. Tasks hold the SphereModel by shared pointer and the page by
 * QPointer, so the page may go away while they wait.
 */
#include "core/sphere/spheresettingsmodel.h"

#include "core/platform/desktopopen.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/sphere/hostown.h"
#include "core/sphere/openedinvite.h"
#include "core/sphere/profile.h"
#include "core/sphere/sheetrules.h"
#include "core/sphere/sphereserver.h"
#include "core/sphere/spherestanding.h"

#include <QCoroTask>

#include <algorithm>
#include <utility>

namespace talvo {

using namespace Qt::Literals::StringLiterals;

namespace {

// SphereServer::configuredBase reads the same key, so an address saved here is the one requests
// use.
const QString serverKey = u"sphereServer"_s;

// `text` without white space, then without "/", at both ends.
QString trimAddress(const QString &text)
{
    QString trimmed = text.trimmed();
    qsizetype from = 0;
    qsizetype to = trimmed.size();
    while (from < to && trimmed.at(from) == u'/')
        ++from;
    while (to > from && trimmed.at(to - 1) == u'/')
        --to;
    return trimmed.mid(from, to - from);
}

} // namespace

const QString SphereSettingsModel::alreadyJoined =
    u"This Talvo is in a Talvosphere already: leave it first, at the bottom of this page."_s;
const QString SphereSettingsModel::notALink = u"That isn't a Talvosphere invite link with a public https address."_s;
const QString SphereSettingsModel::trustNote =
    u"Talvo trusts each teammate\u2019s key from when it first saw it, and that\u2019s enough to work together. To be "
    u"sure it\u2019s really them, Verify key and compare it with them in person or by phone."_s;

// Parts left out fall back to the shared instances, and to a SphereModel of the page's own.
// parts.runner is copied because it may be needed again for that model. m_serverText reads through
// m_settings, so m_settings has to be declared before it.
SphereSettingsModel::SphereSettingsModel(Parts parts, QObject *parent)
    : QObject(parent)
    , m_runner(parts.runner)
    , m_sphere(parts.sphere ? std::move(parts.sphere) : std::make_shared<SphereModel>(parts.runner))
    , m_opened(parts.opened ? parts.opened : &OpenedInvite::shared())
    , m_host(parts.host ? parts.host : &HostOwn::shared())
    , m_settings(parts.settings ? parts.settings : &Settings::shared())
    , m_openURL(std::move(parts.openURL))
    , m_sleep(parts.sleep ? std::move(parts.sleep) : Sleep(&sleepFor))
    , m_serverText(m_settings->stringValue(serverKey))
{
    // Single-shot, because runRefresh starts it again only once a read has ended: a read slower
    // than the interval can't pile up behind the next.
    m_timer.setSingleShot(true);
    m_timer.setInterval(parts.interval);
    connect(&m_timer, &QTimer::timeout, this, &SphereSettingsModel::refreshNow);

    SphereModel *sphere = m_sphere.get();
    for (const auto change :
         {&SphereModel::membershipChanged, &SphereModel::adminChanged, &SphereModel::adminsChanged,
          &SphereModel::currentChanged, &SphereModel::membersChanged, &SphereModel::invitationsChanged,
          &SphereModel::ownFingerprintChanged, &SphereModel::problemChanged, &SphereModel::busyChanged,
          &SphereModel::offeredChanged, &SphereModel::goneChanged, &SphereModel::describedChanged})
        connect(sphere, change, this, &SphereSettingsModel::tell);
    connect(&SphereStanding::shared(), &SphereStanding::runnerSwitched, this, &SphereSettingsModel::runnerSwitched);
    // Another model read a membership that this page doesn't show (a leave or a removal in the
    // panel, the rail's read once the runner switched to answers): the page reads it too.
    connect(&SphereStanding::shared(), &SphereStanding::changed, this, [this] {
        // A read by this page's own model reports the workspace that model already holds, so the
        // comparison keeps the page's own refresh from setting off another.
        const std::optional<QString> &joined = SphereStanding::shared().joined();
        if (joined && *joined != m_sphere->joinedSphere())
            refreshNow();
    });
    // The name field follows the workspace's name, so a rename anywhere replaces what was typed.
    connect(sphere, &SphereModel::nameChanged, this, [this] {
        // An unknown name empties the field.
        m_nameText = m_sphere->name().value_or(QString());
        tell();
    });
    for (const auto change : {&HostOwn::madeChanged, &HostOwn::addressChanged, &HostOwn::checkedChanged,
                              &HostOwn::problemChanged, &HostOwn::busyChanged})
        connect(m_host, change, this, &SphereSettingsModel::tell);
    connect(m_settings, &Settings::changed, this, [this](const QString &key) {
        // Only the texts derived from the setting are asked for again; m_serverText stays, so an
        // address being typed isn't overwritten.
        if (key == serverKey)
            tell();
    });
    connect(m_opened, &OpenedInvite::inviteChanged, this, &SphereSettingsModel::handleOpenedInvite);
    connect(m_opened, &OpenedInvite::claimChanged, this, &SphereSettingsModel::handleOpenedClaim);
}

SphereSettingsModel::~SphereSettingsModel() { m_timer.stop(); }

void SphereSettingsModel::tell() { Q_EMIT changed(); }

// Forgetting the refresh's sentence matters even when an action fails with the very same words:
// the next good refresh would otherwise take them for its own and clear them.
bool SphereSettingsModel::perform(SphereModel::Operation operation)
{
    // An action's outcome replaces whatever a refresh said.
    m_refreshProblem.reset();
    return m_sphere->perform(std::move(operation));
}

// ---- Derived ----

bool SphereSettingsModel::joined() const { return m_sphere->isJoined(); }

bool SphereSettingsModel::removed() const
{
    // A revoked membership still names its workspace, which is what removedName shows.
    return m_sphere->membership() && m_sphere->membership()->state == "revoked"_L1;
}

// The server must be known to support the change, the user must be an admin, and the workspace
// must still exist.
bool SphereSettingsModel::editable() const { return m_sphere->admin() && m_sphere->current() && !m_sphere->gone(); }

// Prefers the name that was read, then the workspace's id from the membership, then the generic
// word. endDelete compares what the user typed with this result, so a change here changes what
// confirms a delete.
QString SphereSettingsModel::shownName() const
{
    // A name read before this Talvo left names no workspace it is in.
    if (!joined())
        return tr("Talvosphere");
    if (m_sphere->name())
        return *m_sphere->name();
    if (m_sphere->membership() && m_sphere->membership()->sphere)
        return *m_sphere->membership()->sphere;
    return tr("Talvosphere");
}

QString SphereSettingsModel::removedName() const
{
    if (m_sphere->membership() && m_sphere->membership()->sphere)
        return *m_sphere->membership()->sphere;
    return tr("your Talvosphere");
}

// The list holds the others, and the 1 is this Talvo: three entries make 4. Before the list is
// read this gives 1, so callers look at membersRead first.
int SphereSettingsModel::memberCount() const { return int(m_sphere->members().size()) + 1; }

// The groups in the order they are listed for the page. Being joined is decided first; a removed
// Talvo with no invitation open gets removed, join, create, hostOwn and server.
QList<SphereSettingsModel::Group> SphereSettingsModel::groups() const
{
    // A refresh withdraws the offer when the runner answers 404 for the membership, so nothing on
    // the page could work through it.
    if (!m_sphere->offered())
        return {Group::unavailable};
    if (joined()) {
        // Until a read says whether this Talvo is an admin, neither an admin's Delete nor a
        // member's Leave is offered: the wrong one would take an admin out.
        if (m_sphere->awaitsRole())
            return {Group::namePicture, Group::members};
        // A workspace that is gone can't be deleted: everyone, its admins too, is offered the
        // way out that leaves it here.
        const bool deletable = m_sphere->admin() && !m_sphere->gone();
        return {Group::namePicture, Group::members, deletable ? Group::deleteSphere : Group::leave};
    }
    QList<Group> groups;
    if (removed())
        groups.append(Group::removed);
    // An open invitation stands in for the three ways to start, until it is dismissed.
    if (m_invite)
        groups.append(Group::invite);
    else
        groups.append({Group::join, Group::create, Group::hostOwn});
    groups.append(Group::server);
    return groups;
}

std::optional<QString> SphereSettingsModel::title(Group group) const
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a group is added.
    switch (group) {
    case Group::unavailable:
        return std::nullopt;
    case Group::removed:
        return tr("Removed from %1").arg(removedName());
    case Group::invite:
        return tr("Join %1").arg(m_invite ? m_invite->name : QString());
    case Group::join:
        return tr("Join a Talvosphere");
    case Group::create:
        return tr("Create a Talvosphere");
    case Group::hostOwn:
        return tr("Host your own");
    case Group::server:
        return tr("Server");
    case Group::members:
        // Without a list that was read, memberCount would claim a single member.
        if (!m_sphere->membersRead())
            return tr("Members");
        return tr("Members \u00b7 %1").arg(memberCount());
    case Group::namePicture:
    case Group::deleteSphere:
    case Group::leave:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> SphereSettingsModel::footer(Group group) const
{
    switch (group) {
    case Group::unavailable:
        return std::nullopt;
    case Group::removed:
        return tr("Its admin removed this Talvo. Leave it to join another Talvosphere, or this one again with a new "
                  "link.");
    case Group::join:
        return tr("Paste the invite link someone in it sent you.");
    case Group::create:
        return tr("You're its admin. Everyone in it can ask everyone for a review or a question; each Talvo still "
                  "asks its owner.");
    case Group::hostOwn:
        return tr("Talvo keeps the token in this computer's keyring under the address you confirm, and sends it only "
                  "there. One never used is forgotten when Talvo quits or you deploy again; if Cloudflare has it "
                  "already, deploy again and paste the new one over SPHERE_OPERATOR_TOKEN in your Worker's Settings "
                  "\u203a Variables and Secrets.");
    case Group::server:
        return tr("Where your Talvosphere lives: Brindle's for Brindle's people, or your own (talvi-sphere's "
                  "docs/run-your-own.md). Empty: the one this Talvo came with, if any.");
    case Group::namePicture:
        // Neither sentence below is known to be true until a read has settled the role.
        if (m_sphere->awaitsRole())
            return std::nullopt;
        if (!m_sphere->admin())
            return tr("Only its admins can change these.");
        if (!m_sphere->current())
            return tr("A new picture and name come once its Talvosphere server is updated. Its address stays as it "
                      "was made.");
        return tr("Its address stays as it was made.");
    case Group::members: {
        // The last problem takes the footer's one place, ahead of the note on trust.
        if (m_sphere->membership() && m_sphere->membership()->lastError)
            return tr("Last problem with the Talvosphere: %1").arg(*m_sphere->membership()->lastError);
        const QList<SphereMember> &members = m_sphere->members();
        // One key that is known, unchanged and not yet verified is enough for the note. A changed
        // key doesn't count, as memberDetail gives it a stronger sentence of its own.
        if (std::any_of(members.cbegin(), members.cend(),
                        [](const SphereMember &m) { return m.fingerprint && !m.changedTo && !m.verified; }))
            return trustNote;
        return std::nullopt;
    }
    case Group::invite:
    case Group::deleteSphere:
    case Group::leave:
        return std::nullopt;
    }
    return std::nullopt;
}

// Places the model's one problem where it belongs. In a joined workspace it stands under the
// members while their list is unread and under the name and picture afterwards, so the same
// sentence doesn't show twice.
std::optional<QString> SphereSettingsModel::problem(Group group) const
{
    // A workspace gone from its server is told of in one friendly sentence: the server's
    // refusal that said so is no second line above it.
    if (m_sphere->gone() && (group == Group::members || group == Group::namePicture))
        return std::nullopt;
    switch (group) {
    case Group::members:
        // A list that could not be read says why in its place.
        return membersProblem();
    case Group::namePicture:
        return membersProblem() ? std::nullopt : m_sphere->problem();
    case Group::invite:
    case Group::join:
        return m_sphere->problem();
    case Group::hostOwn:
        return m_host ? m_host->problem() : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool SphereSettingsModel::membersLoading() const
{
    // Also true before the first refresh has begun, when there is neither a list nor a problem;
    // the page then shows loading and not an empty list.
    return joined() && !m_sphere->membersRead() && (m_refreshing || !m_sphere->problem());
}

std::optional<QString> SphereSettingsModel::membersProblem() const
{
    // During a retry the old problem is held back and membersLoading is true instead, so the two
    // never hold together.
    if (!joined() || m_sphere->membersRead() || m_refreshing)
        return std::nullopt;
    return m_sphere->problem();
}

// ---- The refresh loop ----

void SphereSettingsModel::setActive(bool active)
{
    // A repeated call must not take the links or start a read again.
    if (m_active == active)
        return;
    m_active = active;
    if (!active) {
        // A read already under way is left to finish; runRefresh sees that the page is inactive
        // and doesn't start the timer.
        m_timer.stop();
        return;
    }
    takeOpenedLinks();
    refreshNow();
}

void SphereSettingsModel::runnerSwitched()
{
    // The read under way asks the runner before: the page starts over with a read of its own.
    ++m_run;
    // The old read returns early on the changed m_run and won't clear this flag. Left set, it
    // would make refreshNow below return at once, and the page would stop refreshing.
    m_refreshing = false;
    m_refreshProblem.reset();
    // A wait begun for the former runner would otherwise add a second read soon after this one.
    m_timer.stop();
    tell();
    refreshNow();
}

// The timer, the signals and setActive all come through here, so calls may overlap freely: one
// made during a read, or while the page is hidden, is dropped.
void SphereSettingsModel::refreshNow()
{
    if (!m_active || m_refreshing)
        return;
    m_refreshing = true;
    tell();
    // The value of m_run is copied at the start, and runRefresh compares it with the page's number
    // once the read returns.
    runDetached(runRefresh(QPointer<SphereSettingsModel>(this), m_sphere, m_run), Logger::runner(),
                u"refreshing the workspace page failed: "_s);
}

// The page, the model and the run number arrive as parameters, so the coroutine keeps its own
// copies across the await, and the model lives until the read has ended.
QCoro::Task<> SphereSettingsModel::runRefresh(QPointer<SphereSettingsModel> self, std::shared_ptr<SphereModel> sphere,
                                              quint64 run)
{
    std::optional<QString> failure;
    try {
        co_await sphere->refresh();
    } catch (const Cancelled &) {
        // A cancelled read is no failure to show. It leaves the problem as it was and doesn't
        // start the timer; the next call of refreshNow goes on from here.
        if (self && self->m_run == run) {
            self->m_refreshing = false;
            self->tell();
        }
        co_return;
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    // After a runner switch the flag and the problem belong to the newer read, so an outdated one
    // touches neither.
    if (!self || self->m_run != run)
        co_return;
    self->m_refreshing = false;
    // The sentence is kept twice: in the model, where problem() finds it, and here as a mark of
    // who wrote it. If a refresh fails with A and an action then fails with B, the mark is gone,
    // and the next good refresh leaves B standing.
    if (failure) {
        sphere->setProblem(failure);
        self->m_refreshProblem = failure;
    } else if (self->m_refreshProblem) {
        // Only the refresh's own sentence goes: an action's stays until the next action.
        if (sphere->problem() == self->m_refreshProblem)
            sphere->setProblem(std::nullopt);
        self->m_refreshProblem.reset();
    }
    self->tell();
    // Started after a failure too, so the page recovers by itself. The interval runs from the end
    // of this read, not from its start.
    if (self->m_active)
        self->m_timer.start();
}

// ---- Joining ----

void SphereSettingsModel::setPasted(const QString &text)
{
    // An unchanged text sends no signal, so a field that writes back what it was just given causes
    // no loop.
    if (m_pasted == text)
        return;
    m_pasted = text;
    tell();
}

void SphereSettingsModel::openPastedLink()
{
    // The field shows an opened link only up to its "#": the whole link stands behind that form.
    const QString text = m_openedLink && m_pasted == shortLink(m_openedLink->url()) ? m_openedLink->url() : m_pasted;
    // A text that doesn't parse leaves an invitation already open as it was and only sets the
    // problem.
    std::optional<InviteLink> link = InviteLink::parse(text);
    if (!link) {
        m_sphere->setProblem(tr("That isn't a Talvosphere invite link with a public https address."));
        return;
    }
    // Trust was given to the previous link's server and must not carry over to this one.
    m_trusted = false;
    m_invite = std::move(link);
    tell();
    previewInvite();
}

void SphereSettingsModel::previewInvite()
{
    if (!m_invite)
        return;
    QPointer<SphereSettingsModel> self(this);
    // The coroutine reads its captures from the closure, also after it resumes, so perform has to
    // be handed the closure itself and not a task already started from a temporary.
    perform([self, link = *m_invite]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Read when the task runs, so it reflects the user's answer at that moment and not when
        // the preview was asked for.
        const bool trusted = self->m_trusted;
        const InviteLink shown = co_await SphereModel::preview(link, trusted);
        // An invitation dismissed or replaced meanwhile keeps what it showed.
        if (!self || !self->m_invite || self->m_invite->id != link.id)
            co_return;
        self->m_invite = shown;
        self->tell();
    });
}

void SphereSettingsModel::setTrusted(bool trusted)
{
    // Only a change to trusted asks for the preview again, this time with the trust passed on.
    // Taking the trust back sends nothing.
    if (m_trusted == trusted)
        return;
    m_trusted = trusted;
    tell();
    if (trusted)
        previewInvite();
}

void SphereSettingsModel::dismissInvite()
{
    if (!m_invite)
        return;
    // m_trusted may stay set here, because both ways of opening an invitation reset it.
    m_invite.reset();
    tell();
}

// A server that draws a warning needs the user's explicit trust; one without a warning doesn't.
bool SphereSettingsModel::canJoin() const { return m_invite && (m_trusted || !m_invite->serverWarning()); }

void SphereSettingsModel::joinInvite()
{
    // Checked here as well as for the button, since the trust or the invitation may have changed
    // before the call arrives.
    if (!canJoin())
        return;
    // The link is copied, so dismissing the invitation while the join runs doesn't alter what is
    // joined.
    perform([sphere = m_sphere, link = *m_invite]() -> QCoro::Task<> { co_await sphere->join(link); });
}

void SphereSettingsModel::leaveRemoved()
{
    // Runs at once, without the question of startLeave: access has been lost already.
    perform([sphere = m_sphere]() -> QCoro::Task<> { co_await sphere->leave(); });
}

QString SphereSettingsModel::inviteHost() const
{
    return m_invite ? SphereServer{m_invite->server}.hostName() : QString();
}

QString SphereSettingsModel::inviteHeadline() const
{
    // Both sentences put the statement in the link's mouth, since the name given there proves
    // nothing about who sent it.
    if (!m_invite || m_invite->by.isEmpty())
        return tr("The link says you're invited.");
    return tr("The link says %1 invited you.").arg(m_invite->by);
}

QString SphereSettingsModel::inviteAbout() const
{
    if (!m_invite)
        return {};
    QString about =
        tr("%1's Talvos can ask yours for a review or a question. You decide what it answers.").arg(m_invite->name);
    // The count is optional; without one the sentence is left out instead of showing a zero.
    if (m_invite->members) {
        const qint64 count = *m_invite->members;
        about += u' ' + (count == 1 ? tr("1 Talvo is in it.") : tr("%1 Talvos are in it.").arg(count));
    }
    return about;
}

std::optional<QString> SphereSettingsModel::inviteDomainLabel() const
{
    if (!m_invite || !m_invite->domain)
        return std::nullopt;
    return tr("For @%1 accounts").arg(*m_invite->domain);
}

std::optional<QString> SphereSettingsModel::inviteDomainAbout() const
{
    if (!m_invite || !m_invite->domain)
        return std::nullopt;
    return tr("Talvo asks you to sign in with Google first, so %1 can check you're at %2.")
        .arg(inviteHost(), *m_invite->domain);
}

// ---- Creating, hosting, the server address ----

std::optional<QString> SphereSettingsModel::createHint() const
{
    // A stored address that addressProblem refuses counts as none, so the hint can appear although
    // the field isn't empty.
    if (SphereServer::configuredBase())
        return std::nullopt;
    return tr("Set the server below first.");
}

void SphereSettingsModel::setCreating(bool creating)
{
    if (m_creating == creating)
        return;
    m_creating = creating;
    tell();
}

void SphereSettingsModel::created()
{
    setCreating(false);
    // The lambda captures nothing and takes the model as a parameter. It is a temporary that ends
    // with this statement, while parameters are copied into the coroutine. The refresh is called
    // directly, because refreshNow would drop it during another read; the newer read makes the
    // older one stale.
    runDetached(
        [](std::shared_ptr<SphereModel> sphere) -> QCoro::Task<> {
            try {
                co_await sphere->refresh();
            } catch (const std::exception &) {
                // The page shows what the model holds; the loop asks again.
            }
        }(m_sphere),
        Logger::runner(), u"refreshing after creating a workspace failed: "_s);
}

void SphereSettingsModel::deployOwnServer()
{
    if (!m_host)
        return;
    // The token has to be made first: this call also returns the page on which it is to be pasted.
    const QUrl page = m_host->makeOperatorToken();
    if (m_openURL) {
        m_deployOpened = m_openURL(page);
    } else {
        // Success is assumed before the call, so a failure reported at once isn't overwritten. The
        // callback only ever turns it to false, which makes deployAddress offer the address as
        // text.
        m_deployOpened = true;
        openOnDesktop(page, this, [this] {
            m_deployOpened = false;
            Q_EMIT changed();
        });
    }
    Q_EMIT changed();
}

void SphereSettingsModel::checkOwnServer()
{
    // Without an address there is nothing to ask, and a second check must not start beside a task
    // that is running.
    if (!m_host || m_host->address().isEmpty() || m_host->busy())
        return;
    runDetached(m_host->check(), Logger::runner(), u"checking a workspace server failed: "_s);
}

void SphereSettingsModel::useOwnServer()
{
    // Only an address that a check has confirmed can be adopted, never one merely typed.
    if (!m_host || !m_host->checked() || m_host->busy())
        return;
    // The address is passed by value, because the host's checked value may change or be cleared
    // while useChecked is awaited.
    runDetached(
        [](QPointer<SphereSettingsModel> self, QPointer<HostOwn> host, QUrl checked) -> QCoro::Task<> {
            if (!host)
                co_return;
            const bool used = co_await host->useChecked();
            if (!used || !self)
                co_return;
            // The field follows the adopted address without waiting for the user, and the page
            // goes straight on to creating a workspace there.
            self->m_serverText = checked.toString();
            self->m_creating = true;
            self->tell();
        }(QPointer<SphereSettingsModel>(this), QPointer<HostOwn>(m_host), *m_host->checked()),
        Logger::runner(), u"adopting a workspace server failed: "_s);
}

void SphereSettingsModel::notMine()
{
    // With the checked address gone, confirmedHost gives nothing and useOwnServer does nothing
    // until another check.
    if (m_host)
        m_host->setChecked(std::nullopt);
}

QString SphereSettingsModel::deployAbout() const
{
    const QString copied = tr("Talvo copied your Talvosphere's operator token, on this computer only: paste it "
                              "where Cloudflare asks for SPHERE_OPERATOR_TOKEN.");
    // The token is on the clipboard, so the page no browser took is given to be typed.
    if (deployAddress())
        return tr("Talvo couldn't find a browser to open Cloudflare's page. Open the address below in a browser. ")
            + copied;
    // Reached when a token was made and the page did open: the user only needs to be told what to
    // paste.
    if (m_host && m_host->made())
        return copied;
    return tr("Your own Talvosphere, on your Cloudflare account. Talvo copies the token it needs, for you to paste "
              "there.");
}

std::optional<QString> SphereSettingsModel::deployAddress() const
{
    // Before a token is made there is no page to reach, so m_deployOpened means nothing until
    // then.
    if (m_host && m_host->made() && !m_deployOpened)
        return HostOwn::deployPage.toString(QUrl::FullyEncoded);
    return std::nullopt;
}

std::optional<QString> SphereSettingsModel::confirmedHost() const
{
    if (!m_host || !m_host->checked() || m_host->checked()->host().isEmpty())
        return std::nullopt;
    return SphereServer{*m_host->checked()}.hostName();
}

QString SphereSettingsModel::useAbout() const
{
    // The sentence about the token applies only if Talvo made one; a server set up in another way
    // is adopted without it.
    if (!m_host || !m_host->made())
        return tr("It becomes your Talvosphere server.");
    return tr("Talvo sends it the token it copied, keeps the token in your keyring under %1, and makes it your "
              "Talvosphere server.")
        .arg(confirmedHost().value_or(QString()));
}

void SphereSettingsModel::setServerText(const QString &text)
{
    if (m_serverText == text)
        return;
    m_serverText = text;
    tell();
}

// What is saved, as opposed to m_serverText, which may hold an edit not saved yet.
QString SphereSettingsModel::storedServer() const { return m_settings->stringValue(serverKey); }

// An address that is refused leaves the stored one in force and the typed text in the field, to be
// corrected.
void SphereSettingsModel::saveServerAddress()
{
    const QString address = trimAddress(m_serverText);
    if (!address.isEmpty()) {
        // Text that is no absolute address would be stored and then never used: refuse it as
        // an address without its scheme.
        const QUrl url(address, QUrl::StrictMode);
        std::optional<QString> problem = url.isValid() && !url.isRelative() ? SphereServer::addressProblem(url)
                                                                            : std::nullopt;
        if (!url.isValid() || url.isRelative())
            problem = SphereServer::addressProblem(QUrl());
        if (problem) {
            m_sphere->setProblem(problem);
            return;
        }
        m_settings->setValue(serverKey, address);
    } else {
        // Removing the key, rather than storing an empty text, lets the built-in address apply
        // again.
        m_settings->remove(serverKey);
    }
    // The field takes the trimmed form, so it matches what was stored.
    m_serverText = address;
    m_refreshProblem.reset();
    m_sphere->setProblem(std::nullopt);
    tell();
}

QString SphereSettingsModel::serverPrompt()
{
    // Only a prompt for the empty field: the built-in address is shown as given, without passing
    // addressProblem.
    const QString builtIn = SphereServer::builtInAddress();
    return builtIn.isEmpty() ? SphereServer::exampleAddress : builtIn;
}

std::optional<QString> SphereSettingsModel::serverInUse() const
{
    // Shows the address that requests really use, which differs from the field while an edit is
    // unsaved or when the stored address was skipped.
    const std::optional<QUrl> base = SphereServer::configuredBase();
    if (!base)
        return std::nullopt;
    return tr("In use: %1").arg(base->toString());
}

// ---- Name and picture ----

void SphereSettingsModel::setNameText(const QString &text)
{
    if (m_nameText == text)
        return;
    m_nameText = text;
    tell();
}

void SphereSettingsModel::saveName()
{
    const QString name = m_nameText.trimmed();
    const std::optional<QString> &current = m_sphere->name();
    // The length is counted in graphemes, so an accented letter or an emoji made of several code
    // points counts once. An empty, overlong or unchanged name sends nothing, and the field goes
    // back to the current name.
    if (name.isEmpty() || graphemeCount(name) > longestName || (current && *current == name)) {
        setNameText(current.value_or(QString()));
        return;
    }
    QPointer<SphereSettingsModel> self(this);
    perform([self, sphere = m_sphere, name, sleep = m_sleep]() -> QCoro::Task<> {
        co_await sphere->rename(name);
        if (!self)
            co_return;
        // Reached only when the rename succeeded; a failure leaves through the exception, and
        // "Saved" never shows.
        self->m_saved = true;
        self->tell();
        // The page stays disabled while "Saved" shows, so no second rename starts meanwhile.
        co_await sleep(savedFor, {});
        // The page may have closed during the sleep, so it is checked a second time.
        if (!self)
            co_return;
        self->m_saved = false;
        self->tell();
    });
}

void SphereSettingsModel::setPicture(const QImage &image)
{
    perform([sphere = m_sphere, image]() -> QCoro::Task<> { co_await sphere->setPicture(image); });
}

void SphereSettingsModel::removePicture()
{
    perform([sphere = m_sphere]() -> QCoro::Task<> { co_await sphere->removePicture(); });
}

std::optional<QString> SphereSettingsModel::avatarAbout() const
{
    // Those who can't change the picture get no advice on its size.
    if (!m_sphere->admin())
        return std::nullopt;
    return tr("A square image, at least 128px");
}

// ---- Members ----

QString SphereSettingsModel::ownLabel() const { return tr("%1 (you)").arg(Profile::shared().name()); }

QString SphereSettingsModel::ownAbout() const
{
    return m_sphere->membership() ? m_sphere->membership()->owner : QString();
}

SphereSettingsModel::Role SphereSettingsModel::role(const QString &owner, bool isMe) const
{
    return roleFor(*m_sphere, owner, isMe);
}

SphereSettingsModel::Role SphereSettingsModel::roleFor(const SphereModel &sphere, const QString &owner, bool isMe)
{
    // No read said who its admins are yet: no role to show.
    if (sphere.awaitsRole())
        return {};
    const QStringList &admins = sphere.admins();
    const bool isAdmin = admins.contains(owner);
    // The last value is the opposite of the present role, as changeRole needs for its `on`: false
    // for an admin, true for a member. Without an item the role is shown but can't be changed. A
    // sole admin looking at their own entry has one admin in the list, fewer than 2, and so gets
    // no item.
    Role role{isAdmin ? tr("Admin") : tr("Member"), std::nullopt, !isAdmin};
    // The last admin cannot step down: the workspace would have none. Nobody changes a role
    // in a workspace that is gone.
    if (!(sphere.admin() && sphere.current()) || sphere.gone() || (isMe && admins.size() < 2))
        return role;
    if (!isAdmin)
        role.item = tr("Make admin");
    else
        role.item = isMe ? tr("Stop being an admin") : tr("Remove as admin");
    return role;
}

QString SphereSettingsModel::memberDetail(const SphereMember &member)
{
    // The key itself shows whole on its own line (memberKey), never cut short inside a sentence.
    QString detail = member.owner;
    if (!member.active)
        detail += tr(" \u00b7 removed");
    // Returns early, so a changed key is never also described as merely not compared yet.
    if (member.changedTo) {
        return detail
            + tr(" \u00b7 their key changed to the one below. Your Talvo doesn't trust them until you compare it with "
                 "%1, in person or by phone, and accept it.")
                  .arg(member.owner);
    }
    if (member.fingerprint && !member.verified)
        detail += tr(" \u00b7 key not compared yet");
    return detail;
}

std::optional<QString> SphereSettingsModel::memberKey(const SphereMember &member)
{
    // The new key goes first, because it is the one the user has to compare before accepting it.
    return member.changedTo ? member.changedTo : member.fingerprint;
}

void SphereSettingsModel::changeRole(const QString &owner, bool on)
{
    perform([sphere = m_sphere, owner, on]() -> QCoro::Task<> { co_await sphere->setAdmin(owner, on); });
}

void SphereSettingsModel::removeMember(const QString &talvi)
{
    const QList<SphereMember> &members = m_sphere->members();
    const auto found =
        std::find_if(members.cbegin(), members.cend(), [&](const SphereMember &m) { return m.talvi == talvi; });
    // A refresh may have dropped the member since the view was drawn; the click then does nothing.
    if (found == members.cend())
        return;
    // The member is copied into the task, since a refresh may replace the list that `found` points
    // into.
    perform([sphere = m_sphere, member = *found]() -> QCoro::Task<> { co_await sphere->removeMember(member); });
}

void SphereSettingsModel::cancelInvitation(const QString &id)
{
    // A named copy is needed: value_or returns a temporary, and the iterators below must outlast
    // that expression. No list counts as an empty one.
    const QList<SphereInvitation> invitations = m_sphere->invitations().value_or(QList<SphereInvitation>());
    const auto found =
        std::find_if(invitations.cbegin(), invitations.cend(), [&](const SphereInvitation &i) { return i.id == id; });
    if (found == invitations.cend())
        return;
    perform(
        [sphere = m_sphere, invitation = *found]() -> QCoro::Task<> { co_await sphere->cancelInvitation(invitation); });
}

void SphereSettingsModel::compare(const QString &talvi)
{
    const QList<SphereMember> &members = m_sphere->members();
    const auto found =
        std::find_if(members.cbegin(), members.cend(), [&](const SphereMember &m) { return m.talvi == talvi; });
    if (found == members.cend())
        return;
    // A copy of the member as shown now. A refresh during the comparison can't swap the key under
    // the user's eyes.
    m_comparing = *found;
    tell();
}

void SphereSettingsModel::cancelCompare()
{
    if (!m_comparing)
        return;
    m_comparing.reset();
    tell();
}

void SphereSettingsModel::acceptComparedKey()
{
    if (!m_comparing)
        return;
    // Emptied before the action starts, so a second accept finds nothing. The task gets the very
    // copy whose key was on screen, not whatever the list holds by now.
    const SphereMember member = *std::exchange(m_comparing, std::nullopt);
    tell();
    // Through perform, so that a failure shows: silently keeping the old key would leave the
    // user believing the new one is trusted.
    perform([sphere = m_sphere, member]() -> QCoro::Task<> { co_await sphere->trustKey(member); });
}

QString SphereSettingsModel::compareTitle() const
{
    return tr("Does %1 read you this key?").arg(m_comparing ? m_comparing->owner : tr("your teammate"));
}

QString SphereSettingsModel::compareMessage() const
{
    QString key;
    // The same preference as in memberKey, so the dialog and the member's line show the same key.
    if (m_comparing)
        key = m_comparing->changedTo.value_or(m_comparing->fingerprint.value_or(QString()));
    return key + u"\n\n"_s
        + tr("Compare it with %1 in person or by phone, every character. Your Talvo trusts their Talvo with this key.")
              .arg(m_comparing ? m_comparing->owner : tr("them"));
}

// ---- Leaving and deleting ----

void SphereSettingsModel::startLeave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_leavingGone = m_sphere->gone(); // what the question the user answers says
    tell();
}

void SphereSettingsModel::endLeave(bool confirmed)
{
    if (!m_leaving)
        return;
    // Cleared before anything runs, so answering the question twice can't leave twice.
    m_leaving = false;
    tell();
    if (!confirmed)
        return;
    // Goes by what was true when the question was asked, so a refresh while it stood open doesn't
    // turn the confirmed action into another.
    if (m_leavingGone)
        perform([sphere = m_sphere]() -> QCoro::Task<> { co_await sphere->leaveGone(); });
    else
        perform([sphere = m_sphere]() -> QCoro::Task<> { co_await sphere->leave(); });
}

QString SphereSettingsModel::leaveLabel() const
{
    return m_sphere->gone() ? tr("Remove %1 from this computer").arg(shownName()) : tr("Leave %1").arg(shownName());
}

QString SphereSettingsModel::leaveAbout() const
{
    return m_sphere->gone() ? SphereModel::goneAbout(shownName())
                            : tr("You\u2019ll lose access until someone invites you back.");
}

QString SphereSettingsModel::leaveButton() const { return m_sphere->gone() ? tr("Remove") : tr("Leave"); }

QString SphereSettingsModel::leaveTitle() const
{
    return m_sphere->gone() ? tr("Remove %1 from this computer?").arg(shownName()) : tr("Leave %1?").arg(shownName());
}

QString SphereSettingsModel::leaveMessage() const
{
    if (m_sphere->gone())
        return SphereModel::goneMessage(shownName());
    return tr("You\u2019ll lose access to %1 and everything its Talvos share. To come back, someone has to invite you "
              "again.")
        .arg(shownName());
}

// An admin on a server that isn't up to date still sees the group, with deleteAbout saying why it
// has to wait.
bool SphereSettingsModel::canDelete() const { return m_sphere->current(); }

void SphereSettingsModel::startDelete()
{
    if (m_deleting || !canDelete())
        return;
    m_deleting = true;
    tell();
}

void SphereSettingsModel::endDelete(const std::optional<QString> &typed)
{
    if (!m_deleting)
        return;
    // The question is over whatever was typed: a name that doesn't match closes it without
    // deleting, and the user has to start again.
    m_deleting = false;
    // An empty optional means the user cancelled.
    tell();
    // Exactly the name: case, spaces and punctuation all count.
    if (typed && *typed == shownName())
        perform([sphere = m_sphere]() -> QCoro::Task<> { co_await sphere->deleteSphere(); });
}

QString SphereSettingsModel::allMembers() const
{
    // Only a list that was read is counted.
    if (!m_sphere->membersRead())
        return tr("all its members");
    // With three others in the list this says "all 4 members"; with none it is this Talvo alone,
    // and the singular is used.
    return memberCount() == 1 ? tr("its 1 member") : tr("all %1 members").arg(memberCount());
}

QString SphereSettingsModel::deleteAbout() const
{
    QString about = tr("Deletes %1 for %2. You can\u2019t undo this.").arg(shownName(), allMembers());
    // Says why the button is off, in step with canDelete.
    if (!m_sphere->current())
        about += tr(" It comes once its Talvosphere server is updated.");
    return about;
}

QString SphereSettingsModel::deleteTitle() const { return tr("Delete %1?").arg(shownName()); }

QString SphereSettingsModel::deleteMessage() const
{
    return tr("This deletes %1 for %2, cancels open invites and erases everything its Talvos shared. You can\u2019t "
              "undo this. Type its name to confirm.")
        .arg(shownName(), allMembers());
}

QString SphereSettingsModel::deletePlaceholder() const { return tr("Type %1 to confirm").arg(shownName()); }

// ---- Opened links ----

namespace {

// Whether an opened link may still be taken once the membership is fresh: not after the page has
// gone, nor while this computer is in a workspace already, which the problem then says.
QCoro::Task<bool> mayTakeOpenedLink(QPointer<SphereSettingsModel> page, std::shared_ptr<SphereModel> sphere)
{
    // The membership may be older than the link, so it is read again before deciding. A failed
    // read doesn't block the link.
    try {
        co_await sphere->refresh();
    } catch (const std::exception &) {
        // The decision uses whatever membership the model holds.
    }
    // Asked before the model is touched, so a page that closed during the read leaves no problem
    // behind in a model others may share.
    if (!page)
        co_return false;
    if (sphere->isJoined()) {
        sphere->setProblem(SphereSettingsModel::alreadyJoined);
        co_return false;
    }
    co_return true;
}

} // namespace

void SphereSettingsModel::takeOpenedLinks()
{
    // Called when the page becomes active, for links that arrived while it was hidden; later ones
    // come through the signals.
    handleOpenedInvite();
    handleOpenedClaim();
}

void SphereSettingsModel::handleOpenedInvite()
{
    // A hidden page leaves the link waiting: it is taken when the page shows.
    if (!m_active || !m_opened || !m_opened->invite())
        return;
    // Copied first, because the next line empties the place it is read from.
    const InviteLink link = *m_opened->invite();
    // Each link is taken once. The signal this may send comes back to this method, which then
    // finds no invitation and returns.
    m_opened->setInvite(std::nullopt);
    // The field shows the link without its secret; Open uses the whole link kept here.
    m_openedLink = link;
    // openPastedLink recognises the opened link by this exact short form; any edit of the field
    // makes it parse the typed text instead.
    m_pasted = shortLink(link.url());
    tell();
    runDetached(runOpenedInvite(QPointer<SphereSettingsModel>(this), m_sphere, link), Logger::runner(),
                u"taking an opened invitation failed: "_s);
}

QCoro::Task<> SphereSettingsModel::runOpenedInvite(QPointer<SphereSettingsModel> self,
                                                   std::shared_ptr<SphereModel> sphere, InviteLink link)
{
    // Awaited into a variable: GCC 12 resumed a garbage frame when this await stood in the condition.
    const bool mayTake = co_await mayTakeOpenedLink(self, sphere);
    // The answer is false when the page is gone, which is why self is used below without another
    // check.
    if (!mayTake)
        co_return;
    // As for a pasted link, trust starts over with each invitation.
    self->m_trusted = false;
    self->m_invite = std::move(link);
    self->tell();
    self->previewInvite();
}

void SphereSettingsModel::handleOpenedClaim()
{
    if (!m_active || !m_opened || !m_opened->claim())
        return;
    // Copied before it is cleared, as for an invitation. A claim isn't put in the field: it leads
    // to a question of its own.
    const ClaimLink link = *m_opened->claim();
    m_opened->setClaim(std::nullopt);
    runDetached(runOpenedClaim(QPointer<SphereSettingsModel>(this), m_sphere, link), Logger::runner(),
                u"taking an opened claim link failed: "_s);
}

QCoro::Task<> SphereSettingsModel::runOpenedClaim(QPointer<SphereSettingsModel> self,
                                                  std::shared_ptr<SphereModel> sphere, ClaimLink link)
{
    const bool mayTake = co_await mayTakeOpenedLink(self, sphere);
    if (!mayTake)
        co_return;
    // Nothing is sent yet. The link waits here until endClaim brings the user's answer.
    self->m_claiming = std::move(link);
    self->tell();
}

QString SphereSettingsModel::claimHost() const
{
    return m_claiming ? SphereServer{m_claiming->server}.hostName() : QString();
}

QString SphereSettingsModel::claimTitle() const { return tr("Claim the Talvosphere at %1?").arg(claimHost()); }

QString SphereSettingsModel::claimMessage() const
{
    const QString host = claimHost();
    return tr("Talvo makes its operator token, sends it to %1 once with the link's code, keeps it in your keyring "
              "under %1, and makes it your Talvosphere server. Claim it only if you just started that server.")
        .arg(host);
}

void SphereSettingsModel::endClaim(bool claim)
{
    if (!m_claiming)
        return;
    // Taken out before the answer is acted on, so a second answer does nothing. A declined link is
    // dropped and has to be opened again.
    const ClaimLink link = *std::exchange(m_claiming, std::nullopt);
    tell();
    if (!claim || !m_host)
        return;
    runDetached(
        [](QPointer<SphereSettingsModel> self, QPointer<HostOwn> host, ClaimLink link) -> QCoro::Task<> {
            if (!host)
                co_return;
            const bool claimed = co_await host->claim(link);
            // A claim that fails changes neither the address field nor the page's state.
            if (!claimed || !self)
                co_return;
            // Continues as useOwnServer does: the field shows the claimed server, and creating a
            // workspace on it comes next.
            self->m_serverText = link.server.toString();
            self->m_creating = true;
            self->tell();
        }(QPointer<SphereSettingsModel>(this), QPointer<HostOwn>(m_host), link),
        Logger::runner(), u"claiming a workspace server failed: "_s);
}

} // namespace talvo
