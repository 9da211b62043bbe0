// Any text as the link of a pairing invitation: its QR text is refused, or is one JSON object
// of exactly the three members, whose link reads as the text did.
#include "core/records/coding/json.h"
#include "core/records/pairing/pairing.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    talvo::GatewayInvitation invitation;
    invitation.url = QStringLiteral("https://box.example:8443");
    invitation.secret = QStringLiteral("s3cret");
    invitation.link = size == 0 ? QString() : QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QByteArray> payload = invitation.qrPayload();
    if (!payload)
        return 0;
    const QJsonValue read = talvo::parseJson(*payload);
    const QJsonObject object = read.toObject();
    if (!read.isObject() || object.size() != 3 || object.value(QStringLiteral("url")) != QJsonValue(invitation.url)
        || object.value(QStringLiteral("secret")) != QJsonValue(invitation.secret)
        || object.value(QStringLiteral("link")) != talvo::parseJson(invitation.link.toUtf8()))
        std::abort();
    return 0;
}
