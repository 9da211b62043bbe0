#pragma once

#include "core/platform/crypto/secretbytes.h"

#include <QByteArray>

#include <memory>

struct evp_pkey_st;

namespace talvo::crypto {

// An Ed25519 signing key (RFC 8032) in raw form: a 32-byte seed, 32-byte public keys and
// 64-byte signatures.
class Ed25519PrivateKey
{
public:
    static Ed25519PrivateKey generate();
    // Throws Error for a seed that is not 32 bytes.
    static Ed25519PrivateKey fromRaw(QByteArrayView seed);

    SecretBytes raw() const;
    QByteArray publicKey() const;
    QByteArray sign(QByteArrayView message) const;

private:
    explicit Ed25519PrivateKey(std::shared_ptr<evp_pkey_st> key);
    std::shared_ptr<evp_pkey_st> m_key;
};

// Whether `signature` is a valid Ed25519 signature of `message` by the 32-byte public key;
// malformed keys and signatures are simply not valid.
bool ed25519Verifies(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace talvo::crypto
