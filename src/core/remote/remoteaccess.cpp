/*
 * Runs the user's remote-access operations one at a time and keeps two background loops, one
 * following the tunnel and one checking in. turnOn(), turnOff() and forget() wrap their work in a
 * step for perform(), which waits for a turn from m_turns, runs the step and publishes the busy
 * and problem state. The constructor only restores what the settings hold; resume() starts the
 * loops and stop() ends them. Because the object can go away during a wait, perform() and the
 * loops check a QPointer before they go on with its members.
 */
#include "core/remote/remoteaccess.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/platform/vaultstore.h"
#include "core/platform/wakewatch.h"
#include "core/remote/installationkey.h"
#include "core/remote/remoteaccessturn.h"
#include "core/remote/remotesettings.h"
#include "core/remote/suspendsleep.h"

namespace talvo {

using namespace Qt::Literals::StringLiterals;

RemoteAccess::RemoteAccess(QObject *parent)
    : RemoteAccess(ControlPlane(), InstallationKey::makeStore(), Settings::shared(), std::make_shared<TalvidTunnel>(),
                   parent)
{
}

RemoteAccess::RemoteAccess(ControlPlane plane, std::shared_ptr<VaultStore> secrets, Settings &defaults,
                           std::shared_ptr<TunnelHost> host, QObject *parent)
    : QObject(parent)
    , m_plane(std::move(plane))
    , m_secrets(std::move(secrets))
    , m_key(std::make_shared<InstallationKey>(*m_secrets))
    , m_defaults(defaults)
    , m_host(std::move(host))
    , m_wake(new WakeWatch(this))
    , m_authenticate(remotesignin::browserSignIn())
{
    // The loops await a copy of this function, which can outlast the object, so the watch is held
    // weakly.
    m_sleep = [wake = QPointer<WakeWatch>(m_wake)](std::chrono::milliseconds duration, CancellationToken cancel) {
        return sleepCountingSuspend(duration, std::move(cancel), wake.data());
    };
    m_on = m_defaults.boolValue(remoteSetting::enabled);
    if (m_defaults.contains(remoteSetting::hostname))
        setHostname(m_defaults.stringValue(remoteSetting::hostname));
    // A stored provider is what makes an account; a missing domain stays empty instead of becoming
    // an empty string.
    if (m_defaults.contains(remoteSetting::provider)) {
        std::optional<QString> domain;
        if (m_defaults.contains(remoteSetting::domain))
            domain = m_defaults.stringValue(remoteSetting::domain);
        m_account = ControlPlane::Account{m_defaults.stringValue(remoteSetting::provider), std::move(domain)};
    }
    // The host is shared and may outlive this object, so a late report has to find out whether
    // anyone is left to take it.
    m_host->onState = [self = QPointer<RemoteAccess>(this)](const TunnelState &state) {
        if (self)
            self->setTunnelState(state);
    };
}

RemoteAccess::~RemoteAccess() { stop(); }

// ---- The texts ----

QString RemoteAccess::statusText() const
{
    // Off wins over the tunnel's state: while turnOff() still waits for the tunnel to stop, the
    // text already reads Off.
    if (!m_on)
        return u"Off"_s;
    switch (m_tunnel.kind) {
    case TunnelState::Kind::off:
        return u"Starting\u2026"_s;
    case TunnelState::Kind::starting:
        return u"Connecting\u2026"_s;
    case TunnelState::Kind::connected:
        return u"Connected"_s;
    case TunnelState::Kind::failed:
        return m_tunnel.failure;
    }
    return u"Off"_s;
}

std::optional<QString> RemoteAccess::accountLine() const
{
    if (!m_account)
        return std::nullopt;
    QString name;
    if (m_account->provider == "google"_L1) {
        name = u"Google"_s;
    } else if (m_account->provider == "apple"_L1) {
        name = u"Apple"_s;
    } else {
        // Every word capitalised, the rest in lower case.
        name = m_account->provider.toLower();
        // True at the start and after each space, so "acme SSO" is lowered to "acme sso" and ends
        // as "Acme Sso".
        bool wordStart = true;
        for (QChar &character : name) {
            if (wordStart && !character.isSpace())
                character = character.toUpper();
            wordStart = character.isSpace();
        }
    }
    if (m_account->domain)
        name += u" \u00b7 "_s + *m_account->domain;
    return name;
}

// ---- The operations ----

QCoro::Task<bool> RemoteAccess::perform(Step step, std::function<bool()> stillWanted)
{
    QPointer<RemoteAccess> self(this);
    // Counted before the turn is awaited, so a queued operation already shows as busy.
    setBusy(m_busy + 1);
    std::optional<QString> failure;
    bool ran = false;
    try {
        const CancellationToken uncancelled;
        // The turn lives until the end of the try block and so spans the whole step; the next
        // operation can't start in the middle of it.
        const RemoteAccessTurn turn = co_await RemoteAccessTurn::take(this, m_turns, uncancelled);
        if (!stillWanted || stillWanted()) {
            ran = true;
            // A coroutine lambda keeps its captures in the function object, not in its own frame.
            // The step is therefore a by-value parameter, which stays alive here until the wait is
            // over.
            co_await step();
        }
    } catch (const Cancelled &) {
        ran = false; // the object went away meanwhile
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return false;
    // A skipped or cancelled step leaves the earlier problem standing; a successful one clears it,
    // since failure is then empty.
    if (ran) {
        setProblem(failure);
        if (failure)
            Logger::remote().log(u"error", u"remote access: "_s + *failure);
    }
    // Lowered last, so that a slot on busyChanged() already sees the outcome in problem().
    setBusy(m_busy - 1);
    co_return ran && !failure;
}

// Reads m_offs when the user asks, not when the turn comes. If it was 2 then and a turnOff() makes
// it 3 during the wait, enable() sees the difference and leaves remote access off.
QCoro::Task<> RemoteAccess::turnOn(ControlPlane::Provider provider)
{
    QPointer<RemoteAccess> self(this);
    auto evicted = std::make_shared<std::optional<QString>>();
    // Steps are named before the await: g++ 12 destroys lambda temporaries of a co_await twice.
    Step step = [this, provider, offs = m_offs, evicted] { return enable(provider, true, offs, evicted); };
    const std::function<bool()> always;
    const bool done = co_await perform(std::move(step), always);
    if (!self)
        co_return;
    // The step also succeeds when off was asked for meanwhile, hence the test of m_on. The notice
    // has to follow perform(), which clears the problem on success.
    if (done && m_on && *evicted) {
        setProblem(u"Your account had 5 computers with remote access, so \u201c"_s + **evicted
                   + u"\u201d, the one used longest ago, was removed to make room."_s);
    }
    // Reached after a failed step too. Both calls do nothing when their loop already runs.
    startFollowing();
    startCheckIns();
}

QCoro::Task<> RemoteAccess::turnOff()
{
    // Off at once, before the runner's tunnel stops: a failure to stop it leaves remote
    // access off, with the failure shown.
    ++m_offs;
    // Stored before the wait, so that quitting before the tunnel has stopped still leaves remote
    // access off at the next start.
    m_defaults.setValue(remoteSetting::enabled, false);
    setOn(false);
    const std::shared_ptr<TunnelHost> host = m_host;
    Step step = [host] { return host->stop(); };
    const std::function<bool()> always;
    co_await perform(std::move(step), always);
    Logger::remote().log(u"notice", u"remote access off"_s);
}

QCoro::Task<> RemoteAccess::forget()
{
    // Makes a turn-on asked for earlier end switched off, even if its step is already running.
    ++m_offs;
    // The tunnel stops in the same turn, so that a turn-on still running can't restart it
    // after this computer is forgotten.
    const std::shared_ptr<TunnelHost> host = m_host;
    Step step = [this, host]() -> QCoro::Task<> {
        try {
            co_await host->stop();
        } catch (const std::exception &) {
            // Forgetting goes on: the runner has no tunnel to run once the installation is gone.
        }
        // Only the failure to stop the tunnel is swallowed; one from here reaches problem()
        // through perform().
        co_await removeInstallation();
    };
    const std::function<bool()> always;
    co_await perform(std::move(step), always);
}

QCoro::Task<> RemoteAccess::resume()
{
    QPointer<RemoteAccess> self(this);
    const std::shared_ptr<VaultStore> secrets = m_secrets;
    const QStringList olderItems{u"control-plane-session"_s, u"installation-credential"_s};
    // Each item has its own try, so a failure to remove one doesn't keep the other.
    for (const QString &older : olderItems) {
        try {
            co_await secrets->remove(older);
        } catch (const std::exception &) {
            // Left for the next start.
        }
    }
    if (!self)
        co_return;
    const QStringList olderSettings{u"remote.email"_s, u"remote.installation"_s, u"remote.clientID"_s};
    for (const QString &older : olderSettings)
        m_defaults.remove(older);
    if (m_on) {
        try {
            const CancellationToken uncancelled;
            // Takes a turn so that the hand-over can't interleave with an operation the user
            // starts, but bypasses perform() and so never shows as busy.
            const RemoteAccessTurn turn = co_await RemoteAccessTurn::take(this, m_turns, uncancelled);
            co_await handOverKeptToken();
        } catch (const Cancelled &) {
            // Gone meanwhile.
        }
        if (!self)
            co_return;
    }
    startFollowing();
    startCheckIns();
}

void RemoteAccess::stop()
{
    // Cancelled before the reset, which drops the token this object could end the loop with. An
    // empty optional then lets the loop be started again.
    if (m_following)
        m_following->cancel();
    if (m_checkIns)
        m_checkIns->cancel();
    m_following.reset();
    m_checkIns.reset();
}

// ---- The loops ----

void RemoteAccess::startFollowing()
{
    if (m_following)
        return;
    m_following.emplace();
    runDetached(follow(QPointer<RemoteAccess>(this), *m_following), Logger::remote(),
                u"following the remote-access tunnel failed: "_s);
}

void RemoteAccess::startCheckIns()
{
    // Needs a hostname, and remote access on or the showEverything setting. This is tested only at
    // the start: a loop already running goes on after a turn-off.
    if (!m_hostname || !(m_on || m_defaults.boolValue(u"showEverything"_s)) || m_checkIns)
        return;
    m_checkIns.emplace();
    runDetached(checkInDaily(QPointer<RemoteAccess>(this), *m_checkIns), Logger::remote(),
                u"remote access check-in: "_s);
}

// Static and given a weak pointer, because the loop can outlive the object; both conditions are
// tested again after each wait.
QCoro::Task<> RemoteAccess::follow(QPointer<RemoteAccess> self, CancellationToken loop)
{
    for (;;) {
        if (!self || loop.isCancelled())
            co_return;
        // While off, the loop skips the refresh but keeps turning, so a later turn-on is followed
        // without a restart.
        if (self->m_on) {
            const std::shared_ptr<TunnelHost> host = self->m_host;
            co_await host->refresh();
            if (!self || loop.isCancelled())
                co_return;
        }
        // Copied because m_sleep may be replaced or destroyed while the wait is running.
        const Sleep sleep = self->m_sleep;
        co_await sleep(followPause, loop);
    }
}

QCoro::Task<> RemoteAccess::checkInDaily(QPointer<RemoteAccess> self, CancellationToken loop)
{
    for (;;) {
        if (!self || loop.isCancelled())
            co_return;
        // The first check-in comes at once and the pause follows it. When forget() cancels the
        // token during a check-in, the test below ends the loop.
        co_await self->checkIn(loop);
        if (!self || loop.isCancelled())
            co_return;
        const Sleep sleep = self->m_sleep;
        co_await sleep(checkInPause, loop);
    }
}

// ---- State ----

void RemoteAccess::setTunnelState(TunnelState state)
{
    if (m_tunnel == state)
        return;
    m_tunnel = std::move(state);
    Q_EMIT tunnelChanged();
}

void RemoteAccess::remember(const std::optional<ControlPlane::Account> &account)
{
    // No account means nothing new was learned, so the known one is kept.
    if (!account)
        return;
    setAccount(account);
    m_defaults.setValue(remoteSetting::provider, account->provider);
    // An old domain must be removed, or the next start would pair it with the new provider.
    if (account->domain)
        m_defaults.setValue(remoteSetting::domain, *account->domain);
    else
        m_defaults.remove(remoteSetting::domain);
}

// Clears the stored values only; callers reset the matching members through the setters.
void RemoteAccess::clearSettings()
{
    for (const QString &key :
         {remoteSetting::hostname, remoteSetting::enabled, remoteSetting::provider, remoteSetting::domain})
        m_defaults.remove(key);
}

void RemoteAccess::setOn(bool on)
{
    if (m_on == on)
        return;
    // Only the member changes here; callers write the enabled setting themselves.
    m_on = on;
    Q_EMIT onChanged();
}

void RemoteAccess::setHostname(std::optional<QString> hostname)
{
    if (m_hostname == hostname)
        return;
    m_hostname = std::move(hostname);
    Q_EMIT hostnameChanged();
}

void RemoteAccess::setBusy(int busy)
{
    // Two overlapping operations take the count 0, 1, 2, 1, 0, and busyChanged() comes only at the
    // first and last step.
    const bool was = isBusy();
    m_busy = busy;
    if (was != isBusy())
        Q_EMIT busyChanged();
}

void RemoteAccess::setProblem(std::optional<QString> problem)
{
    // A retry that fails with the same sentence emits nothing, as perform() doesn't clear the
    // problem beforehand.
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void RemoteAccess::setAccount(std::optional<ControlPlane::Account> account)
{
    if (m_account == account)
        return;
    m_account = std::move(account);
    Q_EMIT accountChanged();
}

void RemoteAccess::setProviders(QList<ControlPlane::Provider> providers)
{
    if (m_providers == providers)
        return;
    m_providers = std::move(providers);
    Q_EMIT providersChanged();
}

void RemoteAccess::setWorkspaces(QList<QString> workspaces)
{
    if (m_workspaces == workspaces)
        return;
    m_workspaces = std::move(workspaces);
    Q_EMIT workspacesChanged();
}

} // namespace talvo
