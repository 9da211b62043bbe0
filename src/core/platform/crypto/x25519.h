#pragma once

#include "core/platform/crypto/secretbytes.h"

#include <QByteArray>

#include <memory>

struct evp_pkey_st;

namespace talvo::crypto {

// An X25519 private key (RFC 7748) for key agreement; keys are 32 raw bytes.
class X25519PrivateKey
{
public:
    // A fresh key from the secure random source.
    static X25519PrivateKey generate();
    // The key of 32 raw bytes; throws Error for any other length.
    static X25519PrivateKey fromRaw(QByteArrayView raw);

    SecretBytes raw() const;
    QByteArray publicKey() const;
    // The shared secret with the peer's 32-byte public key. Throws Error when the peer's
    // bytes are no public key or the agreement fails; a caller that must refuse an all-zero
    // secret checks for it itself.
    SecretBytes agree(QByteArrayView peerPublicKey) const;

private:
    explicit X25519PrivateKey(std::shared_ptr<evp_pkey_st> key);
    std::shared_ptr<evp_pkey_st> m_key;
};

} // namespace talvo::crypto
