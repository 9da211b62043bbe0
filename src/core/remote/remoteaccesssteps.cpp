// The steps of remote access that talk to the control plane, the keyring and the runner.

#include "core/remote/remoteaccess.h"

#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/platform/vaultstore.h"
#include "core/remote/computername.h"
#include "core/remote/installationkey.h"
#include "core/remote/remoteaccessturn.h"
#include "core/remote/remotesettings.h"

namespace talvo {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString tunnelTokenItem = u"tunnel-token"_s;

// After a wait: the object may have gone meanwhile, and then nothing of it may be touched.
void stillHere(const QPointer<RemoteAccess> &self)
{
    if (!self)
        throw Cancelled();
}

// Where the runner's tunnel only needs to be stopped if it can be.
QCoro::Task<> stopQuietly(std::shared_ptr<TunnelHost> host)
{
    try {
        co_await host->stop();
    } catch (const std::exception &) {
    }
}

// The installation, or none when the control plane no longer keeps it (410).
QCoro::Task<std::optional<ControlPlane::Installation>> keptInstallation(ControlPlane plane, InstallationSigner signer)
{
    std::optional<ControlPlane::Installation> installation;
    try {
        installation = co_await plane.installation(std::move(signer));
    } catch (const ControlPlaneFailure &refused) {
        if (refused.status() != 410)
            throw;
    }
    co_return installation;
}

} // namespace

QCoro::Task<> RemoteAccess::enable(ControlPlane::Provider provider, bool mayBrowse, quint64 offs,
                                   std::shared_ptr<std::optional<QString>> evicted)
{
    QPointer<RemoteAccess> self(this);
    const std::shared_ptr<TunnelHost> host = m_host;
    const std::shared_ptr<InstallationKey> key = m_key;
    const ControlPlane plane = m_plane;
    const remotesignin::Authenticate authenticate = mayBrowse ? m_authenticate : remotesignin::Authenticate();

    co_await host->ensureAvailable();
    const InstallationSigner signer = co_await key->load();
    const QString name = co_await computerName();
    const remotesignin::Outcome outcome =
        co_await remotesignin::ensureInstallation(plane, signer, provider, authenticate, name);
    stillHere(self);
    remember(outcome.account);
    const ControlPlane::Endpoint endpoint = co_await plane.createEndpoint(signer);
    const ControlPlane::TunnelToken token = co_await plane.tunnelToken(signer);
    co_await host->start(token.token);
    stillHere(self);

    setHostname(endpoint.hostname);
    m_defaults.setValue(remoteSetting::hostname, endpoint.hostname);
    if (m_offs != offs) {
        // Off was asked for meanwhile; its own turn stops the tunnel started here.
        Logger::remote().log(u"notice", u"remote access stays off: it was turned off meanwhile"_s);
        co_return;
    }
    // Only a turn-on that ends on tells of the computer it made room by.
    if (evicted)
        *evicted = outcome.evicted;
    m_defaults.setValue(remoteSetting::enabled, true);
    setOn(true);
    Logger::remote().log(u"notice", u"remote access on: "_s + endpoint.hostname);
}

QCoro::Task<> RemoteAccess::removeInstallation()
{
    QPointer<RemoteAccess> self(this);
    const std::shared_ptr<VaultStore> secrets = m_secrets;
    const ControlPlane plane = m_plane;

    const std::optional<QString> stored = co_await secrets->read(InstallationKey::itemName);
    if (stored) {
        const InstallationSigner signer = installationSigner(*stored);
        try {
            co_await plane.deleteInstallation(signer);
        } catch (const ControlPlaneFailure &failure) {
            if (failure.status() != 410) // 410: the control plane had let it go already
                throw;
        }
    }
    co_await secrets->remove(InstallationKey::itemName);
    co_await secrets->remove(tunnelTokenItem);
    stillHere(self);

    clearSettings();
    if (m_checkIns)
        m_checkIns->cancel();
    m_checkIns.reset();
    setHostname(std::nullopt);
    setAccount(std::nullopt);
    setOn(false);
}

QCoro::Task<> RemoteAccess::handOverKeptToken()
{
    QPointer<RemoteAccess> self(this);
    const std::shared_ptr<VaultStore> secrets = m_secrets;
    const std::shared_ptr<TunnelHost> host = m_host;
    if (!m_on)
        co_return;
    std::optional<QString> token;
    try {
        token = co_await secrets->read(tunnelTokenItem);
    } catch (const std::exception &) {
        token.reset(); // unreadable now: handed over at a later start
    }
    if (!token)
        co_return;
    std::optional<QString> failure;
    try {
        co_await host->start(*token);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    stillHere(self);
    if (failure) {
        setProblem(failure); // the token stays for the next start
        co_return;
    }
    try {
        co_await secrets->remove(tunnelTokenItem);
    } catch (const std::exception &) {
        // The runner has it; a kept copy is handed over again at the next start.
    }
}

QCoro::Task<RemoteAccess::CheckInEnd> RemoteAccess::checkInTurn(CancellationToken loop)
{
    QPointer<RemoteAccess> self(this);
    const std::shared_ptr<TunnelHost> host = m_host;
    const std::shared_ptr<InstallationKey> key = m_key;
    const ControlPlane plane = m_plane;
    const RemoteAccessTurn turn = co_await RemoteAccessTurn::take(this, m_turns, loop);
    const InstallationSigner signer = co_await key->load();
    const std::optional<ControlPlane::Installation> installation = co_await keptInstallation(plane, signer);
    if (!installation) {
        // The control plane let this installation go: what was set up here is gone with it,
        // but the key stays, for a later sign-in to register again.
        co_await stopQuietly(host);
        stillHere(self);
        setHostname(std::nullopt);
        setAccount(std::nullopt);
        setOn(false);
        clearSettings();
        setProblem(u"This computer was away from remote access for 30 days. Sign in again to turn it on."_s);
        co_return CheckInEnd{};
    }
    stillHere(self);
    remember(installation->account);
    const std::optional<QString> endpoint =
        installation->endpoint ? std::optional<QString>(installation->endpoint->hostname) : std::nullopt;
    if (endpoint == m_hostname)
        co_return CheckInEnd{};
    setHostname(std::nullopt);
    m_defaults.remove(remoteSetting::hostname);
    if (!m_on)
        co_return CheckInEnd{};
    co_await stopQuietly(host);
    stillHere(self);
    co_return CheckInEnd{true, m_offs};
}

QCoro::Task<> RemoteAccess::checkIn(CancellationToken loop)
{
    QPointer<RemoteAccess> self(this);
    CheckInEnd end;
    std::optional<QString> failure;
    try {
        end = co_await checkInTurn(std::move(loop));
    } catch (const Cancelled &) {
        end = CheckInEnd{};
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (failure)
        Logger::remote().log(u"error", u"remote access check-in: "_s + *failure);
    if (!end.again || !self)
        co_return;
    // A new endpoint, set up without the user: never through a browser, and not at all once
    // remote access was turned off meanwhile.
    const ControlPlane::Provider provider =
        (m_account ? ControlPlane::providerNamed(m_account->provider) : std::nullopt)
            .value_or(ControlPlane::Provider::google);
    Step step = [this, provider, offs = end.offs] { return enable(provider, false, offs, nullptr); };
    std::function<bool()> stillOn = [this] { return m_on; };
    co_await perform(std::move(step), std::move(stillOn));
    if (!self)
        co_return;
    startFollowing();
    startCheckIns();
}

QCoro::Task<> RemoteAccess::loadProviders()
{
    QPointer<RemoteAccess> self(this);
    const ControlPlane plane = m_plane;
    std::optional<ControlPlane::SignInOptions> options;
    try {
        options = co_await plane.signInOptions();
    } catch (const std::exception &) {
        options.reset(); // the page keeps offering what it offered
    }
    if (!options || !self)
        co_return;
    const QList<ControlPlane::Provider> known = remotesignin::knownProviders(options->providers);
    if (!known.isEmpty())
        setProviders(known);
    setWorkspaces(options->workspaces);
}

} // namespace talvo
