/*
 * Wraps OpenSSL's raw X25519 calls in a key object. generate() and fromRaw() each take a new EVP
 * key in an owning pointer, check it, and share it with the X25519PrivateKey; raw(), publicKey()
 * and agree() then read from that key without changing it. Private bytes and agreed secrets leave
 * in a SecretBytes, public bytes in a plain QByteArray.
 */
#include "core/platform/crypto/x25519.h"

#include "core/platform/crypto/cryptofailure.h"

#include <openssl/evp.h>

namespace talvo::crypto {

using namespace detail;

X25519PrivateKey::X25519PrivateKey(std::shared_ptr<evp_pkey_st> key)
    : m_key(std::move(key))
{
}

X25519PrivateKey X25519PrivateKey::generate()
{
    PKeyPointer key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!key)
        fail("make an X25519 key");
    return X25519PrivateKey(share(std::move(key)));
}

X25519PrivateKey X25519PrivateKey::fromRaw(QByteArrayView raw)
{
    // The call below is told to read 32 bytes whatever the view holds, so a shorter view must be
    // refused first.
    if (raw.size() != 32)
        fail("read an X25519 key of the wrong length");
    PKeyPointer key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(raw), 32));
    if (!key)
        fail("read an X25519 key");
    return X25519PrivateKey(share(std::move(key)));
}

SecretBytes X25519PrivateKey::raw() const
{
    SecretBytes raw(32);
    size_t length = 32;
    // length goes in as the buffer's room and comes back as the bytes written, so it is checked
    // again after the call.
    if (EVP_PKEY_get_raw_private_key(m_key.get(), raw.data(), &length) != 1 || length != 32)
        fail("write an X25519 key");
    return raw;
}

QByteArray X25519PrivateKey::publicKey() const
{
    QByteArray point(32, Qt::Uninitialized);
    size_t length = 32;
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(point.data()), &length) != 1
        || length != 32)
        fail("write an X25519 public key");
    return point;
}

SecretBytes X25519PrivateKey::agree(QByteArrayView peerPublicKey) const
{
    if (peerPublicKey.size() != 32)
        fail("agree on a key with a peer key of the wrong length");
    PKeyPointer peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), 32));
    // A peer key that OpenSSL refused leaves the context null too, so the one check below covers
    // both.
    PKeyContextPointer context(peer ? EVP_PKEY_CTX_new(m_key.get(), nullptr) : nullptr);
    SecretBytes secret(32);
    size_t length = 32;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != 32)
        fail("agree on an X25519 key");
    return secret;
}

} // namespace talvo::crypto
