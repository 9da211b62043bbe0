#pragma once

#include "core/records/pairing/pairing.h"
#include "core/remote/pairing/pairingroute.h"
#include "core/remote/remoteaccessstate.h"
#include "core/runner/runner.h"

#include <QImage>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace talvo {

class MacDevice;
class Settings;

// What the pairing page needs of the runner feed.
struct PairingFeed
{
    std::function<std::optional<Runner>()> runner; // the followed runner, when there is one
    std::function<bool()> local; // whether it runs on this computer
    // The followed runner, or the error: `sentence` when there is none.
    std::function<Runner(QString sentence)> requireRunner;
    MacDevice *device = nullptr;
};

// The model of the pairing page: how a phone would reach this computer, the invitation on
// screen and the paired phones. Lives on the main thread; the view reads it on changed().
class PairingPage : public QObject
{
    Q_OBJECT
public:
    // Where the page looks; tests point these elsewhere.
    struct Places
    {
        QString talvidConfig = PairingRoute::talvidConfig();
        QStringList tailscale = PairingRoute::tailscaleLocations();
    };

    struct Tailnet
    {
        PairingRoute::Tailnet state;
        std::optional<int> port;
        bool operator==(const Tailnet &) const = default;
    };

    struct Notice
    {
        QString title;
        QString text;
        bool operator==(const Notice &) const = default;
    };

    // `remote` may be null (no remote access here); it must outlive the page.
    PairingPage(PairingFeed feed, RemoteAccessState *remote, Settings &defaults, Places places,
                QObject *parent = nullptr);
    PairingPage(PairingFeed feed, RemoteAccessState *remote, QObject *parent = nullptr);
    ~PairingPage() override;

    const std::optional<GatewayInvitation> &invitation() const { return m_invitation; }
    const std::optional<QString> &invited() const { return m_invited; }
    bool inSphere() const { return m_inSphere; }
    const std::optional<Tailnet> &tailnet() const { return m_tailnet; }
    const std::optional<PairingRoute> &chosen() const { return m_chosen; }
    const QList<PairedGatewayDevice> &devices() const { return m_devices; }
    const std::optional<QString> &problem() const { return m_problem; }
    // Why the paired devices could not be read the last time they were asked for; none once
    // a reading succeeds. An empty list then is no sign that nothing is paired.
    const std::optional<QString> &devicesProblem() const { return m_devicesProblem; }
    bool busy() const { return m_busy; }
    // Whether a revocation of this device is on its way.
    bool isRevoking(const QString &id) const { return m_revoking.contains(id); }
    // The "showEverything" setting.
    bool everything() const;
    // Whether this computer has remote access to offer at all.
    bool hasRemoteAccess() const { return m_remote != nullptr; }

    // The route the user picked under "Pair over"; kept even when it drops out of routes().
    void choose(PairingRoute route);

    // The remote-access host, when remote access is on and its host has a gateway's form.
    std::optional<QString> remoteHost() const;
    // The ways a phone can reach this computer now, remote access first.
    QList<PairingRoute> routes() const;
    // The chosen route while it is offered, else the first offered.
    std::optional<PairingRoute> route() const;
    std::optional<Notice> notice() const;
    // The line beside the invitation button: the Talvosphere, the one route, or nothing.
    QString routeText() const;
    static QString routeLine(const PairingRoute &route);

    // The runner on this computer, without relay or refusal text; the pairing calls go
    // nowhere else. Throws RunnerError when the followed runner is elsewhere or missing.
    Runner localRunner() const;

    // Checks the Talvosphere membership, then the gateway port and the tailnet. A run that a
    // later one overtook, or that `cancel` stopped, writes nothing more.
    QCoro::Task<> refreshRoute(CancellationToken cancel = {});
    // Makes an invitation signed by this computer; failures go to problem().
    QCoro::Task<> createInvitation();
    // Reads the paired phones; failures and cancelling leave the list as it is, a failure
    // with its sentence in devicesProblem().
    QCoro::Task<> loadDevices(CancellationToken cancel = {});
    // Revokes one phone; failures go to problem(). While one revocation of a device is on
    // its way, another of the same device does nothing: the second would fail for a phone
    // already gone.
    QCoro::Task<> revoke(PairedGatewayDevice device);

    // The feed follows another runner: the invitation, the paired phones and every sentence
    // were the other runner's, and what is under way for it writes nothing more.
    void forgetRunner();

    // Remote access turned on or off or changed its host: the routes may differ. The owner
    // connects remote access's signals here, as the page knows it only as its state.
    void remoteAccessChanged();

    // The QR code of `payload` (8-bit mode, level M, a 4-module quiet zone, 8 by 8 pixels a
    // module); a null image when no code holds it.
    static QImage qrImage(const QByteArray &payload);
    static constexpr int qrPixelsPerModule = 8;
    static constexpr int qrQuietModules = 4;

Q_SIGNALS:
    void changed();

private:
    template<class T>
    void set(T &field, T value);

    PairingFeed m_feed;
    RemoteAccessState *m_remote;
    Settings &m_defaults;
    Places m_places;

    std::optional<GatewayInvitation> m_invitation;
    std::optional<QString> m_invited;
    bool m_inSphere = false;
    std::optional<Tailnet> m_tailnet;
    std::optional<PairingRoute> m_chosen;
    QList<PairedGatewayDevice> m_devices;
    std::optional<QString> m_problem;
    std::optional<QString> m_devicesProblem;
    bool m_busy = false;
    QSet<QString> m_revoking;
    quint64 m_routeRun = 0;
    quint64 m_follows = 0; // raised by forgetRunner()
};

} // namespace talvo
