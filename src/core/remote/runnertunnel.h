#pragma once

#include "core/runner/runner.h"

#include <QCoro/QCoroFwd>

#include <functional>
#include <optional>

namespace talvo {

// The remote-access tunnel as the runner on this computer reports it.
struct TunnelState
{
    enum class Kind { off, starting, connected, failed };

    Kind kind = Kind::off;
    QString failure; // what to show, for `failed` only

    static TunnelState failed(QString failure) { return {Kind::failed, std::move(failure)}; }
    bool operator==(const TunnelState &) const = default;
};

// What remote access needs of the runner's tunnel. Main thread only.
class TunnelHost
{
public:
    virtual ~TunnelHost() = default;

    // Receives each state that an operation brings.
    std::function<void(const TunnelState &)> onState = [](const TunnelState &) {};

    // Whether the tunnel can run at all; throws Error with a sentence when not. Sends nothing.
    virtual QCoro::Task<void> ensureAvailable() = 0;
    // What keeps the tunnel from ever running in this build, as a sentence, known without
    // asking anyone (shown before the user tries); none when nothing does.
    virtual std::optional<QString> missing() const { return std::nullopt; }
    // Hands the runner the tunnel token: then `starting`. Failures pass on; no state then.
    virtual QCoro::Task<void> start(QString token) = 0;
    // Then `off`. Failures pass on; no state then.
    virtual QCoro::Task<void> stop() = 0;
    // Reads the tunnel's state from the runner's status; never fails, silent when it can't.
    virtual QCoro::Task<void> refresh() = 0;
};

// The tunnel run by the runner on this computer (never one set elsewhere, never through the
// phone relay), which runs cloudflared itself.
class TalvidTunnel final : public TunnelHost
{
public:
    // Where things are; the defaults are the application's.
    struct Places
    {
        std::function<bool()> runnerOnThisComputer; // the setting "runnerOnThisMac"
        QString runnerFolder; // holds the "api-token" file
        std::function<QCoro::Task<std::optional<QString>>()> keyringToken;
        QUrl base; // the local runner's address
        QString programFolder; // the talvo executable's folder
        QStringList searchPath; // empty: the PATH of the environment
    };

    static Places applicationPlaces();

    explicit TalvidTunnel(Places places = applicationPlaces());

    QCoro::Task<void> ensureAvailable() override;
    std::optional<QString> missing() const override;
    QCoro::Task<void> start(QString token) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> refresh() override;

    // The state of a status answer's "tunnel" object.
    static TunnelState stateOf(const QJsonObject &tunnel);
    // cloudflared beside `programFolder`, else on `searchPath` (PATH when empty).
    static std::optional<QString> findCloudflared(const QString &programFolder, const QStringList &searchPath);

private:
    // The runner on this computer with its token; throws Error with a sentence without one.
    QCoro::Task<Runner> localRunner() const;

    Places m_places;
};

} // namespace talvo
