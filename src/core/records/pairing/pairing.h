#pragma once

#include "core/records/api/approval.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// A one-time invitation for a phone, as the runner on this computer makes it.
struct GatewayInvitation
{
    QString url;
    QString name;
    QString hostname;
    QString link; // one JSON value, as text
    QString secret;
    QString code; // the fallback code
    QDateTime expiresAt;

    bool operator==(const GatewayInvitation &) const = default;

    // The text of the QR code: {"url": …, "link": <link>, "secret": …}, with url and secret
    // written as JSON strings and link as the one JSON value it holds. Nothing when link is
    // not exactly one JSON value: the invitation is refused rather than let a runner's text
    // add fields to the object.
    std::optional<QByteArray> qrPayload() const;
};

// A phone paired with the runner on this computer.
struct PairedGatewayDevice
{
    QString id;
    QString name;
    QDateTime created;
    QDateTime expiresAt;

    bool operator==(const PairedGatewayDevice &) const = default;
};

// The body of POST v1/pairing/invite; hostname and url only with a route.
struct PairingInvite
{
    QString name;
    std::optional<QString> hostname;
    std::optional<QString> url;
    Approval approval;

    bool operator==(const PairingInvite &) const = default;
};

void decodeJson(const QJsonValue &json, GatewayInvitation &value);
void decodeJson(const JsonView &json, GatewayInvitation &value);
QJsonValue encodeJson(const GatewayInvitation &value);
void decodeJson(const QJsonValue &json, PairedGatewayDevice &value);
void decodeJson(const JsonView &json, PairedGatewayDevice &value);
QJsonValue encodeJson(const PairedGatewayDevice &value);
void decodeJson(const QJsonValue &json, PairingInvite &value);
void decodeJson(const JsonView &json, PairingInvite &value);
QJsonValue encodeJson(const PairingInvite &value);

} // namespace talvo
