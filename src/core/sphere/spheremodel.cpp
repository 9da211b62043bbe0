/*
 * Holds what the app knows of its workspace and tells the views about it. Operations go through
 * perform(), which runs one at a time and turns an exception into the problem shown. State changes
 * through setters that emit their signal only when the value differs, so repeated reads cause no
 * redraw. The membership is the root: server, label and joined workspace are derived from it on
 * demand, and a change of workspace drops the flags and the problem that belonged to the former
 * one.
 */
#include "core/sphere/spheremodel.h"

#include "core/platform/assign.h"
#include "core/platform/detachedtask.h"
#include "core/platform/keychainvault.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/utf8text.h"
#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"
#include "core/sphere/invitedaddresses.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spheresignin.h"
#include "core/sphere/spherestanding.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QPointer>

namespace talvo {

const QString SphereModel::linkService = QStringLiteral("com.brindle.talvo.sphere-link");
const QString SphereModel::noRunner = QStringLiteral("Talvo's engine isn't running on this computer yet.");
const QString SphereModel::notInSphere = QStringLiteral("This Talvo isn't in a Talvosphere.");
const QString SphereModel::notGone =
    QStringLiteral("Its Talvosphere server still has this Talvosphere: leave or delete it instead.");
const QString SphereModel::noOwner =
    QStringLiteral("Talvo's engine hasn't said whom it acts for yet. Try again in a moment.");

SphereModel::SphereModel(RunnerSource runner, QObject *parent)
    : QObject(parent)
    , m_runner(std::move(runner))
{
    // A switch of the runner makes the membership and what was read through it void, so it is all
    // dropped at once.
    connect(&SphereStanding::shared(), &SphereStanding::runnerSwitched, this, &SphereModel::forgetRunner);
}

SphereModel::~SphereModel() = default;

bool SphereModel::isJoined() const { return m_membership && m_membership->joined(); }

// True between joining and the first description of the workspace. It needs a workspace id and a
// usable server, since without them no description could be asked for and the wait would not end.
bool SphereModel::awaitsRole() const
{
    return isJoined() && !m_described && !m_gone && !joinedSphere().isEmpty() && server();
}

std::optional<SphereServer> SphereModel::server() const
{
    if (!m_membership || !m_membership->url)
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of repairing it, and the caller
    // then sees no server.
    const QUrl base(*m_membership->url, QUrl::StrictMode);
    if (!base.isValid() || base.isEmpty())
        return std::nullopt;
    return SphereServer{base};
}

std::optional<QString> SphereModel::serverLabel() const
{
    const std::optional<SphereServer> found = server();
    // server() finds nothing without a membership, so m_membership can be read from here on. For
    // the workspace "team" the label is "team on example.org".
    if (!found || !m_membership->sphere)
        return std::nullopt;
    const QString host = found->base.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return std::nullopt;
    return *m_membership->sphere + QStringLiteral(" on ") + host;
}

bool SphereModel::canCreate() const
{
    return m_membership && !isJoined() && SphereServer::configuredBase().has_value();
}

// Starts the operation and answers at once; false means that another one is running and this one
// was dropped. A success clears the former problem, since `problem` is then empty.
bool SphereModel::perform(Operation operation)
{
    if (m_busy)
        return false;
    setBusy(true);
    // The model can be deleted while the operation waits, so the lambda holds this pointer and
    // looks at it before it touches the model.
    QPointer<SphereModel> self(this);
    runLater(
        [self, operation = std::move(operation)]() -> QCoro::Task<> {
            std::optional<QString> problem;
            try {
                co_await operation();
            } catch (const std::exception &error) {
                problem = problemSentence(error);
            }
            if (!self)
                co_return;
            // The problem is set before busy ends, so that a view reacting to busyChanged already
            // finds the outcome.
            self->setProblem(problem);
            self->setBusy(false);
        },
        Logger::runner(), QStringLiteral("a workspace operation failed: "), this);
    return true;
}

// Gathers what an admin request needs into one value. The membership's fields are copied before
// the first wait, so the server, owner, workspace and token belong together even if the membership
// changes meanwhile, and the model isn't read afterwards.
QCoro::Task<SphereModel::AdminContext> SphereModel::adminContext()
{
    const std::optional<SphereServer> found = server();
    if (!found || !m_membership || !m_membership->sphere)
        throw RunnerError(notInSphere);
    AdminContext context{*found, m_membership->owner, *m_membership->sphere, {}};
    const OwnerKey key = co_await OwnerKey::load(context.owner);
    context.token = co_await exchangeToken(context.server, context.owner, context.sphere, key, QStringLiteral("admin"));
    co_return context;
}

std::optional<SphereModel::Member> SphereModel::member(const QJsonObject &entry) const
{
    return SphereMember::fromEntry(entry, m_membership ? m_membership->talviId : std::nullopt);
}

Runner SphereModel::requireRunner() const
{
    // An unset source and a source without a runner end in the same error.
    std::optional<Runner> runner = m_runner ? m_runner() : std::nullopt;
    if (!runner)
        throw RunnerError(noRunner);
    return *std::move(runner);
}

// Called after a wait and before the model is used again: a coroutine goes on even if its model
// was deleted, and the throw ends it there.
void SphereModel::ensureAlive(const QPointer<SphereModel> &self)
{
    if (!self)
        throw Cancelled();
}

// Drops what was read of the workspace and tells SphereStanding that none is joined. The
// membership stays, unlike in forgetRunner.
void SphereModel::resetWorkspace()
{
    clearWorkspace();
    SphereStanding::shared().setJoined(QString());
}

void SphereModel::forgetRunner()
{
    clearWorkspace();
    setMembership(std::nullopt);
    setOffered(true);
    setCurrent(false);
    setOwnFingerprint(std::nullopt);
    setProblem(std::nullopt);
}

void SphereModel::clearWorkspace()
{
    nextGeneration();
    setDescribed(false);
    setName(std::nullopt);
    setIsAdmin(false);
    setAdminOwner(std::nullopt);
    setAdmins({});
    setInvitations(std::nullopt);
    const bool listed = assign(m_members, {});
    // A single "|" runs both sides: with "||" a changed list would skip the exchange, and the
    // members would still count as read. The signal is also due when an empty list was read, as
    // its being read is then the only change.
    if (listed | std::exchange(m_membersRead, false))
        Q_EMIT membersChanged();
    setTeamLink(std::nullopt);
    setGone(false);
}

// Empty both when nothing is joined and when the membership has no workspace id, so callers need
// one test.
QString SphereModel::joinedSphere() const { return isJoined() ? m_membership->sphere.value_or(QString()) : QString(); }

// Fills the model from the last read kept in SphereStanding, so that something shows before the
// server answers. A read of another workspace is ignored.
void SphereModel::showLastRead()
{
    const std::optional<SphereStanding::Read> &last = SphereStanding::shared().read();
    if (!m_membership || !last || last->sphere != joinedSphere())
        return;
    setName(last->name);
    setAdminOwner(last->adminOwner);
    setAdmins(last->admins);
    setCurrent(last->current);
    // Uses m_admins, so it must follow setAdmins; the last read holds no admin flag of its own.
    setIsAdmin(m_admins.contains(m_membership->owner));
    // Comes last: it ends awaitsRole(), and by then name and role are in place.
    setDescribed(true);
}

KeychainVault SphereModel::teamLinks() { return KeychainVault(linkService, QStringLiteral("Talvo Talvosphere link")); }

QString SphereModel::invitedFile() { return InvitedAddresses::file(); }

QHash<QString, QString> SphereModel::readInvited() { return InvitedAddresses::read().all(); }

// Stores the membership, then drops what belonged to the former workspace. Joining, leaving and
// switching all count as another workspace, because joinedSphere() is empty when none is joined;
// going from "a" to none clears the flags just as going from "a" to "b" does. A change within the
// same workspace only emits membershipChanged.
void SphereModel::setMembership(const std::optional<Membership> &value)
{
    // Must be taken before assign, which overwrites what it is derived from.
    const QString before = joinedSphere();
    if (!assign(m_membership, value))
        return;
    const bool another = joinedSphere() != before;
    // What was read or went wrong in another workspace says nothing of this one.
    if (another && std::exchange(m_membersRead, false))
        Q_EMIT membersChanged();
    if (another) {
        setGone(false);
        setDescribed(false);
    }
    Q_EMIT membershipChanged();
    // The problem stays if it arose in the workspace that is joined now, for instance when only
    // the state changed.
    if (m_problem && m_problemSphere != joinedSphere())
        setProblem(std::nullopt);
}

void SphereModel::setOffered(bool value)
{
    if (assign(m_offered, value))
        Q_EMIT offeredChanged();
}

void SphereModel::setName(const std::optional<QString> &value)
{
    if (assign(m_name, value))
        Q_EMIT nameChanged();
}

void SphereModel::setIsAdmin(bool value)
{
    if (assign(m_admin, value))
        Q_EMIT adminChanged();
}

void SphereModel::setAdminOwner(const std::optional<QString> &value)
{
    if (assign(m_adminOwner, value))
        Q_EMIT adminOwnerChanged();
}

void SphereModel::setAdmins(const QStringList &value)
{
    if (assign(m_admins, value))
        Q_EMIT adminsChanged();
}

void SphereModel::setCurrent(bool value)
{
    if (assign(m_current, value))
        Q_EMIT currentChanged();
}

void SphereModel::setInvitations(const std::optional<QList<Invitation>> &value)
{
    if (assign(m_invitations, value))
        Q_EMIT invitationsChanged();
}

void SphereModel::setMembers(const QList<Member> &value)
{
    const bool listed = assign(m_members, value);
    // The first read is reported even when the list is empty and so unchanged: views can then tell
    // "no members" from "not read yet". The single "|" makes sure the flag is set in either case.
    if (listed | !std::exchange(m_membersRead, true))
        Q_EMIT membersChanged();
}

void SphereModel::setOwnFingerprint(const std::optional<QString> &value)
{
    if (assign(m_ownFingerprint, value))
        Q_EMIT ownFingerprintChanged();
}

void SphereModel::setProblem(const std::optional<QString> &value)
{
    // Noted even if the text is the same as before, since the same problem can arise again in
    // another workspace. setMembership compares with it.
    m_problemSphere = joinedSphere();
    if (assign(m_problem, value))
        Q_EMIT problemChanged();
}

void SphereModel::setBusy(bool value)
{
    if (assign(m_busy, value))
        Q_EMIT busyChanged();
}

void SphereModel::setDescribed(bool value)
{
    if (assign(m_described, value))
        Q_EMIT describedChanged();
}

void SphereModel::setGone(bool value)
{
    if (assign(m_gone, value))
        Q_EMIT goneChanged();
}

void SphereModel::setTeamLink(const std::optional<InviteLink> &value)
{
    if (assign(m_teamLink, value))
        Q_EMIT teamLinkChanged();
}

QString SphereModel::goneAbout(const QString &name)
{
    return tr("%1 is gone from its Talvosphere server. Remove it from this computer to join or create another.")
        .arg(name);
}

QString SphereModel::goneMessage(const QString &name)
{
    return tr("Its Talvosphere server no longer has %1. Talvo\u2019s engine lets go of it, and this computer forgets "
              "its team link, invited addresses and picture.")
        .arg(name);
}

// Finds characters that could break a line or turn its reading direction: those below 0x20, such
// as a tab or newline, 0x7F, and the Unicode embeddings, overrides and isolates. Accented letters
// and emoji don't count.
bool hasControlOrBidiCharacters(QStringView text)
{
    // Goes by whole code points, so a surrogate pair is compared as the one character it stands
    // for.
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar < 0x20 || scalar == 0x7F || (scalar >= 0x202A && scalar <= 0x202E)
            || (scalar >= 0x2066 && scalar <= 0x2069))
            return true;
    }
    return false;
}

} // namespace talvo
