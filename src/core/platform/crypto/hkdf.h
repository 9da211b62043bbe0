#pragma once

#include "core/platform/crypto/secretbytes.h"

namespace talvo::crypto {

// HKDF with SHA-256 (RFC 5869), extract then expand: `length` bytes from the input key
// material `secret`, the `salt` and the context `info`.
SecretBytes hkdfSha256(QByteArrayView secret, QByteArrayView salt, QByteArrayView info, qsizetype length);

} // namespace talvo::crypto
