/*
 * Makes, imports, exports and uses P-256 keys through OpenSSL, and converts signatures between DER
 * and a fixed 64-byte form. The three factories end in a shared key that the const methods only
 * read. Signing starts in signDer(), whose result signRaw() converts; verifying runs the other
 * way, p256VerifiesRaw() converting to DER first. Key methods throw on failure, while the
 * verifiers and converters answer false or nothing and leave OpenSSL's error queue clear.
 */
#include "core/platform/crypto/p256.h"

#include "core/platform/crypto/cryptofailure.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <cstring>

namespace talvo::crypto {

using namespace detail;

namespace {

// A writable array because the parameter constructors take a plain char pointer; isP256() compares
// against the same name.
char groupName[] = "prime256v1";

// One deleter for the OpenSSL types owned here, the overload being picked by pointer type. Numbers
// are wiped as they are freed, since some hold the private scalar.
struct Free
{
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
    void operator()(EC_GROUP *group) const { EC_GROUP_free(group); }
    void operator()(EC_POINT *point) const { EC_POINT_free(point); }
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
    void operator()(OSSL_PARAM_BLD *builder) const { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
    void operator()(PKCS8_PRIV_KEY_INFO *info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
template<typename T>
using Owned = std::unique_ptr<T, Free>;

// The key type is tested first, since other kinds of key have no group name. An EC key on another
// curve, such as secp384r1, fails the comparison.
bool isP256(EVP_PKEY *key)
{
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC
        && EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) == 1
        && length < sizeof group && std::strcmp(group, groupName) == 0;
}

// The private key is checked against its public half, so that a damaged key is refused
// on import instead of signing what nobody can verify.
bool isConsistent(EVP_PKEY *key)
{
    PKeyContextPointer context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return context && EVP_PKEY_check(context.get()) == 1;
}

// The selection says which parts the parameters supply: the public key alone or the pair. A null
// result leaves errors queued, so callers must end in fail() or forgetErrors().
PKeyPointer fromParams(const OSSL_PARAM *params, int selection)
{
    PKeyContextPointer context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY *key = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, selection, const_cast<OSSL_PARAM *>(params)) != 1)
        return nullptr;
    return PKeyPointer(key);
}

PKeyPointer publicKeyFrom(QByteArrayView point)
{
    // Only the uncompressed form is taken, 1 + 32 + 32 bytes; a 33-byte compressed point is
    // refused. The size test also guards the read of the first byte.
    if (point.size() != 65 || point[0] != 0x04)
        return nullptr;
    // The parameters point into this copy, so it must live until fromParams() returns.
    QByteArray copy = point.toByteArray();
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, copy.data(), size_t(copy.size())),
        OSSL_PARAM_construct_end(),
    };
    return fromParams(params, EVP_PKEY_PUBLIC_KEY);
}

// A BIGNUM drops leading zeros, so a 31-byte value gets one zero byte in front. Longer values,
// which DER can carry, are refused.
bool writePadded(const BIGNUM *number, unsigned char *out)
{
    return BN_num_bytes(number) <= 32 && BN_bn2binpad(number, out, 32) == 32;
}

} // namespace

P256PrivateKey::P256PrivateKey(std::shared_ptr<evp_pkey_st> key)
    : m_key(std::move(key))
{
}

P256PrivateKey P256PrivateKey::generate()
{
    PKeyPointer key(EVP_EC_gen(groupName));
    if (!key)
        fail("make a P-256 key");
    return P256PrivateKey(share(std::move(key)));
}

// Computes the public point from the scalar, then builds the key from both halves.
P256PrivateKey P256PrivateKey::fromScalar(QByteArrayView scalar)
{
    if (scalar.size() != 32)
        fail("read a P-256 key of the wrong length");
    Owned<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    Owned<BN_CTX> numbers(BN_CTX_new());
    Owned<BIGNUM> secret(BN_bin2bn(bytes(scalar), 32, nullptr));
    if (!group || !numbers || !secret)
        fail("read a P-256 key");
    // Tested before the multiplication: zero or the order itself would give the point at infinity,
    // which has no 65-byte encoding.
    if (BN_is_zero(secret.get()) || BN_cmp(secret.get(), EC_GROUP_get0_order(group.get())) >= 0)
        fail("read a P-256 key outside the curve's range");

    Owned<EC_POINT> point(EC_POINT_new(group.get()));
    unsigned char encoded[65];
    // The scalar in this position multiplies the curve's generator; the two null arguments leave
    // out a second term.
    if (!point || EC_POINT_mul(group.get(), point.get(), secret.get(), nullptr, nullptr, numbers.get()) != 1
        || EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded, sizeof encoded,
                              numbers.get())
            != sizeof encoded)
        fail("compute a P-256 public key");

    // The builder may only refer to the pushed values, so the secret and the encoded point must
    // outlive OSSL_PARAM_BLD_to_param().
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get()) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded) != 1)
        fail("read a P-256 key");
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    PKeyPointer key(params ? fromParams(params.get(), EVP_PKEY_KEYPAIR) : nullptr);
    if (!key)
        fail("read a P-256 key");
    return P256PrivateKey(share(std::move(key)));
}

P256PrivateKey P256PrivateKey::fromPkcs8(QByteArrayView der)
{
    const unsigned char *cursor = bytes(der);
    PKeyPointer key(d2i_AutoPrivateKey(nullptr, &cursor, long(der.size())));
    // The decoder moves the cursor past what it read, so any other end position means trailing
    // bytes. It accepts other key types too, hence the curve test before the costlier consistency
    // check.
    if (!key || cursor != bytes(der) + der.size() || !isP256(key.get()) || !isConsistent(key.get()))
        fail("read a P-256 key");
    return P256PrivateKey(share(std::move(key)));
}

SecretBytes P256PrivateKey::scalar() const
{
    // Null asks OpenSSL to allocate the number; the owner below then wipes and frees it.
    BIGNUM *number = nullptr;
    if (EVP_PKEY_get_bn_param(m_key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &number) != 1)
        fail("write a P-256 key");
    Owned<BIGNUM> secret(number);
    SecretBytes scalar(32);
    // The padding keeps leading zeros, so fromScalar() can read the result back.
    if (!writePadded(secret.get(), scalar.data()))
        fail("write a P-256 key");
    return scalar;
}

SecretBytes P256PrivateKey::pkcs8() const
{
    Owned<PKCS8_PRIV_KEY_INFO> info(EVP_PKEY2PKCS8(m_key.get()));
    // Null makes the encoder allocate the buffer, which this method must then free.
    unsigned char *der = nullptr;
    const int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der) : 0;
    if (length <= 0)
        fail("write a P-256 key");
    SecretBytes written(QByteArrayView(reinterpret_cast<const char *>(der), length));
    // The buffer holds the private key in the clear, so it is wiped as it is freed, after the copy
    // is made.
    OPENSSL_clear_free(der, size_t(length));
    return written;
}

QByteArray P256PrivateKey::publicKey() const
{
    QByteArray point(65, Qt::Uninitialized);
    size_t length = 0;
    // The length test also refuses a compressed point, which would be 33 bytes.
    if (EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char *>(point.data()), size_t(point.size()), &length)
            != 1
        || length != 65)
        fail("write a P-256 public key");
    return point;
}

QByteArray P256PrivateKey::signDer(QByteArrayView message) const
{
    DigestContextPointer context(EVP_MD_CTX_new());
    size_t length = 0;
    // With a null buffer the call signs nothing and only reports the largest size a signature may
    // need.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, bytes(message), size_t(message.size())) != 1)
        fail("sign with a P-256 key");
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes(message),
                       size_t(message.size()))
        != 1)
        fail("sign with a P-256 key");
    // DER length varies: an integer drops leading zeros but gains a zero byte when its top bit is
    // set. The most is 2 + 2 * (2 + 33) = 72 bytes, and many signatures are shorter.
    signature.truncate(qsizetype(length));
    return signature;
}

QByteArray P256PrivateKey::signRaw(QByteArrayView message) const
{
    std::optional<QByteArray> raw = ecdsaDerToRaw(signDer(message));
    if (!raw)
        fail("sign with a P-256 key");
    return *raw;
}

bool p256VerifiesDer(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    PKeyPointer key = publicKeyFrom(publicKey);
    DigestContextPointer context(key ? EVP_MD_CTX_new() : nullptr);
    // Compared with 1 because EVP_DigestVerify can also return a negative error, which would count
    // as true.
    const bool verified = context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size()))
            == 1;
    forgetErrors();
    return verified;
}

bool p256VerifiesRaw(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // A raw signature that isn't 64 bytes stops here, before the public key is looked at.
    const std::optional<QByteArray> der = ecdsaRawToDer(signature);
    return der && p256VerifiesDer(publicKey, message, *der);
}

std::optional<QByteArray> ecdsaDerToRaw(QByteArrayView der)
{
    const unsigned char *cursor = bytes(der);
    Owned<ECDSA_SIG> signature(d2i_ECDSA_SIG(nullptr, &cursor, long(der.size())));
    QByteArray raw(64, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(raw.data());
    // Trailing bytes after the DER are refused. r fills the first 32 bytes and s the last 32.
    if (!signature || cursor != bytes(der) + der.size() || !writePadded(ECDSA_SIG_get0_r(signature.get()), out)
        || !writePadded(ECDSA_SIG_get0_s(signature.get()), out + 32)) {
        forgetErrors();
        return std::nullopt;
    }
    return raw;
}

// Checks only the length, not the range of r and s: zero halves still encode, and verification
// then rejects them.
std::optional<QByteArray> ecdsaRawToDer(QByteArrayView raw)
{
    if (raw.size() != 64)
        return std::nullopt;
    Owned<ECDSA_SIG> signature(ECDSA_SIG_new());
    BIGNUM *r = BN_bin2bn(bytes(raw), 32, nullptr);
    BIGNUM *s = BN_bin2bn(bytes(raw) + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On failure they are freed
    // by hand, and BN_free accepts null; after success the signature frees them.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        forgetErrors();
        return std::nullopt;
    }
    unsigned char *der = nullptr;
    const int length = i2d_ECDSA_SIG(signature.get(), &der);
    if (length <= 0) {
        forgetErrors();
        return std::nullopt;
    }
    QByteArray encoded(reinterpret_cast<const char *>(der), length);
    // A plain free is enough, as a signature is not secret.
    OPENSSL_free(der);
    return encoded;
}

} // namespace talvo::crypto
