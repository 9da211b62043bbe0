/*
 * Encrypts and authenticates a whole message in one call, and reverses that. Both directions get
 * their context from start(), which checks the lengths, loads key and nonce and feeds in the
 * associated data before any message bytes. Set-up failures throw through fail(), while a message
 * that doesn't authenticate makes open() return nothing.
 */
#include "core/platform/crypto/chachapoly.h"

#include "core/platform/crypto/cryptofailure.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

namespace talvo::crypto::chachaPoly {

using namespace detail;

namespace {

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContextPointer = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// No nonce is remembered here, so the caller must supply a fresh one for each message sealed under
// the same key.
CipherContextPointer start(const SecretBytes &key, QByteArrayView nonce, QByteArrayView associated, int encrypting)
{
    if (key.size() != keySize || nonce.size() != nonceSize)
        fail("seal with a key or nonce of the wrong length");
    // EVP takes lengths as int; a larger size would be cut by the cast below.
    if (associated.size() > INT_MAX)
        fail("seal that much associated data");
    CipherContextPointer context(EVP_CIPHER_CTX_new());
    int unused = 0;
    // The null output pointer marks the bytes as associated data: authenticated, but not part of
    // the output.
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, key.data(), bytes(nonce), encrypting) != 1
        || (!associated.isEmpty()
            && EVP_CipherUpdate(context.get(), nullptr, &unused, bytes(associated), int(associated.size())) != 1))
        fail(encrypting ? "seal a message" : "open a message");
    return context;
}

} // namespace

QByteArray seal(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associated)
{
    // Leaves room for the tag, so that the sealed size also fits the int limit open() applies.
    if (plaintext.size() > INT_MAX - tagSize)
        fail("seal a message that long");
    const CipherContextPointer context = start(key, nonce, associated, 1);
    QByteArray sealed(plaintext.size() + tagSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    int written = 0;
    int finished = 0;
    // An empty plaintext skips the update and yields the tag alone. The tag can be fetched only
    // after the final step.
    if ((!plaintext.isEmpty()
         && EVP_CipherUpdate(context.get(), out, &written, bytes(plaintext), int(plaintext.size())) != 1)
        || EVP_CipherFinal_ex(context.get(), out + written, &finished) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, int(tagSize), out + plaintext.size()) != 1)
        fail("seal a message");
    return sealed;
}

std::optional<QByteArray> open(const SecretBytes &key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associated)
{
    // Keeps the ciphertext length below from going negative; exactly 16 bytes is an empty message.
    if (sealed.size() < tagSize || sealed.size() > INT_MAX)
        return std::nullopt;
    const CipherContextPointer context = start(key, nonce, associated, 0);
    const QByteArrayView ciphertext = sealed.first(sealed.size() - tagSize);
    // The tag goes in before anything is decrypted, so that the final step checks it.
    QByteArray tag = sealed.last(tagSize).toByteArray();
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, int(tagSize), tag.data()) != 1)
        fail("open a message");
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    int written = 0;
    int finished = 0;
    if ((!ciphertext.isEmpty()
         && EVP_CipherUpdate(context.get(), out, &written, bytes(ciphertext), int(ciphertext.size())) != 1)
        || EVP_CipherFinal_ex(context.get(), out + written, &finished) != 1) {
        // The update has already written unverified plaintext here, so it is wiped before the
        // buffer is released.
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        forgetErrors();
        return std::nullopt;
    }
    return plaintext;
}

} // namespace talvo::crypto::chachaPoly
