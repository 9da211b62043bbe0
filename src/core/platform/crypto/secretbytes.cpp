/*
 * Owns a byte buffer that is overwritten before it is freed. Copies are deep; moves hand the
 * buffer over and leave the source empty. An empty value has a null pointer and size zero, and the
 * two change together.
 */
#include "core/platform/crypto/secretbytes.h"

#include <openssl/crypto.h>

#include <cstring>

namespace talvo::crypto {

// The bytes start as zeros; a negative size gives an empty value.
SecretBytes::SecretBytes(qsizetype size)
    : m_bytes(size > 0 ? std::make_unique<unsigned char[]>(size_t(size)) : nullptr)
    , m_size(size > 0 ? size : 0)
{
}

SecretBytes::SecretBytes(QByteArrayView bytes)
    : SecretBytes(bytes.size())
{
    if (m_size)
        std::memcpy(m_bytes.get(), bytes.data(), size_t(m_size));
}

SecretBytes::SecretBytes(const SecretBytes &other)
    : SecretBytes(other.view())
{
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_bytes(std::move(other.m_bytes))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    // The copy is made before the old value is wiped, so a failed allocation changes nothing.
    if (this != &other)
        *this = SecretBytes(other);
    return *this;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without this test a self-move would wipe its own value.
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

void SecretBytes::wipe() noexcept
{
    // A plain memset just before the free could be optimised away.
    if (m_bytes)
        OPENSSL_cleanse(m_bytes.get(), size_t(m_size));
    m_bytes.reset();
    m_size = 0;
}

bool operator==(const SecretBytes &a, const SecretBytes &b) noexcept
{
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return a.m_size == b.m_size && (a.m_size == 0 || CRYPTO_memcmp(a.data(), b.data(), size_t(a.m_size)) == 0);
}

} // namespace talvo::crypto
