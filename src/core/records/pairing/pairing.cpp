#include "core/records/pairing/pairing.h"

#include "core/records/coding/fields.h"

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

// Whether the bytes hold exactly one JSON value, scalars included, with nothing after it.
bool isOneJsonValue(const QByteArray &bytes)
{
    try {
        return !parseJson(bytes).isUndefined();
    } catch (const DecodeError &) {
        return false;
    }
}

} // namespace

TALVO_JSON_FROM_FIELDS(GatewayInvitation, invitationFields)
TALVO_JSON_FROM_FIELDS(PairedGatewayDevice, deviceFields)
TALVO_JSON_FROM_FIELDS(PairingInvite, inviteFields)

std::optional<QByteArray> GatewayInvitation::qrPayload() const
{
    // The link goes in as the runner wrote it: the phone may read its bytes, order and all.
    const QByteArray linked = link.toUtf8();
    if (!isOneJsonValue(linked))
        return std::nullopt;
    return QByteArray("{\"url\":") + serializeJson(QJsonValue(url)) + ",\"link\":" + linked
        + ",\"secret\":" + serializeJson(QJsonValue(secret)) + '}';
}

} // namespace talvo
