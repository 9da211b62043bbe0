/*
 * Feeds the crypto wrappers input they must refuse and checks how the refusal reaches the caller.
 * Malformed Base64 and malformed signatures are ordinary data and come back as nullopt or false,
 * while keys, points and nonces that can't be used throw an Error with a fixed opening. The tests
 * of keys and signatures also require OpenSSL's error queue to be empty afterwards. Tables of
 * cases drive most of it, with the expected result or the failing call held in the row.
 */
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/chachapoly.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/crypto/x25519.h"
#include "core/platform/error.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <functional>

namespace talvo::crypto {
namespace {

struct Base64Case
{
    const char *name;
    // Chooses the URL alphabet, with - and _ and no padding, over the standard one with + and /
    // and required padding.
    bool url;
    const char *text;
    // nullopt means the text must be refused; an empty array is a valid result, that of the empty
    // text.
    std::optional<QByteArray> bytes;
};

void PrintTo(const Base64Case &row, std::ostream *out) { *out << row.name; }

class StrictBase64 : public testing::TestWithParam<Base64Case>
{ };

TEST_P(StrictBase64, DecodesOnlyTheOneCanonicalText)
{
    const Base64Case &row = GetParam();
    // The view ends at the first NUL, so a case can't contain one.
    const QByteArrayView text(row.text);
    const auto decoded = row.url ? decodeBase64Url(text) : decodeBase64(text);
    EXPECT_EQ(decoded, row.bytes);
    // The text form refuses the same inputs and anything outside ASCII.
    const QString wide = QString::fromLatin1(row.text);
    EXPECT_EQ(row.url ? decodeBase64Url(wide) : decodeBase64(wide), row.bytes);
    if (row.bytes) {
        // Encoding must give back the very same text, which shows that the accepted form is the
        // canonical one.
        EXPECT_EQ(row.url ? encodeBase64Url(*row.bytes) : encodeBase64(*row.bytes), row.text);
    }
}

// /+8= holds the digits 63, 62 and 60, whose 18 bits are ff, ef and two unused zeros. In YR== the
// R ends in a 1 that belongs to no byte; if it were ignored, the text would decode to the same "a"
// as YQ==. YWJjZ leaves one digit over, and its 6 bits can't fill a byte.
INSTANTIATE_TEST_SUITE_P(Texts, StrictBase64,
                         testing::Values(Base64Case{"empty", false, "", QByteArray()},
                                         Base64Case{"onePad", false, "/+8=", QByteArray("\xff\xef")},
                                         Base64Case{"twoPads", false, "YQ==", QByteArray("a")},
                                         Base64Case{"missingPad", false, "YQ", std::nullopt},
                                         Base64Case{"threePads", false, "Y===", std::nullopt},
                                         Base64Case{"padInside", false, "YQ==YQ==", std::nullopt},
                                         Base64Case{"lineBreak", false, "YWJj\nZGVm", std::nullopt},
                                         Base64Case{"space", false, "YWJj ", std::nullopt},
                                         Base64Case{"urlDigitInStandard", false, "_-8=", std::nullopt},
                                         Base64Case{"unusedBitsSet", false, "YR==", std::nullopt},
                                         Base64Case{"urlPlain", true, "_-8", QByteArray("\xff\xef")},
                                         Base64Case{"urlPadded", true, "_-8=", std::nullopt},
                                         Base64Case{"standardDigitInUrl", true, "/+8", std::nullopt},
                                         Base64Case{"urlLengthOneOverGroup", true, "YWJjZ", std::nullopt},
                                         Base64Case{"urlUnusedBitsSet", true, "YR", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StrictBase64, RefusesNonAsciiText)
{
    EXPECT_EQ(decodeBase64Url(QStringLiteral("YWJ\u00e9")), std::nullopt);
    // The low byte of U+0130 is 30, the digit 0, so a conversion that cut characters down to one
    // byte would see the valid text YW0= here.
    EXPECT_EQ(decodeBase64(QStringLiteral("YW\u0130=")), std::nullopt);
}

struct RefusalCase
{
    const char *name;
    // Has to throw an Error when called; what it returns is dropped.
    std::function<void()> attempt;
};

void PrintTo(const RefusalCase &row, std::ostream *out) { *out << row.name; }

class CryptoRefusals : public testing::TestWithParam<RefusalCase>
{ };

// A refused input throws our sentence and leaves nothing in OpenSSL's error queue for the
// next, unrelated caller to find.
TEST_P(CryptoRefusals, ThrowOurSentenceAndClearTheQueue)
{
    try {
        GetParam().attempt();
        // Reached only when nothing was thrown. It records a failure without throwing, so the
        // catch below doesn't run.
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.sentence().startsWith(QStringLiteral("The encryption library couldn't "))) << error.what();
    }
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

// A P-384 key in PKCS #8: well formed, but no P-256 key.
QByteArray otherCurveKey()
{
    EVP_PKEY *key = EVP_EC_gen("secp384r1");
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(key);
    // A null pointer makes i2d allocate the buffer itself, which the caller then owns and releases
    // with OPENSSL_free.
    unsigned char *der = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    // Copies the bytes, so the buffer can be freed before the array is returned.
    QByteArray encoded(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(key);
    return encoded;
}

// The order n of the P-256 group. Private scalars run from 1 to n - 1, so 0 and n are the nearest
// values outside, and the list below tries both.
const QByteArray p256Order = QByteArray::fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

// The lambdas run inside the test's try block and not while the list is built, so what they throw
// is caught there. This includes the keys they generate first.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CryptoRefusals,
    testing::Values(RefusalCase{"x25519ShortKey", [] { X25519PrivateKey::fromRaw(QByteArray(31, 'k')); }},
                    RefusalCase{"x25519ShortPeer", [] { X25519PrivateKey::generate().agree(QByteArray(31, 'p')); }},
                    // The low-order point 0 makes an all-zero secret, which OpenSSL refuses too.
                    RefusalCase{"x25519ZeroPoint", [] { X25519PrivateKey::generate().agree(QByteArray(32, '\0')); }},
                    RefusalCase{"p256ZeroScalar", [] { P256PrivateKey::fromScalar(QByteArray(32, '\0')); }},
                    RefusalCase{"p256ScalarIsOrder", [] { P256PrivateKey::fromScalar(p256Order); }},
                    RefusalCase{"p256ShortScalar", [] { P256PrivateKey::fromScalar(QByteArray(31, '\1')); }},
                    RefusalCase{"pkcs8Garbage", [] { P256PrivateKey::fromPkcs8("not a key"); }},
                    RefusalCase{"pkcs8TrailingBytes",
                                [] {
                                    // A valid key with one byte more: a parser that stops at the
                                    // end of the outer SEQUENCE would accept it, so the import
                                    // must insist that the whole input was used.
                                    QByteArray der = P256PrivateKey::generate().pkcs8().toByteArray();
                                    P256PrivateKey::fromPkcs8(der + '\0');
                                }},
                    RefusalCase{"pkcs8OtherCurve", [] { P256PrivateKey::fromPkcs8(otherCurveKey()); }},
                    RefusalCase{
                        "chachaShortKey",
                        [] { chachaPoly::seal(SecretBytes(QByteArray(31, 'k')), QByteArray(12, '\0'), "x", {}); }},
                    RefusalCase{"chachaShortNonce",
                                [] {
                                    // A nonce of the wrong length is the caller's mistake and
                                    // throws, unlike a forged text, which gives nullopt. The 20
                                    // bytes are longer than a tag, so the text's length isn't the
                                    // reason for the refusal.
                                    chachaPoly::open(SecretBytes(QByteArray(32, 'k')), QByteArray(8, '\0'),
                                                     QByteArray(20, 'x'), {});
                                }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CryptoRefusals, MalformedSignaturesDoNotVerify)
{
    const auto key = P256PrivateKey::generate();
    const QByteArray der = key.signDer("m");
    // Each check breaks one thing only: a byte after the DER, a public key cut from 65 bytes to
    // 64, a raw signature one byte short of 64.
    EXPECT_FALSE(p256VerifiesDer(key.publicKey(), "m", der + '\0'));
    EXPECT_FALSE(p256VerifiesDer(key.publicKey().first(64), "m", der));
    EXPECT_FALSE(p256VerifiesRaw(key.publicKey(), "m", QByteArray(63, '\1')));
    EXPECT_EQ(ecdsaDerToRaw(der + '\0'), std::nullopt);
    EXPECT_EQ(ecdsaDerToRaw("junk"), std::nullopt);
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

} // namespace
} // namespace talvo::crypto
