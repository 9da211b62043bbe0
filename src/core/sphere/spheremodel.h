#pragma once

#include "core/platform/cancellation.h"
#include "core/records/sphere/spheremember.h"
#include "core/records/sphere/spheremembership.h"
#include "core/runner/runner.h"
#include "core/runner/runnererror.h"
#include "core/sphere/invitelink.h"
#include "core/sphere/sphererunnersource.h"
#include "core/sphere/sphereserver.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class KeychainVault;
class OwnerKey;

// This Talvo's client of its team workspace, the Talvosphere: what the runner says of the
// membership, and what the workspace server says of the workspace, its members and open
// invitations. Each view, and the upkeep loop, makes its own model; they share the runner,
// the server, the keyring and the files in talvoHome(), and each re-reads them in refresh().
// Every workspace operation is a task of this model; setters signal only on change.
//
// Work that resumes after a later refresh started, or after the workspace was left or
// deleted, writes nothing: every refresh and every reset starts a new generation.
// Main thread only.
class SphereModel : public QObject
{
    Q_OBJECT
public:
    using Membership = SphereMembership;
    using Member = SphereMember;
    using Invitation = SphereInvitation;
    using Pin = SpherePin;
    using RunnerSource = SphereRunnerSource;
    using Operation = std::function<QCoro::Task<void>()>;

    // What an administration request needs: the server, the owner, the workspace id and a
    // fresh token of the scope "admin".
    struct AdminContext
    {
        SphereServer server;
        QString owner;
        QString sphere;
        QString token;
    };

    // An invitation made for one e-mail address.
    struct Invited
    {
        QString email;
        InviteLink link;
        bool operator==(const Invited &) const = default;
    };

    static const QString linkService; // "com.brindle.talvo.sphere-link"
    static const QString noRunner; // "Talvo's engine isn't running on this computer yet."
    static const QString notInSphere; // "This Talvo isn't in a Talvosphere."
    static const QString noOwner; // when the runner names no owner to act for
    static const QString notGone; // leaveGone() while the workspace is not known gone
    // What the views say of a workspace that is gone, and of removing it from this computer.
    static QString goneAbout(const QString &name);
    static QString goneMessage(const QString &name);

    // `runner` gives the runner of the moment (the feed's), read at the start of each task.
    explicit SphereModel(RunnerSource runner, QObject *parent = nullptr);
    ~SphereModel() override;

    const std::optional<Membership> &membership() const { return m_membership; }
    const std::optional<QString> &name() const { return m_name; }
    bool admin() const { return m_admin; }
    const std::optional<QString> &adminOwner() const { return m_adminOwner; }
    const QStringList &admins() const { return m_admins; }
    bool current() const { return m_current; } // the server's answer carried "admins"
    const std::optional<QList<Invitation>> &invitations() const { return m_invitations; }
    const QList<Member> &members() const { return m_members; }
    // Whether members() is a list read for the workspace joined now: a list not yet read, or
    // whose read failed, has no count to show.
    bool membersRead() const { return m_membersRead; }
    const std::optional<QString> &ownFingerprint() const { return m_ownFingerprint; }
    // The sentence of the last failure; it belongs to the workspace it came from, and goes
    // once the membership names another one.
    const std::optional<QString> &problem() const { return m_problem; }
    bool busy() const { return m_busy; }
    const std::optional<InviteLink> &teamLink() const { return m_teamLink; }

    bool isJoined() const;
    // The joined workspace's id, empty when in none: what a problem and a member list belong to.
    QString joinedSphere() const;
    // Whether a read of the joined workspace, this model's or the last good one of any model,
    // said who its admins are. Until then this Talvo's role in it is unknown: neither an
    // admin's nor a member's choices are offered.
    bool described() const { return m_described; }
    // Joined to a workspace that its server can be asked about, not gone, and not described
    // yet: the one time this Talvo's role is unknown but can be learnt.
    bool awaitsRole() const;
    // The joined workspace is gone: its server says there is no such workspace. Nothing else
    // says so, no failed read and no delete that got no answer. Only leaveGone()
    // takes this computer out of it then.
    bool gone() const { return m_gone; }
    // Whether the runner has workspace endpoints at all: false once it answered their read
    // with 404, which is a runner of its own kind, not a failure.
    bool offered() const { return m_offered; }
    // The server that the membership names, read as it stands.
    std::optional<SphereServer> server() const;
    // "<workspace id> on <host>", or nothing without a workspace id or a server host.
    std::optional<QString> serverLabel() const;
    // Known not to be joined, with a configured server to create one on.
    bool canCreate() const;

    // Runs `operation` with `busy` on and puts its failure's sentence in `problem` (cleared
    // when it succeeds). Refused (false) while another operation runs, so that a second
    // click cannot start a second join or creation.
    bool perform(Operation operation);
    // A page writes its own sentences here too (a link that doesn't parse, a refresh that failed).
    void setProblem(const std::optional<QString> &value);

    // Reads the membership from the runner, then the workspace, its open invitations (for an
    // administrator) and its members from the server, and the runner's pinned keys. Until the
    // workspace's own answer is read, and when that read fails or can't be understood, the
    // model shows what the last good read of any model said of it (SphereStanding).
    QCoro::Task<void> refresh();
    // The refreshes of every model begun and not ended, superseded ones included.
    static int refreshesUnderWay();
    QCoro::Task<AdminContext> adminContext();

    // ---- Card and delegation upkeep (sphereupkeep.cpp) ----
    // The clock of the upkeep loop: the boot clock, which keeps counting while the computer
    // sleeps, the wall clock that delegations are dated by, and a sleep on the boot clock
    // that ends early when cancelled.
    struct UpkeepClock
    {
        std::function<std::chrono::seconds()> boot;
        std::function<QDateTime()> now;
        std::function<QCoro::Task<void>(std::chrono::seconds, CancellationToken)> sleep;

        static UpkeepClock system();
    };

    // Puts a newly signed card to the runner when it asks for one or when the card's name
    // no longer matches the profile's; true when a card was put.
    QCoro::Task<bool> ensureCard();
    // The same with the membership already read.
    QCoro::Task<bool> ensureCard(std::optional<Membership> membership);
    // The runner's word on the membership; none for a runner without workspace endpoints.
    QCoro::Task<std::optional<Membership>> readMembership();
    // Puts a new card, accepting run requests and share offers or nothing, with a new
    // delegation, then refreshes.
    QCoro::Task<void> publishCard(bool accepts);
    // Puts a new delegation when the current one ends within `margin` of `now` (no margin:
    // whenever it ends); true when one was put.
    QCoro::Task<bool> renewDelegation(QDateTime now, std::optional<std::chrono::seconds> margin);
    QCoro::Task<bool> renewDelegation(std::optional<Membership> membership, QDateTime now,
                                      std::optional<std::chrono::seconds> margin);
    // Keeps the delegation and the card current until `cancel` is cancelled: every minute
    // until the first delegation check gets through, every five minutes after; the
    // delegation is looked at again six hours after each check. Each pass reads the
    // membership once. Swallows every failure.
    static QCoro::Task<void> runTimedLoop(RunnerSource runner, CancellationToken cancel,
                                          UpkeepClock clock = UpkeepClock::system());

    // ---- Joining (spherejoin.cpp) ----
    // Joins the workspace of `link`: the owner key signs the card that the runner makes and
    // a delegation, after a sign-in when the invitation is for an e-mail domain. Talvi ids
    // the workspace refuses as used before are tried with "-2" up to "-9". Ends with a refresh.
    QCoro::Task<void> join(InviteLink link);
    // The link completed with what its own server says of the invitation.
    static QCoro::Task<InviteLink> loadPreview(InviteLink link);
    // The same for the settings page: a link for a server other than the configured one is
    // asked about only once the user trusts it; any failure gives the link unchanged.
    static QCoro::Task<InviteLink> preview(InviteLink link, bool trusted);
    // "talvi-<owner>", then with "-2" up to "-9".
    static QStringList talviIds(const QString &owner);
    // The sentence for a refusal of the runner while joining, or nothing.
    static std::optional<RunnerError> joinError(const QString &message, std::optional<int> status, const QString &owner,
                                                const QString &sphereName);

    // ---- Creating (spherecreate.cpp) ----
    struct Created
    {
        std::optional<InviteLink> team; // asked for with a domain, and made
        QList<Invited> mailed; // the invitations made for the given addresses
        std::optional<QString> inviteProblem; // why the later addresses got none
    };

    // Creates the workspace on `server` with this Talvo's owner as its admin, proven by the
    // operator token kept for the server, else by a sign-in; sets its policy, joins it and
    // refreshes, then makes the team link (with a domain) and the e-mail invitations, which may
    // fail alone. The views that show the workspace read it again themselves.
    QCoro::Task<Created> createSphere(QString sphere, QString name, QStringList emails, std::optional<QString> domain,
                                      std::optional<QUrl> server);

    // ---- Administration (sphereadmin.cpp); each ends with a refresh ----
    // Tells the server when it can (a failure there is reported after the runner has let go),
    // then drops the membership at the runner.
    QCoro::Task<void> leave();
    QCoro::Task<void> rename(QString name);
    QCoro::Task<void> setPicture(QImage image); // the image's centred square
    QCoro::Task<void> removePicture();
    QCoro::Task<void> setAdmin(QString owner, bool on);
    QCoro::Task<void> removeMember(Member member);
    // Deletes the workspace at the server, then the membership and this computer's traces
    // of it. Without a runner nothing is sent.
    QCoro::Task<void> deleteSphere();
    // The way out of a workspace that is gone(): what a finished delete does after the
    // server's part. The server is not asked. Refused while the workspace is not known gone.
    QCoro::Task<void> leaveGone();
    // Pins the member's changed key, else its current one, at the runner.
    QCoro::Task<void> trustKey(Member member);

    // ---- Invitations (sphereinvitations.cpp) ----
    // A new team link, kept in the keyring; the invitation of the one shown before is
    // deleted at the server once the new one exists.
    QCoro::Task<InviteLink> makeTeamLink(std::optional<QString> domain);
    // What one round of invitations made: a link per address, in order, up to the first
    // failure, and that failure's sentence. The links made before it exist at the server,
    // so they come back to be mailed.
    struct Invitations
    {
        QList<Invited> made;
        std::optional<QString> problem;
    };
    // One invitation per address, in order; their addresses go to the invited-addresses
    // file, also when a later address fails. Sends no mail. Throws only when none could be
    // asked for (no workspace, no runner) or the model went away.
    QCoro::Task<Invitations> invite(QStringList emails, std::optional<QString> domain);
    // Deletes the invitation at the server (one already gone counts as deleted).
    QCoro::Task<void> cancelInvitation(Invitation invitation);
    // Replaces an invitation sent by e-mail: the new one is made and mailed before the old
    // one is cancelled, so a failure never leaves the person without an invitation.
    QCoro::Task<void> reinvite(Invitation invitation);

    // The member of one entry of the server's list, leaving out this Talvo itself.
    std::optional<Member> member(const QJsonObject &entry) const;

    // The workspaces' team links, kept in the keyring by workspace id.
    static KeychainVault teamLinks();

    // The invited-addresses file (InvitedAddresses): invitation id to the address the
    // invitation was mailed to, of every workspace.
    static QString invitedFile();
    static QHash<QString, QString> readInvited();

Q_SIGNALS:
    void membershipChanged();
    void nameChanged();
    void adminChanged();
    void adminOwnerChanged();
    void adminsChanged();
    void currentChanged();
    void invitationsChanged();
    void membersChanged();
    void ownFingerprintChanged();
    void problemChanged();
    void busyChanged();
    void teamLinkChanged();
    void offeredChanged();
    void goneChanged();
    void describedChanged();

protected:
    // What refresh() and the operations write; a fixture may show a state without a server.
    void setMembership(const std::optional<Membership> &value);
    void setOffered(bool value);
    void setName(const std::optional<QString> &value);
    void setIsAdmin(bool value);
    void setAdminOwner(const std::optional<QString> &value);
    void setAdmins(const QStringList &value);
    void setCurrent(bool value);
    void setInvitations(const std::optional<QList<Invitation>> &value);
    void setMembers(const QList<Member> &value);
    void setOwnFingerprint(const std::optional<QString> &value);
    void setBusy(bool value);
    void setTeamLink(const std::optional<InviteLink> &value);
    void setGone(bool value);
    void setDescribed(bool value);

private:
    // The runner of this moment; throws noRunner without one.
    Runner requireRunner() const;

    // Every refresh and every reset starts a generation; a refresh that finds a newer one
    // when it resumes writes nothing more.
    quint64 nextGeneration() { return ++m_generation; }
    quint64 generation() const { return m_generation; }

    // Operations resume after each request only while their model lives: a closed view's
    // model ends them with Cancelled.
    static void ensureAlive(const QPointer<SphereModel> &self);

    // Clears the workspace fields after leaving or deleting the workspace; earlier work in
    // flight is dropped.
    void resetWorkspace();
    // The feed follows another runner: nothing read through the one before stays, and work
    // in flight for it writes nothing more.
    void forgetRunner();
    // What both have in common.
    void clearWorkspace();
    // Shows what the last good read said of the workspace, as long as nothing newer was read.
    void showLastRead();

    QCoro::Task<QList<Invitation>> loadInvitations(AdminContext context);
    // Asks the server for one invitation: a team link, or one for a single address.
    QCoro::Task<InviteLink> makeInvitation(AdminContext context, bool teamLink, std::optional<QString> domain);
    // invite() and cancelInvitation() without their refresh, so that reinvite() refreshes once.
    QCoro::Task<Invitations> makeInvitations(AdminContext context, QStringList emails, std::optional<QString> domain);
    QCoro::Task<void> removeInvitation(AdminContext context, Invitation invitation);
    // join() without its refresh, so that createSphere() refreshes once.
    QCoro::Task<void> joinAtRunner(InviteLink link);
    // Downloads the workspace picture when the server's checksum differs from the stored
    // one; never fails. A download that a later refresh or a switch of runner overtook (the
    // generation `mine` passed) saves nothing.
    QCoro::Task<void> syncPicture(SphereServer server, QString sphere, QString token, std::optional<QString> sha,
                                  quint64 mine);

    RunnerSource m_runner;
    quint64 m_generation = 0;

    std::optional<Membership> m_membership;
    std::optional<QString> m_name;
    bool m_admin = false;
    std::optional<QString> m_adminOwner;
    QStringList m_admins;
    bool m_current = false;
    std::optional<QList<Invitation>> m_invitations;
    QList<Member> m_members;
    bool m_membersRead = false;
    std::optional<QString> m_ownFingerprint;
    std::optional<QString> m_problem;
    QString m_problemSphere; // the workspace the problem came from
    bool m_busy = false;
    bool m_offered = true;
    bool m_gone = false;
    bool m_described = false;
    std::optional<InviteLink> m_teamLink;
};

// Whether the text holds a control character below U+0020, U+007F, or a bidirectional
// embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069). Walks code points.
bool hasControlOrBidiCharacters(QStringView text);

// The card's name: the given name when it is not empty, at most 90 code points and free of
// control and bidirectional characters, else the owner; then "'s Talvo".
QString cardName(const QString &owner, const QString &given);

} // namespace talvo
