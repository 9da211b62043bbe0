#pragma once

#include "core/platform/crypto/secretbytes.h"

#include <QByteArray>

#include <optional>

namespace talvo::crypto {

// ChaCha20-Poly1305 (RFC 8439): a 32-byte key, a 12-byte nonce, a 16-byte tag.
namespace chachaPoly {

inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;

// The ciphertext of `plaintext` followed by the tag over it and `associated`. Throws Error
// for a key or nonce of the wrong length.
QByteArray seal(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associated);

// The plaintext of `sealed` (ciphertext followed by the tag), or nothing when it is shorter
// than a tag or does not authenticate under the key, nonce and `associated`: nothing of an
// unauthenticated plaintext is ever returned. Throws Error for a key or nonce of the wrong
// length.
std::optional<QByteArray> open(const SecretBytes &key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associated);

} // namespace chachaPoly

} // namespace talvo::crypto
