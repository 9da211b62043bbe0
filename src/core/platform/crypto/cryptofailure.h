#pragma once

// Shared by the crypto layer's sources only: OpenSSL's types stay out of other headers.

#include <QByteArrayView>

#include <memory>

#include <openssl/types.h>

namespace talvo::crypto::detail {

// Clears OpenSSL's error queue (so no stale error reaches the next caller) and throws the
// Error "The encryption library couldn't <what>."
[[noreturn]] void fail(const char *what);

// Clears the error queue after a failure that the caller turns into a result of its own.
void forgetErrors();

inline const unsigned char *bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char *>(view.data()); }

struct PKeyFree
{
    void operator()(EVP_PKEY *key) const;
};
using PKeyPointer = std::unique_ptr<EVP_PKEY, PKeyFree>;

struct PKeyContextFree
{
    void operator()(EVP_PKEY_CTX *context) const;
};
using PKeyContextPointer = std::unique_ptr<EVP_PKEY_CTX, PKeyContextFree>;

struct DigestContextFree
{
    void operator()(EVP_MD_CTX *context) const;
};
using DigestContextPointer = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// An immutable key shared between copies of the value that holds it.
std::shared_ptr<EVP_PKEY> share(PKeyPointer key);

} // namespace talvo::crypto::detail
