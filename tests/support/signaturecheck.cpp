/*
 * Decodes the key and signature, builds an OpenSSL public key from the raw point and verifies the
 * text against it. Malformed input and OpenSSL errors give false, just as a wrong signature does.
 */
#include "signaturecheck.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace talvo::test {

bool verifiesApproval(const QString &publicKeyBase64, const QByteArray &text, const QString &signatureBase64)
{
    QByteArray point = QByteArray::fromBase64(publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An uncompressed P-256 point is 65 bytes: one marker byte, then 32 each for X and Y. Base64
    // that fails to decode comes back empty and is turned away here too.
    if (point.size() != 65 || signature.isEmpty())
        return false;

    char group[] = "prime256v1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX *fromData = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY *key = nullptr;
    const bool made = fromData && EVP_PKEY_fromdata_init(fromData) == 1
        && EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM *>(params)) == 1;
    EVP_PKEY_CTX_free(fromData);
    if (!made)
        return false;

    EVP_MD_CTX *digest = EVP_MD_CTX_new();
    // EVP_DigestVerify returns 0 for a mismatch and may be negative for other errors, so only
    // exactly 1 counts as verified.
    const bool verified = digest && EVP_DigestVerifyInit(digest, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(digest, reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(text.constData()),
                            size_t(text.size()))
            == 1;
    EVP_MD_CTX_free(digest);
    EVP_PKEY_free(key);
    return verified;
}

} // namespace talvo::test
