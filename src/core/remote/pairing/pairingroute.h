#pragma once

#include "core/platform/cancellation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvo {

struct Runner;

// How an invitation tells a phone to reach this computer's gateway.
struct PairingRoute
{
    enum class Kind { remote, tailscale };
    Kind kind = Kind::remote;
    QString host; // the remote-access host name, or the Tailscale host and port

    bool operator==(const PairingRoute &) const = default;

    static PairingRoute remote(QString host) { return {Kind::remote, std::move(host)}; }
    static PairingRoute tailscale(QString host) { return {Kind::tailscale, std::move(host)}; }

    // What the tailnet offers for the gateway port.
    struct Tailnet
    {
        enum class Kind {
            route, // served on the tailnet at `host`
            funnel, // published to the internet through Funnel: never paired over
            nothing, // no usable route
        };
        Kind kind = Kind::nothing;
        QString host;

        bool operator==(const Tailnet &) const = default;

        static Tailnet route(QString host) { return {Kind::route, std::move(host)}; }
        static Tailnet funnel() { return {Kind::funnel, {}}; }
        static Tailnet nothing() { return {}; }
    };

    // talvid's configuration file, which names the gateway.
    static QString talvidConfig();
    // Where `tailscale` is looked for, in order.
    static QStringList tailscaleLocations();

    // The gateway port from the configuration's content: 8810 without content; nothing when
    // "gateway" is missing, no text, or does not end in a port from 1 to 65535.
    static std::optional<int> gatewayPort(const std::optional<QByteArray> &content);
    // Whether the runner has joined a Talvosphere; every failure, and cancelling, is a no.
    static QCoro::Task<bool> membershipJoined(std::optional<Runner> runner, CancellationToken cancel = {});
    // The tailnet's verdict for the port, from the first executable `tailscale` among
    // `locations`; a missing, failing, slow or talkative tool is `nothing`.
    static QCoro::Task<Tailnet> tailscaleState(int port, QStringList locations = tailscaleLocations(),
                                               CancellationToken cancel = {});
    // The same verdict from what `tailscale serve status --json` printed.
    static Tailnet tailnet(const QByteArray &serveStatus, int port);
    // Whether an address ("http://127.0.0.1:8810", "tcp://localhost:8810", "127.0.0.1:8810")
    // is the gateway port on this computer.
    static bool isLocalTarget(const std::optional<QString> &address, int port);
};

} // namespace talvo
