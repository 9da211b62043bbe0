#pragma once

// The view state of the sidebar's workspace panel, widget-free: the name and member count it
// shows, what its members section says, its options menu, its folds and dialogs, the refresh
// that runs while it shows, and its actions. The workspace model is shared with the actions
// it runs, so that a leave, a withdrawal or a resend started before the panel went still
// ends. Main thread only.

#include "core/platform/cancellation.h"
#include "core/sphere/spheremodel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class SpherePanelModel : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;
    using Refresh = std::function<QCoro::Task<>(std::shared_ptr<SphereModel>)>;

    static constexpr std::chrono::milliseconds refreshInterval{20000};
    static constexpr std::chrono::milliseconds sentFor{2000};

    struct Parts
    {
        SphereModel::RunnerSource runner;
        std::shared_ptr<SphereModel> sphere; // none: a new one over `runner`
        // This Talvo is out of the workspace: it left here, or a refresh found it no longer
        // joined. Called once the membership changed, also after the panel went.
        std::function<void()> left;
        Sleep sleep; // how long "Sent" stays
        Refresh refresh; // how the workspace is read; SphereModel::refresh() unless a fixture shows a state
        std::chrono::milliseconds interval = refreshInterval;
    };

    // What the members section shows under its header.
    enum class Body {
        folded, // nothing
        bones, // the first refresh has not answered
        members,
        justYou, // no other members
        unknown, // no refresh got through yet: only the problem
    };

    struct MenuItem
    {
        enum class Kind { label, divider, settings, leave };
        Kind kind = Kind::label;
        QString text;

        bool operator==(const MenuItem &) const = default;
    };

    explicit SpherePanelModel(Parts parts, QObject *parent = nullptr);
    ~SpherePanelModel() override;

    SphereModel &sphere() const { return *m_sphere; }
    const std::shared_ptr<SphereModel> &sharedSphere() const { return m_sphere; }

    // ---- Derived ----
    // The workspace's name, else the membership's workspace, else "Talvosphere".
    QString name() const;
    // "1 member", "3 members": the other members and this Talvo.
    QString countText() const;
    // The count means something only once a refresh got through.
    bool countShown() const { return m_known; }
    Body body() const;
    // The sentence under the members, unless they are folded: for a workspace that is gone,
    // that it is.
    std::optional<QString> shownProblem() const;
    // "Invite member": only into a workspace that was read and is still there.
    bool canInvite() const;
    bool showsInvited() const;
    int invitedCount() const;
    QList<MenuItem> menuItems() const;
    // Leaving, or for a workspace that is gone the way out that removes it from this computer.
    QString leaveTitle() const;
    QString leaveMessage() const;
    QString leaveButton() const;
    // Whether an invitation to `email` shows as just sent again.
    bool isSent(const std::optional<QString> &email) const;

    // ---- View state ----
    bool inviting() const { return m_inviting; }
    void setInviting(bool inviting);
    bool folded() const { return m_folded; }
    void setFolded(bool folded);
    bool invitedFolded() const { return m_invitedFolded; }
    void setInvitedFolded(bool folded);
    const std::optional<QString> &sentTo() const { return m_sentTo; }
    // The first refresh has answered, well or not.
    bool loaded() const { return m_loaded; }

    // ---- The refresh: on while the panel shows, until it finds itself out ----
    void setActive(bool active);
    bool active() const { return m_active; }
    bool refreshing() const { return m_refreshing; }
    bool refreshScheduled() const { return m_timer.isActive(); }
    bool ended() const { return m_ended; }

    // ---- Actions ----
    bool leaving() const { return m_leaving; }
    void startLeave(); // only where the menu offers it
    void endLeave(bool confirmed);
    // By the invitation's id; one gone meanwhile does nothing.
    void cancelInvitation(const QString &id);
    void resend(const QString &id);

Q_SIGNALS:
    // Anything the panel shows changed.
    void changed();

private:
    void refreshNow();
    void runnerSwitched();
    void tell();
    bool perform(SphereModel::Operation operation);
    std::optional<SphereInvitation> invitation(const QString &id) const;
    void setSentTo(const std::optional<QString> &email);
    static QCoro::Task<> runRefresh(QPointer<SpherePanelModel> self, std::shared_ptr<SphereModel> sphere,
                                    Refresh refresh, quint64 run);
    static QCoro::Task<> runSentWait(QPointer<SpherePanelModel> self, Sleep sleep, std::optional<QString> email,
                                     CancellationToken cancel);

    std::shared_ptr<SphereModel> m_sphere;
    std::function<void()> m_left;
    Sleep m_sleep;
    Refresh m_refresh;
    QTimer m_timer;
    CancellationToken m_cancel; // the waits of "Sent" end with the panel
    bool m_active = false;
    bool m_refreshing = false;
    quint64 m_run = 0; // the refresh under way; a switch of runner starts another
    bool m_loaded = false;
    bool m_known = false;
    bool m_ended = false;
    // The problem the last failed refresh put up; a good refresh takes down only that one.
    std::optional<QString> m_refreshProblem;

    bool m_inviting = false;
    bool m_leaving = false;
    bool m_leavingGone = false; // the question asked is the way out of a workspace that is gone
    bool m_folded = false;
    bool m_invitedFolded = false;
    std::optional<QString> m_sentTo;
};

} // namespace talvo
