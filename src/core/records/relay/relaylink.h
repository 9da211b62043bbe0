#pragma once

#include "core/records/coding/jsonview.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonValue;

namespace talvo {

// What the phone's end of the relay needs to reach one paired computer: the workspace
// server, the relay on it, the bearer token that admits the phone, and the computer's X25519
// public key that authenticates it in the handshake. All four keys are required.
struct RelayLink
{
    QUrl sphere;
    QString id;
    QString token;
    QString key; // 32 bytes in base64url without padding

    bool operator==(const RelayLink &) const = default;

    // The key's 32 bytes; nothing for any other text than the strict base64url of 32 bytes.
    std::optional<QByteArray> keyData() const;
    // The sphere with "v0.1/relay/<id>" appended (the id as one encoded segment) and the
    // scheme "ws" for http on a loopback host only, "wss" otherwise: the bearer token never
    // crosses a network in clear.
    QUrl socketURL() const;

    // "talvo-relay://mac": the base of a runner client whose requests travel through a relay.
    static const QUrl &relayedBase();
};

void decodeJson(const QJsonValue &json, RelayLink &value);
void decodeJson(const JsonView &json, RelayLink &value);
QJsonValue encodeJson(const RelayLink &value);

// Whether a host name has the form of a route a phone can be given to this computer: the
// remote-access form "talvo-<16 or more>.<label>.<label>…" or a Tailscale MagicDNS name with
// an optional port. At most 253 characters; case-sensitive; the whole text must match.
bool isGatewayHost(const QString &host);

} // namespace talvo
