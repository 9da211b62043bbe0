#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace talvo::crypto {

// Standard base64 (RFC 4648 section 4) with its "=" padding.
QByteArray encodeBase64(QByteArrayView bytes);
// Base64url (RFC 4648 section 5) without padding.
QByteArray encodeBase64Url(QByteArrayView bytes);

// Strict decoders: only the alphabet's characters, no white space, the exact padding
// ("=" to a multiple of four for base64, none at all for base64url) and zero unused bits,
// so that one byte string has exactly one accepted text. Anything else gives nothing.
std::optional<QByteArray> decodeBase64(QByteArrayView text);
std::optional<QByteArray> decodeBase64(QStringView text);
std::optional<QByteArray> decodeBase64Url(QByteArrayView text);
std::optional<QByteArray> decodeBase64Url(QStringView text);

} // namespace talvo::crypto
