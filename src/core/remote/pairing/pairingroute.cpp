/*
 * Finds out how a phone could reach the gateway on this computer, as static functions that the
 * pairing page calls in turn. The port comes from the configuration's content, the membership from
 * the runner, and the tailnet's verdict from the JSON that the tailscale tool prints.
 * tailscaleState() finds and runs the tool, then hands its output to tailnet(), which only parses
 * and so can be used without the tool. Failures caught on the way become a plain "no" or
 * "nothing", so the page needs no error text for them.
 */
#include "core/remote/pairing/pairingroute.h"

#include "core/platform/limitedcommand.h"
#include "core/platform/paths.h"
#include "core/records/coding/json.h"
#include "core/records/pairing/servestatus.h"
#include "core/records/relay/relaylink.h"
#include "core/records/sphere/spheremembership.h"
#include "core/runner/runner.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace talvo {

namespace {

constexpr int defaultGatewayPort = 8810;

// The last non-empty piece of `text` split at ":"; empty when there is none.
QString lastPiece(const QString &text)
{
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

// Any path counts here, not just the root: a single handler that leads to the gateway is enough to
// make it public.
bool proxiesLocally(const ServeStatus::Web &web, int port)
{
    if (!web.handlers)
        return false;
    return std::any_of(web.handlers->cbegin(), web.handlers->cend(), [port](const ServeStatus::Handler &handler) {
        return PairingRoute::isLocalTarget(handler.proxy, port);
    });
}

QStringList serveStatusCommand(const QString &tailscale)
{
    return {tailscale, QStringLiteral("serve"), QStringLiteral("status"), QStringLiteral("--json")};
}

// Exactly this, so that nothing of the application's environment reaches the tool.
QMap<QString, QString> tailscaleEnvironment()
{
    return {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
            {QStringLiteral("TAILSCALE_BE_CLI"), QStringLiteral("1")}};
}

} // namespace

QString PairingRoute::talvidConfig()
{
    // Worked out on the first call and kept for the life of the process.
    static const QString path = appSupportFolder() + QStringLiteral("/talvid/config.json");
    return path;
}

QStringList PairingRoute::tailscaleLocations()
{
    return {QStringLiteral("/usr/bin/tailscale"), QStringLiteral("/usr/local/bin/tailscale")};
}

std::optional<int> PairingRoute::gatewayPort(const std::optional<QByteArray> &content)
{
    // Having no content differs from having content without a usable gateway: the first means the
    // default port, the second no port, which the page shows as a gateway that is off.
    if (!content)
        return defaultGatewayPort;
    QJsonValue json;
    try {
        json = parseJson(*content);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
    // toObject() gives an empty object for any other JSON value, so the lookup is harmless before
    // the isObject() test.
    const QJsonValue gateway = json.toObject().value(QLatin1StringView("gateway"));
    if (!json.isObject() || !gateway.isString())
        return std::nullopt;
    const QString piece = lastPiece(gateway.toString());
    // Decimal digits only: no sign, no blanks, no other script's digits.
    if (piece.isEmpty() || piece.size() > 5
        || !std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Five digits at most fit an int, so the conversion can't overflow. "99999" gets this far and
    // is turned away by the range test, as is "0".
    const int port = piece.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QCoro::Task<bool> PairingRoute::membershipJoined(std::optional<Runner> runner, CancellationToken cancel)
{
    if (!runner)
        co_return false;
    try {
        const std::optional<SphereMembership> membership = co_await runner->sphereMembership(std::move(cancel));
        co_return membership && membership->joined();
    } catch (const std::exception &) {
        // Cancelling ends here as false too, so a caller must look at its own token before it
        // believes the answer, as refreshRoute() does.
        co_return false;
    }
}

bool PairingRoute::isLocalTarget(const std::optional<QString> &address, int port)
{
    if (!address)
        return false;
    QString target = *address;
    const qsizetype scheme = target.indexOf(QLatin1StringView("://"));
    if (scheme >= 0) {
        // An address with a scheme must be plain http or tcp; one without a scheme is compared as
        // it stands.
        if (!target.startsWith(QLatin1StringView("http://")) && !target.startsWith(QLatin1StringView("tcp://")))
            return false;
        target = target.mid(scheme + 3);
    }
    const QString portText = QString::number(port);
    return target == QStringLiteral("127.0.0.1:") + portText || target == QStringLiteral("localhost:") + portText;
}

PairingRoute::Tailnet PairingRoute::tailnet(const QByteArray &serveStatus, int port)
{
    ServeStatus top;
    QList<ServeStatus> configurations;
    try {
        top = fromJson<ServeStatus>(serveStatus);
        // The top configuration goes in first and the foreground ones follow. If one of them can't
        // be decoded, the whole status counts as nothing, since a Funnel entry could be in the
        // unread part.
        configurations.append(top);
        // One level only: a foreground serve's own foreground is not followed.
        for (const QJsonObject &nested : top.foreground.value_or(QMap<QString, QJsonObject>()))
            configurations.append(fromJson<ServeStatus>(QJsonValue(nested)));
    } catch (const DecodeError &) {
        return Tailnet::nothing();
    }

    // Keys are gathered from all configurations before any is tested, because Funnel may be
    // allowed in one and the handler it exposes may be in another.
    QSet<QString> funnelKeys;
    for (const ServeStatus &configuration : configurations) {
        const auto allowed = configuration.allowFunnel.value_or(QMap<QString, bool>());
        for (auto entry = allowed.cbegin(); entry != allowed.cend(); ++entry)
            if (entry.value())
                funnelKeys.insert(entry.key());
    }
    // Funnel wins over any route: a gateway reachable from the internet is never offered.
    for (const ServeStatus &configuration : configurations) {
        for (const QString &key : funnelKeys) {
            if (configuration.web && configuration.web->contains(key)
                && proxiesLocally(configuration.web->value(key), port))
                return Tailnet::funnel();
            // Web entries are keyed by host and port, TCP entries by port alone, so a key ending
            // in ":443" is looked up as "443".
            const QString piece = lastPiece(key);
            if (configuration.tcp && configuration.tcp->contains(piece)
                && isLocalTarget(configuration.tcp->value(piece).tcpForward, port))
                return Tailnet::funnel();
        }
    }

    // Only the top configuration can supply a route; the foreground ones were read for the Funnel
    // test alone.
    QStringList candidates;
    if (top.web) {
        for (auto web = top.web->cbegin(); web != top.web->cend(); ++web) {
            const auto &handlers = web.value().handlers;
            // Without handlers this is a default iterator of the same type, which the test of
            // `handlers` below keeps from being used.
            const auto root = handlers ? handlers->constFind(QStringLiteral("/")) : decltype(handlers->cend())();
            if (handlers && root != handlers->cend() && isLocalTarget(root.value().proxy, port))
                candidates.append(web.key());
        }
    }
    if (top.tcp) {
        for (auto tcp = top.tcp->cbegin(); tcp != top.tcp->cend(); ++tcp) {
            // A forward counts only when tailscale ends TLS for it, as the invitation gives the
            // phone an https URL. The name in terminateTLS and the entry's key make the host:
            // "mac" and "8443" give "mac:8443".
            if (isLocalTarget(tcp.value().tcpForward, port) && tcp.value().terminateTLS)
                candidates.append(*tcp.value().terminateTLS + u':' + tcp.key());
        }
    }
    candidates.removeIf([](const QString &candidate) { return !isGatewayHost(candidate); });
    if (candidates.isEmpty())
        return Tailnet::nothing();
    // Sorting as text makes the pick the same for the same candidates, whether they came from web
    // or TCP entries. It isn't numeric: with equal names, port 10000 comes before 443.
    std::sort(candidates.begin(), candidates.end());
    return Tailnet::route(candidates.first());
}

QCoro::Task<PairingRoute::Tailnet> PairingRoute::tailscaleState(int port, QStringList locations,
                                                                CancellationToken cancel)
{
    // The first location that is an executable file wins; later ones aren't tried, even if this
    // one then fails.
    const auto found = std::find_if(locations.cbegin(), locations.cend(), [](const QString &location) {
        const QFileInfo info(location);
        return info.isFile() && info.isExecutable();
    });
    if (found == locations.cend())
        co_return Tailnet::nothing();
    Shell::Output output;
    try {
        output = co_await LimitedCommand::run(serveStatusCommand(*found), 1024 * 1024, 5, tailscaleEnvironment(),
                                              std::move(cancel));
    } catch (const Error &) {
        co_return Tailnet::nothing();
    }
    // The output of a run that failed or was killed may be incomplete, so it isn't parsed.
    if (output.status != 0 || output.terminatedBySignal)
        co_return Tailnet::nothing();
    co_return tailnet(output.out, port);
}

} // namespace talvo
