/*
 * Signs with an Ed25519 key held as a shared OpenSSL object, and verifies signatures from the raw
 * public key alone. Both factories pass their key through share(), so copies of a value use the
 * same key and the const methods only read it. Those methods throw on failure, whereas
 * ed25519Verifies() answers false.
 */
#include "core/platform/crypto/ed25519.h"

#include "core/platform/crypto/cryptofailure.h"

#include <openssl/evp.h>

namespace talvo::crypto {

using namespace detail;

Ed25519PrivateKey::Ed25519PrivateKey(std::shared_ptr<evp_pkey_st> key)
    : m_key(std::move(key))
{
}

Ed25519PrivateKey Ed25519PrivateKey::generate()
{
    PKeyPointer key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        fail("make an Ed25519 key");
    return Ed25519PrivateKey(share(std::move(key)));
}

// Only the seed is needed: OpenSSL derives the public half from it.
Ed25519PrivateKey Ed25519PrivateKey::fromRaw(QByteArrayView seed)
{
    if (seed.size() != 32)
        fail("read an Ed25519 key of the wrong length");
    PKeyPointer key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), 32));
    if (!key)
        fail("read an Ed25519 key");
    return Ed25519PrivateKey(share(std::move(key)));
}

SecretBytes Ed25519PrivateKey::raw() const
{
    SecretBytes seed(32);
    // Goes in as the room in the buffer and comes back as the bytes written.
    size_t length = 32;
    if (EVP_PKEY_get_raw_private_key(m_key.get(), seed.data(), &length) != 1 || length != 32)
        fail("write an Ed25519 key");
    return seed;
}

QByteArray Ed25519PrivateKey::publicKey() const
{
    QByteArray key(32, Qt::Uninitialized);
    size_t length = 32;
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(key.data()), &length) != 1
        || length != 32)
        fail("write an Ed25519 public key");
    return key;
}

QByteArray Ed25519PrivateKey::sign(QByteArrayView message) const
{
    DigestContextPointer context(EVP_MD_CTX_new());
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = 64;
    // No digest is named because Ed25519 does its own hashing. The message must go in whole
    // through the one-shot call, not in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes(message),
                          size_t(message.size()))
            != 1
        || length != 64)
        fail("sign with an Ed25519 key");
    return signature;
}

bool ed25519Verifies(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // Must come first: the calls below read 32 and 64 bytes whatever the views hold.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    PKeyPointer key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), 32));
    // A refused key leaves the context null, which ends the chain below with false.
    DigestContextPointer context(key ? EVP_MD_CTX_new() : nullptr);
    const bool verified = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), bytes(signature), 64, bytes(message), size_t(message.size())) == 1;
    forgetErrors();
    return verified;
}

} // namespace talvo::crypto
