#pragma once

#include "core/platform/crypto/secretbytes.h"

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace talvo::crypto {

// A P-256 (prime256v1) private key for ECDSA with SHA-256.
class P256PrivateKey
{
public:
    static P256PrivateKey generate();
    // The key of a 32-byte big-endian scalar in [1, n-1]; throws Error otherwise.
    static P256PrivateKey fromScalar(QByteArrayView scalar);
    // The key of a DER PrivateKeyInfo (PKCS #8), or of the SEC 1 ECPrivateKey form that
    // earlier builds kept; the whole input must be the key. Throws Error when it holds no
    // P-256 key or the key fails OpenSSL's consistency check.
    static P256PrivateKey fromPkcs8(QByteArrayView der);

    SecretBytes scalar() const;
    SecretBytes pkcs8() const;
    // X9.63 uncompressed point: 0x04, then X and Y, 32 bytes each.
    QByteArray publicKey() const;
    // ECDSA-SHA256 of `message` (randomised: two signatures of one message differ).
    QByteArray signDer(QByteArrayView message) const;
    // The same signature as r ‖ s, each half 32 bytes, left-padded with zeros.
    QByteArray signRaw(QByteArrayView message) const;

private:
    explicit P256PrivateKey(std::shared_ptr<evp_pkey_st> key);
    std::shared_ptr<evp_pkey_st> m_key;
};

// Whether the DER or raw (r ‖ s, 64 bytes) signature of `message` verifies under the X9.63
// public key; malformed keys and signatures are simply not valid.
bool p256VerifiesDer(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
bool p256VerifiesRaw(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// Between the two forms of an ECDSA P-256 signature; nothing for a malformed input.
std::optional<QByteArray> ecdsaDerToRaw(QByteArrayView der);
std::optional<QByteArray> ecdsaRawToDer(QByteArrayView raw);

} // namespace talvo::crypto
