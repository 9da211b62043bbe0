#pragma once

// The view state of the workspace settings page, widget-free: which groups show and what they
// say, the fields the user types into, the dialogs that are up, and every action of the page.
// Reads and changes the workspace through one SphereModel, shared with the actions it runs,
// so that an action started before the page closed still ends. Main thread only.

#include "core/sphere/invitelink.h"
#include "core/sphere/spheremodel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class HostOwn;
class OpenedInvite;
class Settings;

class SphereSettingsModel : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr std::chrono::milliseconds refreshInterval{20000};
    static constexpr std::chrono::milliseconds savedFor{2000};
    static constexpr int longestName = 100; // user-perceived characters

    // What the page works with; what is not given is the application's own.
    struct Parts
    {
        SphereModel::RunnerSource runner;
        std::shared_ptr<SphereModel> sphere; // none: a new one over `runner`
        OpenedInvite *opened = nullptr;
        HostOwn *host = nullptr;
        Settings *settings = nullptr;
        std::function<bool(const QUrl &)> openURL; // false when nothing opened it; none: the desktop's browser
        Sleep sleep; // how "Saved" waits
        std::chrono::milliseconds interval = refreshInterval;
    };

    // The page's groups, top to bottom.
    enum class Group {
        unavailable, // the runner has no workspace endpoints
        removed, // an admin removed this Talvo
        invite, // an invitation's card
        join, // the invitation link field
        create,
        hostOwn,
        server,
        namePicture,
        members,
        deleteSphere,
        leave,
    };

    // The role of one owner on a member row: its face ("Admin", "Member") and, where this
    // Talvo may change it, the one menu item that does.
    struct Role
    {
        QString face;
        std::optional<QString> item; // "Make admin", "Stop being an admin", "Remove as admin"
        bool makesAdmin = false; // what the item asks for

        bool operator==(const Role &) const = default;
    };

    static const QString alreadyJoined;
    static const QString notALink;
    static const QString trustNote;

    explicit SphereSettingsModel(Parts parts, QObject *parent = nullptr);
    ~SphereSettingsModel() override;

    SphereModel &sphere() const { return *m_sphere; }
    const std::shared_ptr<SphereModel> &sharedSphere() const { return m_sphere; }
    HostOwn &host() const { return *m_host; }
    const SphereModel::RunnerSource &runner() const { return m_runner; }

    // ---- Derived from the model ----
    bool joined() const;
    bool removed() const;
    bool editable() const;
    // The joined workspace's name, else its address name; "Talvosphere" without either or in none.
    QString shownName() const;
    QString removedName() const;
    int memberCount() const; // counted only once membersRead()
    // While the members were never read: a loading row, then why the read failed.
    bool membersLoading() const;
    std::optional<QString> membersProblem() const;
    QList<Group> groups() const;
    std::optional<QString> title(Group group) const;
    std::optional<QString> footer(Group group) const;
    std::optional<QString> problem(Group group) const;

    // ---- The refresh loop: on while the page shows ----
    void setActive(bool active);
    bool active() const { return m_active; }
    bool refreshing() const { return m_refreshing; }

    // ---- Joining (not joined) ----
    const QString &pasted() const { return m_pasted; }
    void setPasted(const QString &text);
    bool canOpenPasted() const { return !m_pasted.isEmpty(); }
    void openPastedLink();
    const std::optional<InviteLink> &invite() const { return m_invite; }
    bool trusted() const { return m_trusted; }
    void setTrusted(bool trusted); // ticking asks the server again
    // Asks the invitation's server what it says of the shown invitation now.
    void previewInvite();
    void dismissInvite();
    bool canJoin() const;
    void joinInvite();
    void leaveRemoved();
    // The invitation's server as its sentences name it.
    QString inviteHost() const;
    QString inviteHeadline() const;
    QString inviteAbout() const;
    std::optional<QString> inviteDomainLabel() const;
    std::optional<QString> inviteDomainAbout() const;

    // ---- Creating, hosting, the server address ----
    bool canCreate() const { return m_sphere->canCreate(); }
    std::optional<QString> createHint() const;
    bool creating() const { return m_creating; }
    void setCreating(bool creating);
    // The create sheet is done: the page asks the runner again.
    void created();
    void deployOwnServer();
    void checkOwnServer();
    void useOwnServer();
    void notMine();
    QString deployAbout() const;
    // The deploy page's address while no browser took it, for a line of its own under the row.
    std::optional<QString> deployAddress() const;
    std::optional<QString> confirmedHost() const;
    QString useAbout() const;
    const QString &serverText() const { return m_serverText; }
    void setServerText(const QString &text);
    QString storedServer() const;
    bool canSaveServer() const { return m_serverText != storedServer(); }
    void saveServerAddress();
    // The field's prompt: the server this Talvo came with, else an example.
    static QString serverPrompt();
    // The sentence that names the server in use, chosen or built in; nothing without one.
    std::optional<QString> serverInUse() const;

    // ---- Name and picture ----
    const QString &nameText() const { return m_nameText; }
    void setNameText(const QString &text);
    bool saved() const { return m_saved; }
    void saveName();
    void setPicture(const QImage &image);
    void removePicture();
    std::optional<QString> avatarAbout() const;

    // ---- Members ----
    QString ownLabel() const;
    QString ownAbout() const; // the owner; the own key shows on a line of its own, as a member's

    Role role(const QString &owner, bool isMe) const;
    static Role roleFor(const SphereModel &sphere, const QString &owner, bool isMe);
    static QString memberDetail(const SphereMember &member);
    // The key a member row shows for comparing: the changed one, else the pinned one.
    static std::optional<QString> memberKey(const SphereMember &member);
    // Acts for the row of `talvi` or the owner named; a row that went meanwhile does nothing.
    void changeRole(const QString &owner, bool on);
    void removeMember(const QString &talvi);
    void cancelInvitation(const QString &id);
    const std::optional<SphereMember> &comparing() const { return m_comparing; }
    void compare(const QString &talvi);
    void cancelCompare();
    void acceptComparedKey();
    QString compareTitle() const;
    QString compareMessage() const;

    // ---- Leaving and deleting ----
    bool leaving() const { return m_leaving; }
    void startLeave();
    void endLeave(bool confirmed);
    // Leaving, or for a workspace that is gone the way out that removes it from this computer.
    QString leaveLabel() const;
    QString leaveAbout() const;
    QString leaveButton() const;
    QString leaveTitle() const;
    QString leaveMessage() const;

    bool deleting() const { return m_deleting; }
    bool canDelete() const;
    void startDelete();
    void endDelete(const std::optional<QString> &typed); // none: cancelled
    QString deleteAbout() const;
    QString deleteTitle() const;
    QString deleteMessage() const;
    QString deletePlaceholder() const;

    // ---- Opened links ----
    // Takes the links waiting in OpenedInvite, if any (the page calls it on show).
    void takeOpenedLinks();
    const std::optional<ClaimLink> &claiming() const { return m_claiming; }
    QString claimHost() const;
    QString claimTitle() const;
    QString claimMessage() const;
    void endClaim(bool claim);

Q_SIGNALS:
    // Anything the page shows changed.
    void changed();

private:
    void handleOpenedInvite();
    void handleOpenedClaim();
    void refreshNow();
    void runnerSwitched();
    void tell();
    QString allMembers() const; // "all 3 members", "its 1 member", "all its members"

    bool perform(SphereModel::Operation operation);
    static QCoro::Task<> runRefresh(QPointer<SphereSettingsModel> self, std::shared_ptr<SphereModel> sphere,
                                    quint64 run);
    static QCoro::Task<> runOpenedInvite(QPointer<SphereSettingsModel> self, std::shared_ptr<SphereModel> sphere,
                                         InviteLink link);
    static QCoro::Task<> runOpenedClaim(QPointer<SphereSettingsModel> self, std::shared_ptr<SphereModel> sphere,
                                        ClaimLink link);

    SphereModel::RunnerSource m_runner;
    std::shared_ptr<SphereModel> m_sphere;
    OpenedInvite *m_opened; // the shared one unless given: it outlives the page
    HostOwn *m_host;
    Settings *m_settings;
    std::function<bool(const QUrl &)> m_openURL;
    bool m_deployOpened = true;
    Sleep m_sleep;
    QTimer m_timer;
    bool m_active = false;
    bool m_refreshing = false;
    quint64 m_run = 0; // the refresh under way; a switch of runner starts another
    // The problem the last failed refresh put up; a good refresh takes down only that one.
    std::optional<QString> m_refreshProblem;

    QString m_pasted;
    std::optional<InviteLink> m_openedLink; // the whole link behind a shortened field
    std::optional<InviteLink> m_invite;
    bool m_trusted = false;
    bool m_creating = false;
    QString m_serverText;
    std::optional<SphereMember> m_comparing;
    bool m_leaving = false;
    bool m_leavingGone = false; // the question asked is the way out of a workspace that is gone
    QString m_nameText;
    bool m_saved = false;
    bool m_deleting = false;
    std::optional<ClaimLink> m_claiming;
};

} // namespace talvo
