/*
 * Runs the crypto wrappers on inputs whose results are published and compares the bytes, so
 * swapped arguments or a wrong encoding show at once. Where a result is random, as with generated
 * P-256 keys, the tests check its shape and that the matching verify function accepts it. The
 * ChaCha20-Poly1305 and Ed25519 tests also end with a look at OpenSSL's error queue, since a
 * refusal reported as a plain return value must leave nothing there.
 */
#include "core/platform/crypto/chachapoly.h"
#include "core/platform/crypto/digest.h"
#include "core/platform/crypto/ed25519.h"
#include "core/platform/crypto/hkdf.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/crypto/x25519.h"
#include "core/platform/error.h"

#include <gtest/gtest.h>

#include <openssl/err.h>

namespace talvo::crypto {
namespace {

// fromHex skips characters that aren't hex digits, so a typing error in a vector shows up as a
// wrong length or value later and not as a failure here.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

TEST(KnownAnswers, Sha256)
{
    EXPECT_EQ(sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// RFC 7748 section 6.1: both sides derive the same secret from each other's public key.
TEST(KnownAnswers, X25519)
{
    const auto alice =
        X25519PrivateKey::fromRaw(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    const auto bob = X25519PrivateKey::fromRaw(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
    EXPECT_EQ(alice.publicKey().toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(bob.publicKey().toHex(), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const QByteArray shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(alice.agree(bob.publicKey()).toByteArray().toHex(), shared);
    EXPECT_EQ(bob.agree(alice.publicKey()).toByteArray().toHex(), shared);
    // The key comes back as it was given, without the clamping X25519 applies when it computes:
    // clamped, the first byte 77 would read 70 and the last byte 2a would read 6a.
    EXPECT_EQ(alice.raw().toByteArray().toHex(), "7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
}

// RFC 5869 appendix A.1.
TEST(KnownAnswers, HkdfSha256)
{
    // The arguments are input key, salt, info and length. 42 bytes take two SHA-256 blocks, 32 +
    // 10, so both the chaining of blocks and the cutting of the last one are covered.
    const SecretBytes key =
        hkdfSha256(QByteArray(22, '\x0b'), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42);
    EXPECT_EQ(key.toByteArray().toHex(),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

// RFC 8439 section 2.8.2; then every single flipped bit of the sealed message, the nonce or
// the associated data must make opening fail.
TEST(KnownAnswers, ChaCha20Poly1305)
{
    const SecretBytes key(hex("80843d7cfac1582c4b10a3d91a15ca33626c820eb794b6c91c3c1e49eaad21a3"));
    const QByteArray nonce = hex("070000004041424344454647");
    const QByteArray associated = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray plaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                                 "the future, sunscreen would be it.";
    const QByteArray sealed = chachaPoly::seal(key, nonce, plaintext, associated);
    // The ciphertext is as long as the plaintext and the 16-byte tag follows it: 114 + 16 = 130
    // bytes. An ASSERT, because first(16) and last(16) below need that many bytes.
    ASSERT_EQ(sealed.size(), plaintext.size() + 16);
    EXPECT_EQ(sealed.first(16).toHex(), "d31a8d34648e60db7b86afbc53ef7ec2");
    EXPECT_EQ(sealed.last(16).toHex(), "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(chachaPoly::open(key, nonce, sealed, associated), plaintext);

    for (qsizetype bit = 0; bit < sealed.size() * 8; ++bit) {
        QByteArray damaged = sealed;
        // Byte bit / 8, bit bit % 8 within it; % binds tighter than <<. Bit 13, for example, flips
        // bit 5 of byte 1. The loop runs through the tag as well as the ciphertext.
        damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << bit % 8));
        ASSERT_EQ(chachaPoly::open(key, nonce, damaged, associated), std::nullopt) << "bit " << bit;
    }
    QByteArray otherNonce = nonce;
    otherNonce[11] = char(otherNonce[11] ^ 1);
    EXPECT_EQ(chachaPoly::open(key, otherNonce, sealed, associated), std::nullopt);
    EXPECT_EQ(chachaPoly::open(key, nonce, sealed, associated.first(11)), std::nullopt);
    // 15 bytes can't even hold the tag. Such a text must be refused like a forged one, before a
    // length of 15 - 16 is used for anything.
    EXPECT_EQ(chachaPoly::open(key, nonce, sealed.first(15), associated), std::nullopt);
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

TEST(KnownAnswers, ChaCha20Poly1305SealsAnEmptyMessage)
{
    const SecretBytes key(QByteArray(32, '\x01'));
    const QByteArray nonce(12, '\0');
    const QByteArray sealed = chachaPoly::seal(key, nonce, {}, "head");
    EXPECT_EQ(sealed.size(), 16);
    // An empty message that opens is an empty array, which differs from nullopt, the answer for a
    // refused one. Callers have to test the optional and not the length.
    EXPECT_EQ(chachaPoly::open(key, nonce, sealed, "head"), QByteArray());
    EXPECT_EQ(chachaPoly::open(key, nonce, sealed, "Head"), std::nullopt);
}

// The fields are hex text except name, which becomes part of the test's name and so must be unique
// and made of letters and digits.
struct Ed25519Case
{
    const char *name;
    const char *seed;
    const char *publicKey;
    const char *message;
    const char *signature;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it, a
// failure would print the struct as raw bytes.
void PrintTo(const Ed25519Case &row, std::ostream *out) { *out << row.name; }

class Ed25519KnownAnswers : public testing::TestWithParam<Ed25519Case>
{ };

// RFC 8032 section 7.1: signing is deterministic, so the signature is known exactly.
TEST_P(Ed25519KnownAnswers, SignsAndVerifies)
{
    const Ed25519Case &row = GetParam();
    const auto key = Ed25519PrivateKey::fromRaw(hex(row.seed));
    const QByteArray message = hex(row.message);
    EXPECT_EQ(key.publicKey().toHex(), row.publicKey);
    EXPECT_EQ(key.sign(message).toHex(), row.signature);
    EXPECT_TRUE(ed25519Verifies(hex(row.publicKey), message, hex(row.signature)));
    // Appending also works for test1, whose message is empty and has no byte to change.
    EXPECT_FALSE(ed25519Verifies(hex(row.publicKey), message + "x", hex(row.signature)));
    QByteArray damaged = hex(row.signature);
    // Byte 63 is the top byte of S, the little-endian second half, which must stay below the group
    // order, a little over 2^252. The flip adds 2^252: 0b in test1 becomes 1b, and S is out of
    // range.
    damaged[63] = char(damaged[63] ^ 0x10);
    EXPECT_FALSE(ed25519Verifies(hex(row.publicKey), message, damaged));
    EXPECT_EQ(ERR_peek_error(), 0UL);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc8032, Ed25519KnownAnswers,
    testing::Values(
        Ed25519Case{"test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
                    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
                    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
                    "d25bf5f0595bbe24655141438e7a100b"},
        Ed25519Case{"test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
                    "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
                    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c"
                    "387b2eaeb4302aeeb00d291612bb0c00"},
        Ed25519Case{"test3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
                    "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
                    "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc659"
                    "4a7c15e9716ed28dc027beceea1ec40a"}),
    [](const auto &info) { return std::string(info.param.name); });

// RFC 6979 appendix A.2.5: the key, its public point, and the deterministic signature of
// "sample", given there as r and s, verifying once written as DER.
TEST(KnownAnswers, P256)
{
    const QByteArray scalar = hex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
    const auto key = P256PrivateKey::fromScalar(scalar);
    // The public key is the uncompressed point: the byte 04, then X and Y with 32 bytes each, 65
    // in all.
    EXPECT_EQ(key.publicKey().toHex(),
              "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
              "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");
    EXPECT_EQ(key.scalar().toByteArray(), scalar);

    // The published signature is only verified, not reproduced, because signing here gives a new
    // result each time, as the DER test below relies on. The message goes in unhashed; the verify
    // functions do the SHA-256 themselves.
    const QByteArray raw = hex("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
                               "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
    EXPECT_TRUE(p256VerifiesRaw(key.publicKey(), "sample", raw));
    const std::optional<QByteArray> der = ecdsaRawToDer(raw);
    ASSERT_TRUE(der);
    EXPECT_TRUE(p256VerifiesDer(key.publicKey(), "sample", *der));
    EXPECT_EQ(ecdsaDerToRaw(*der), raw);
    EXPECT_FALSE(p256VerifiesRaw(key.publicKey(), "sampl", raw));

    // A round trip through PKCS #8 must keep both the scalar and the point.
    const auto again = P256PrivateKey::fromPkcs8(key.pkcs8().view());
    EXPECT_EQ(again.publicKey(), key.publicKey());
    EXPECT_EQ(again.scalar(), key.scalar());
}

// Halves with leading zero bytes are where a careless raw form comes out short.
TEST(KnownAnswers, P256RawSignaturesAreAlways64BytesAndVerify)
{
    const auto key = P256PrivateKey::generate();
    const QByteArray point = key.publicKey();
    int shortHalves = 0;
    // A half starts with a zero byte about once in 256 times, so 2000 signatures should contain
    // some 15 short ones. The chance of seeing none, which would fail the check after the loop, is
    // below one in a million.
    for (int index = 0; index < 2000; ++index) {
        const QByteArray message = QByteArray::number(index);
        const QByteArray raw = key.signRaw(message);
        ASSERT_EQ(raw.size(), 64);
        ASSERT_TRUE(p256VerifiesRaw(point, message, raw)) << index;
        // The || yields 0 or 1, so a signature with two short halves counts once.
        shortHalves += raw[0] == 0 || raw[32] == 0;
    }
    EXPECT_GT(shortHalves, 0);
}

TEST(KnownAnswers, P256DerSignatureIsASequenceOfTwoIntegers)
{
    const auto key = P256PrivateKey::generate();
    const QByteArray der = key.signDer("text");
    // 0x30 opens a SEQUENCE and 0x02 an INTEGER. The length between them takes one byte, since two
    // integers of at most 2 + 33 bytes make 70, below the 128 where DER needs a longer form.
    EXPECT_EQ(der[0], 0x30);
    EXPECT_EQ(der[2], 0x02);
    EXPECT_TRUE(p256VerifiesDer(key.publicKey(), "text", der));
    // Signing the same text twice uses a fresh random number each time, so equal signatures would
    // mean it was reused.
    EXPECT_NE(key.signDer("text"), der);
}

} // namespace
} // namespace talvo::crypto
