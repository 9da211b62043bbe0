/*
 * Hashes data and draws random bytes through OpenSSL, throwing instead of returning a buffer that
 * a failed call left unfilled.
 */
#include "core/platform/crypto/digest.h"

#include "core/platform/crypto/cryptofailure.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace talvo::crypto {

QByteArray sha256(QByteArrayView data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    // The written length is checked too, because the digest buffer starts uninitialized.
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char *>(digest.data()), &length,
                   EVP_sha256(), nullptr)
            != 1
        || length != 32)
        detail::fail("compute a SHA-256 digest");
    return digest;
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray random(count, Qt::Uninitialized);
    // A count of zero gives an empty array without asking the generator.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(random.data()), int(count)) != 1)
        detail::fail("get random bytes");
    return random;
}

} // namespace talvo::crypto
