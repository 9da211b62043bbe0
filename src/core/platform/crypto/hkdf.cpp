/*
 * Derives key bytes through OpenSSL's KDF interface: fetch the algorithm, make a context, describe
 * the inputs as parameters and derive straight into a SecretBytes. The caller gets the full length
 * asked for or an Error.
 */
#include "core/platform/crypto/hkdf.h"

#include "core/platform/crypto/cryptofailure.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace talvo::crypto {

using namespace detail;

namespace {

struct KdfFree
{
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX *context) const { EVP_KDF_CTX_free(context); }
};

} // namespace

SecretBytes hkdfSha256(QByteArrayView secret, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    std::unique_ptr<EVP_KDF_CTX, KdfFree> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    // SecretBytes would turn a length of zero or less into an empty key, so it is refused here.
    if (!context || length <= 0)
        fail("derive a key");

    char digest[] = "SHA256";
    // OpenSSL takes non-const pointers but only reads through them.
    auto *secretBytes = const_cast<char *>(secret.data());
    auto *saltBytes = const_cast<char *>(salt.data());
    auto *infoBytes = const_cast<char *>(info.data());
    // The entries only point at the inputs, which must stay alive until the derivation. No mode is
    // set, so OpenSSL does both extract and expand.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secretBytes, size_t(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes, size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes, size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    SecretBytes key(length);
    // HKDF with SHA-256 yields at most 255 * 32 = 8160 bytes; a longer request fails here.
    if (EVP_KDF_derive(context.get(), key.data(), size_t(length), params) != 1)
        fail("derive a key");
    return key;
}

} // namespace talvo::crypto
