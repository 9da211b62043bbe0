/*
 * Gives the crypto code one way to end a failed OpenSSL call, and deleters that free OpenSSL's
 * objects.
 */
#include "core/platform/crypto/cryptofailure.h"

#include "core/platform/error.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace talvo::crypto::detail {

void fail(const char *what)
{
    ERR_clear_error();
    throw Error(QStringLiteral("The encryption library couldn't %1.").arg(QLatin1StringView(what)));
}

void forgetErrors() { ERR_clear_error(); }

void PKeyFree::operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }

void PKeyContextFree::operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }

void DigestContextFree::operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }

// The shared pointer takes over the only ownership, with the same deleter, so the last copy frees
// the key.
std::shared_ptr<EVP_PKEY> share(PKeyPointer key) { return std::shared_ptr<EVP_PKEY>(key.release(), PKeyFree()); }

} // namespace talvo::crypto::detail
