/*
 * Signs a byte string with an RSA private key through OpenSSL's EVP calls. The PEM text is parsed
 * into a key, the key sets up a SHA-256 signing context, and the context is then asked twice:
 * first for the room a signature needs, then for the signature. Each OpenSSL object sits in a
 * unique_ptr, so a throw at a later step still releases it.
 */
#include "core/platform/rs256.h"

#include "core/platform/error.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace talvo {

namespace {

struct Free
{
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

QByteArray signRs256(const QByteArray &privateKeyPem, const QByteArray &input)
{
    // The BIO reads the caller's bytes in place, so privateKeyPem has to outlive it.
    const std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    const std::unique_ptr<EVP_PKEY, Free> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                                  : nullptr);
    // A PEM key of another kind, such as an EC key, parses well and is turned away here.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        throw Error(QStringLiteral("The GitHub App's private key isn't an RSA key in PEM form."));

    const std::unique_ptr<EVP_MD_CTX, Free> context(EVP_MD_CTX_new());
    std::size_t length = 0;
    // RSA keys sign with PKCS#1 v1.5 padding unless told otherwise.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(input.constData()),
                          std::size_t(input.size()))
            != 1)
        throw Error(QStringLiteral("Couldn't sign with the GitHub App's private key."));
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(input.constData()), std::size_t(input.size()))
        != 1)
        throw Error(QStringLiteral("Couldn't sign with the GitHub App's private key."));
    // The first length is an upper bound; the second call sets it to the bytes written.
    signature.resize(qsizetype(length));
    return signature;
}

} // namespace talvo
