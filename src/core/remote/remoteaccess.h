#pragma once

#include "core/platform/cancellation.h"
#include "core/platform/turnqueue.h"
#include "core/remote/controlplane.h"
#include "core/remote/remoteaccessstate.h"
#include "core/remote/remotesignin.h"
#include "core/remote/runnertunnel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class InstallationKey;
class Settings;
class VaultStore;
class WakeWatch;

// Reaching the runner on this computer from anywhere: the control plane knows this computer
// as an installation of the user's account and gives it an endpoint and a tunnel token,
// which the runner's tunnel then uses. Remote access drives that sequence, keeps what it set
// up in the settings and the keyring, checks in with the control plane once a day and
// follows the runner's tunnel for display. One object, made at start-up, on the main thread.
//
// The operations the user starts run one at a time, in the order they were asked for, and
// so do the check-ins; none of them throws: failures end in problem() or in the log.
class RemoteAccess
    : public QObject
    , public RemoteAccessState
{
    Q_OBJECT
public:
    using TunnelState = talvo::TunnelState;
    // Waits the given time or until the token is cancelled; never throws.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds duration, CancellationToken cancel)>;

    static constexpr std::chrono::milliseconds followPause{std::chrono::seconds(5)};
    static constexpr std::chrono::milliseconds checkInPause{std::chrono::hours(24)};

    // The application's: the build's control plane, the keyring store of remote access, the
    // shared settings and the tunnel of the runner on this computer.
    explicit RemoteAccess(QObject *parent = nullptr);
    // The owner's control-plane client, keyring store, settings and the runner's tunnel,
    // whose reports this object takes from now on.
    RemoteAccess(ControlPlane plane, std::shared_ptr<VaultStore> secrets, Settings &defaults,
                 std::shared_ptr<TunnelHost> host, QObject *parent = nullptr);
    ~RemoteAccess() override;

    bool isOn() const override { return m_on; }
    std::optional<QString> hostname() const override { return m_hostname; }
    const TunnelState &tunnel() const { return m_tunnel; }
    // An operation the user started is queued or running.
    bool isBusy() const { return m_busy > 0; }
    // The last failure, or a notice.
    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<ControlPlane::Account> &account() const { return m_account; }
    const QList<ControlPlane::Provider> &providers() const { return m_providers; }
    const QList<QString> &workspaces() const { return m_workspaces; }
    // Why remote access can't run in this build at all, before anyone tries; none when it can.
    std::optional<QString> unavailable() const { return m_host ? m_host->missing() : std::nullopt; }

    // At start-up: clears what older versions kept, hands a kept tunnel token to the runner
    // and starts following the tunnel and checking in.
    QCoro::Task<> resume();
    // At quit: ends both loops.
    void stop();
    // Sets remote access up and switches it on, signing in with `provider` when the control
    // plane doesn't know this computer.
    QCoro::Task<> turnOn(ControlPlane::Provider provider);
    // Switches remote access off at once, then stops the runner's tunnel.
    QCoro::Task<> turnOff();
    // Removes this computer from the control plane and everything remote access kept here.
    QCoro::Task<> forget();
    // The sign-in options; a failure changes nothing.
    QCoro::Task<> loadProviders();

    QString statusText() const;
    std::optional<QString> accountLine() const;
    void setTunnelState(TunnelState state);

    // How the loops wait (by default on the boot clock, measured again at each wake) and how
    // the user signs in (the browser by default).
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }
    void setAuthenticate(remotesignin::Authenticate authenticate) { m_authenticate = std::move(authenticate); }

    bool isFollowing() const { return m_following.has_value(); }
    bool isCheckingIn() const { return m_checkIns.has_value(); }

Q_SIGNALS:
    void onChanged();
    void hostnameChanged();
    void tunnelChanged();
    void busyChanged();
    void problemChanged();
    void accountChanged();
    void providersChanged();
    void workspacesChanged();

private:
    using Step = std::function<QCoro::Task<>()>;

    // Runs `step` for the user in its turn: busy meanwhile, then problem() cleared or set to
    // its failure. When `stillWanted` is given and refuses once the turn comes, the step is
    // skipped without a trace. True when the step ran and succeeded.
    QCoro::Task<bool> perform(Step step, std::function<bool()> stillWanted);
    // Sets the installation, the endpoint and the runner's tunnel up. Without `mayBrowse`
    // a needed sign-in fails instead. Switches on only when nothing asked for off since
    // `offs` was read.
    QCoro::Task<> enable(ControlPlane::Provider provider, bool mayBrowse, quint64 offs,
                         std::shared_ptr<std::optional<QString>> evicted);
    QCoro::Task<> removeInstallation();
    // One check-in, as the daily loop runs it; a cancelled `loop` ends it unstarted.
    QCoro::Task<> checkIn(CancellationToken loop);
    // A check-in's work in its turn; again: the endpoint must be set up anew.
    struct CheckInEnd
    {
        bool again = false;
        quint64 offs = 0;
    };
    QCoro::Task<CheckInEnd> checkInTurn(CancellationToken loop);
    QCoro::Task<> handOverKeptToken();

    void startFollowing();
    void startCheckIns();
    static QCoro::Task<> follow(QPointer<RemoteAccess> self, CancellationToken loop);
    static QCoro::Task<> checkInDaily(QPointer<RemoteAccess> self, CancellationToken loop);

    void remember(const std::optional<ControlPlane::Account> &account);
    void clearSettings();

    void setOn(bool on);
    void setHostname(std::optional<QString> hostname);
    void setBusy(int busy);
    void setProblem(std::optional<QString> problem);
    void setAccount(std::optional<ControlPlane::Account> account);
    void setProviders(QList<ControlPlane::Provider> providers);
    void setWorkspaces(QList<QString> workspaces);

    ControlPlane m_plane;
    std::shared_ptr<VaultStore> m_secrets;
    std::shared_ptr<InstallationKey> m_key;
    Settings &m_defaults;
    std::shared_ptr<TunnelHost> m_host;
    WakeWatch *m_wake;
    Sleep m_sleep;
    remotesignin::Authenticate m_authenticate;

    bool m_on = false;
    std::optional<QString> m_hostname;
    TunnelState m_tunnel;
    int m_busy = 0;
    std::optional<QString> m_problem;
    std::optional<ControlPlane::Account> m_account;
    QList<ControlPlane::Provider> m_providers{ControlPlane::Provider::google, ControlPlane::Provider::apple};
    QList<QString> m_workspaces;

    TurnQueue m_turns; // one operation or check-in at a time
    quint64 m_offs = 0; // how often off was asked for: a turn-on asked earlier stays off
    std::optional<CancellationToken> m_following;
    std::optional<CancellationToken> m_checkIns;
};

} // namespace talvo
