#include "core/records/pairing/pairing.h"

#include "core/records/coding/fields.h"

#include <QJsonDocument>

namespace talvo {

namespace {

const auto invitationFields = recordFields<GatewayInvitation>(
    field("url", &GatewayInvitation::url), field("name", &GatewayInvitation::name),
    field("hostname", &GatewayInvitation::hostname), field("link", &GatewayInvitation::link),
    field("secret", &GatewayInvitation::secret), field("code", &GatewayInvitation::code),
    field("expiresAt", &GatewayInvitation::expiresAt));

const auto deviceFields = recordFields<PairedGatewayDevice>(
    field("id", &PairedGatewayDevice::id), field("name", &PairedGatewayDevice::name),
    field("created", &PairedGatewayDevice::created), field("expiresAt", &PairedGatewayDevice::expiresAt));

const auto inviteFields =
    recordFields<PairingInvite>(field("name", &PairingInvite::name), field("hostname", &PairingInvite::hostname),
                                field("url", &PairingInvite::url), field("approval", &PairingInvite::approval));

// Exactly one JSON value, scalars included, with nothing after it.
std::optional<QJsonValue> oneJsonValue(const QString &text)
{
    try {
        const QJsonValue value = parseJson(text.toUtf8());
        if (value.isUndefined())
            return std::nullopt;
        return value;
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

} // namespace

TALVO_JSON_FROM_FIELDS(GatewayInvitation, invitationFields)
TALVO_JSON_FROM_FIELDS(PairedGatewayDevice, deviceFields)
TALVO_JSON_FROM_FIELDS(PairingInvite, inviteFields)

std::optional<QByteArray> GatewayInvitation::qrPayload() const
{
    const std::optional<QJsonValue> linked = oneJsonValue(link);
    if (!linked)
        return std::nullopt;
    // Built by hand to keep the key order the phone has always read.
    return QByteArray("{\"url\":") + serializeJson(QJsonValue(url)) + ",\"link\":" + serializeJson(*linked)
        + ",\"secret\":" + serializeJson(QJsonValue(secret)) + '}';
}

} // namespace talvo
