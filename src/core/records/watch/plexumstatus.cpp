/*
 * Works out what to show for the runner's Plexum connection and which addresses may be used for
 * it. The server is found first, from the preset id or the bare address; the state needs that
 * server, and the detail line is chosen from the state, the error and the presets. Nothing is
 * stored between calls, so each answer follows the fields as they are at that moment.
 */
#include "core/records/watch/plexumstatus.h"

#include "core/records/characters.h"
#include "core/records/coding/fields.h"
#include "core/records/weblinks.h"

namespace talvo {

namespace {

using Server = PlexumStatus::Server;

const auto signInFields = recordFields<PlexumSignIn>(field("url", &PlexumSignIn::url),
                                                     field("expiresAt", &PlexumSignIn::expiresAt),
                                                     field("server", &PlexumSignIn::server));

const auto serverFields =
    recordFields<Server>(field("id", &Server::preset), field("name", &Server::name), field("url", &Server::url));

const auto statusFields = recordFields<PlexumStatus>(
    field("connected", &PlexumStatus::connected).lenient().orDefault(false), field("url", &PlexumStatus::url).lenient(),
    field("preset", &PlexumStatus::preset).lenient(), field("presets", &PlexumStatus::presets).lenient().orDefault({}),
    field("connectedAt", &PlexumStatus::connectedAt).lenient(), field("signIn", &PlexumStatus::signIn).lenient(),
    field("error", &PlexumStatus::error).lenient());

bool isHttps(const QUrl &url) { return url.scheme().toLower() == QLatin1StringView("https"); }

} // namespace

bool isHTTPSURL(const QString &text)
{
    // Strict mode refuses malformed text instead of repairing it, so the address that is checked
    // is the one that was typed.
    const QUrl url(trimSpacesAndTabs(text), QUrl::StrictMode);
    return url.isValid() && isHttps(url) && !url.host().isEmpty() && !hasUserInfo(url) && !url.hasQuery()
        && !url.hasFragment();
}

std::optional<Server> Server::custom(const QString &text)
{
    if (!isHTTPSURL(text))
        return std::nullopt;
    const QString trimmed = trimSpacesAndTabs(text);
    const QUrl url(trimmed, QUrl::StrictMode);
    // The name is the host as the user typed it; QUrl keeps it only in lower case.
    const QString host = url.host(QUrl::FullyEncoded);
    QStringView typed = QStringView(trimmed).mid(trimmed.indexOf(QLatin1StringView("://")) + 3);
    typed = typed.left(typed.indexOf(u'/')).left(host.size());
    // An international host name differs from its encoded form, so the comparison fails and the
    // encoded host becomes the name.
    return Server{std::nullopt, typed.compare(host, Qt::CaseInsensitive) == 0 ? typed.toString() : host, url};
}

// The page and the server both come from the runner's one answer, so a runner that lies passes
// this check. It is kept as it is: the runner holds the login and the token anyway, and the check
// still stops a confused runner from sending the browser to a page off its own sign-in server.
bool PlexumSignIn::hasSafeURL() const
{
    if (!isHttps(url) || hasUserInfo(url) || url.host().isEmpty() || !server)
        return false;
    // Ports are compared as written. port() is -1 when the address has none, so an explicit 443
    // does not match an address without a port.
    return isHttps(*server) && !server->host().isEmpty() && server->host().toLower() == url.host().toLower()
        && server->port() == url.port();
}

std::optional<Server> PlexumStatus::server() const
{
    // Without an address there is no server, even if a preset is named, and state() then gives
    // Available.
    if (!url)
        return std::nullopt;
    if (preset) {
        for (const Server &candidate : presets) {
            if (candidate.preset == preset)
                return candidate;
        }
    }
    // Also reached when the preset id is not among `presets`; the server is then named by its
    // host.
    const QString host = url->host(QUrl::FullyEncoded);
    return Server{std::nullopt, host.isEmpty() ? QStringLiteral("Plexum") : host, *url};
}

PlexumStatus::State PlexumStatus::state() const
{
    const std::optional<Server> shown = server();
    // An existing connection goes before a pending sign-in, so a status with both counts as
    // connected.
    if (connected && shown)
        return Connected{*shown};
    if (signIn && shown)
        return SigningIn{*shown};
    return Available{};
}

QString PlexumStatus::detail() const
{
    const State current = state();
    // The order decides what the user reads: a running sign-in hides an error, and an error hides
    // the text for a working connection.
    if (const auto *signingIn = std::get_if<SigningIn>(&current))
        return QStringLiteral("Signing in to %1 in your browser\u2026").arg(signingIn->server.name);
    if (error)
        return *error;
    if (const auto *connectedTo = std::get_if<Connected>(&current))
        return QStringLiteral("Signed in to %1. Every agent on every account uses it.").arg(connectedTo->server.name);
    if (!presets.isEmpty())
        return presets.first().name
            + QStringLiteral(": every agent on every account uses it. You sign in once, on Plexum's own page.");
    return QStringLiteral("Every agent on every account uses it. You sign in once, on Plexum's own page.");
}

TALVO_JSON_FROM_FIELDS(PlexumSignIn, signInFields)
TALVO_JSON_FROM_FIELDS(Server, serverFields)
void decodeJson(const QJsonValue &json, PlexumStatus &value) { statusFields.decode(json, value); }
void decodeJson(const JsonView &json, PlexumStatus &value) { statusFields.decode(json, value); }

} // namespace talvo
