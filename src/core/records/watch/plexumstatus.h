#pragma once

// The runner's one connection to a Plexum server, its pending sign-in, and the rules
// that turn them into what the connectors page shows and may open.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

class QJsonValue;

namespace talvo {

struct PlexumSignIn
{
    QUrl url; // the sign-in page to open
    std::optional<QDateTime> expiresAt;
    std::optional<QUrl> server; // Plexum's sign-in server, on which the page must lie

    // Whether the page may be opened: https, no user name or password, and on the sign-in
    // server's host and port. A sign-in without a server is never safe.
    bool hasSafeURL() const;

    bool operator==(const PlexumSignIn &) const = default;
};

struct PlexumStatus
{
    // A preset server of the runner (with its id in `preset`) or a custom address.
    struct Server
    {
        std::optional<QString> preset; // JSON key "id"
        QString name;
        QUrl url;

        // A server for a typed address that `isHTTPSURL` accepts, named by its host.
        static std::optional<Server> custom(const QString &text);

        bool operator==(const Server &) const = default;
    };

    struct Connected
    {
        Server server;
        bool operator==(const Connected &) const = default;
    };
    struct SigningIn
    {
        Server server;
        bool operator==(const SigningIn &) const = default;
    };
    struct Available
    {
        bool operator==(const Available &) const = default;
    };
    using State = std::variant<Connected, SigningIn, Available>;

    bool connected = false;
    std::optional<QUrl> url; // the MCP address connected to or signing in to
    std::optional<QString> preset;
    QList<Server> presets;
    std::optional<QDateTime> connectedAt;
    std::optional<PlexumSignIn> signIn;
    std::optional<QString> error;

    // The server the status speaks of: the preset in use, else a custom server for `url`.
    std::optional<Server> server() const;
    State state() const;
    // The one line under the Plexum connector.
    QString detail() const;

    bool operator==(const PlexumStatus &) const = default;
};

// Whether a typed server address is a plain https address with a host: no user name,
// password, query or fragment. Spaces and tabs around it are ignored.
bool isHTTPSURL(const QString &text);

void decodeJson(const QJsonValue &json, PlexumSignIn &value);
void decodeJson(const JsonView &json, PlexumSignIn &value);
QJsonValue encodeJson(const PlexumSignIn &value);
void decodeJson(const QJsonValue &json, PlexumStatus::Server &value);
void decodeJson(const JsonView &json, PlexumStatus::Server &value);
QJsonValue encodeJson(const PlexumStatus::Server &value);
void decodeJson(const QJsonValue &json, PlexumStatus &value);
void decodeJson(const JsonView &json, PlexumStatus &value);

} // namespace talvo
