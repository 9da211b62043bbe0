/*
 * Checks the encrypted envelope between phone and computer on bytes alone, without a socket. The
 * phone's side makes a Hello, accepts the welcome that answers it and gets a Session that seals
 * and opens messages; RelayMacEnd plays the computer and can also spoil a welcome or seal with a
 * chosen counter. A Session expects one particular counter next and moves on only when a message
 * opens, so tests can offer it bad messages and then show that the right one still works.
 */
#include "core/remote/relay/relayenvelope.h"
#include "core/platform/crypto/x25519.h"
#include "support/relaymacend.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Reason = RelayEnvelope::Refused::Reason;
using OpenKind = RelayEnvelope::OpenResult::Kind;
using test::RelayMacEnd;

RelayEnvelope::Hello helloTo(const RelayMacEnd &mac)
{
    return RelayEnvelope::Hello::make(mac.publicKey(), crypto::X25519PrivateKey::generate(), QByteArray(1, '\1'));
}

TEST(RelayHandshake, TheHelloHasItsLayoutAndOpensAtTheMac)
{
    RelayMacEnd mac;
    const auto ephemeral = crypto::X25519PrivateKey::generate();
    const RelayEnvelope::Hello hello = RelayEnvelope::Hello::make(mac.publicKey(), ephemeral, QByteArray(1, '\1'));
    // Two leading bytes and the 32 byte ephemeral key leave 17 bytes for the rest.
    ASSERT_EQ(hello.bytes.size(), 51);
    EXPECT_EQ(hello.bytes.first(2), QByteArray::fromHex("0101"));
    EXPECT_EQ(hello.bytes.sliced(2, 32), ephemeral.publicKey());
    EXPECT_TRUE(mac.welcome(hello.bytes));
    // Another computer's key cannot open it.
    RelayMacEnd stranger;
    EXPECT_FALSE(stranger.welcome(hello.bytes));
}

TEST(RelayHandshake, AnAcceptedWelcomeGivesKeysThatAgreeBothWays)
{
    RelayMacEnd mac;
    const RelayEnvelope::Hello hello = helloTo(mac);
    // The session needs the very hello the welcome answers. Dereferencing relies on the computer
    // having opened it, since a hello it can't open gives no welcome.
    RelayEnvelope::Session session = RelayEnvelope::Session::accepting(*mac.welcome(hello.bytes), hello);
    EXPECT_EQ(session.version(), 1);

    const QByteArray first = session.seal("one");
    const QByteArray second = session.seal("two");
    // After the bytes 01 and 03 comes the counter in eight bytes, highest byte first, so the
    // second message differs by ending in 01.
    EXPECT_EQ(first.first(10), QByteArray::fromHex("01030000000000000000"));
    EXPECT_EQ(second.first(10), QByteArray::fromHex("01030000000000000001"));
    EXPECT_EQ(mac.open(first), "one");
    EXPECT_EQ(mac.open(second), "two");

    const auto opened = session.open(mac.seal("answer"));
    EXPECT_EQ(opened.kind, OpenKind::plaintext);
    EXPECT_EQ(opened.plaintext, "answer");
    // Counts messages opened, not sealed: two went out, but only one came in.
    EXPECT_EQ(session.next(), 1u);
}

TEST(RelayHandshake, TheHelloRefusesAKeyThatAgreesOnNothing)
{
    EXPECT_THROW(RelayEnvelope::Hello::make(QByteArray(32, '\0'), crypto::X25519PrivateKey::generate(), "\1"),
                 RelayEnvelope::Refused);
    // One byte short of the 32 that an X25519 public key has.
    EXPECT_THROW(RelayEnvelope::Hello::make(QByteArray(31, '\1'), crypto::X25519PrivateKey::generate(), "\1"),
                 RelayEnvelope::Refused);
}

struct WelcomeCase
{
    // Also becomes part of the test's name, where GoogleTest takes no spaces or punctuation.
    const char *name;
    RelayMacEnd::Spoil spoil;
    bool otherMac;
    Reason reason;
};

// Makes GoogleTest show the row's name instead of the bytes of the struct.
void PrintTo(const WelcomeCase &row, std::ostream *out) { *out << row.name; }

class RelayWelcome : public testing::TestWithParam<WelcomeCase>
{ };

TEST_P(RelayWelcome, IsRefusedForItsReason)
{
    RelayMacEnd mac;
    RelayMacEnd other;
    const RelayEnvelope::Hello hello = helloTo(mac);
    // Another computer cannot open the hello, so it answers one of its own: a welcome of the
    // right layout made with another static key.
    const std::optional<QByteArray> welcome = GetParam().otherMac
        ? other.welcome(helloTo(other).bytes, GetParam().spoil)
        : mac.welcome(hello.bytes, GetParam().spoil);
    ASSERT_TRUE(welcome);
    try {
        RelayEnvelope::Session::accepting(*welcome, hello);
        ADD_FAILURE() << "accepted";
    } catch (const RelayEnvelope::Refused &refused) {
        EXPECT_EQ(refused.reason(), GetParam().reason);
    }
}

// Starts from a default Spoil and changes one thing, so a refusal can be traced to that change.
// The lambdas passed in must capture nothing, or they would not convert to a function pointer.
RelayMacEnd::Spoil spoiled(void (*change)(RelayMacEnd::Spoil &))
{
    RelayMacEnd::Spoil spoil;
    change(spoil);
    return spoil;
}

INSTANTIATE_TEST_SUITE_P(
    Welcomes, RelayWelcome,
    testing::Values(
        WelcomeCase{"fiftyBytes", spoiled([](auto &s) { s.length = 50; }), false, Reason::unreadable},
        WelcomeCase{"fiftyTwoBytes", spoiled([](auto &s) { s.length = 52; }), false, Reason::unreadable},
        WelcomeCase{"typeThree", spoiled([](auto &s) { s.type = 3; }), false, Reason::unreadable},
        WelcomeCase{"versionNotOffered", spoiled([](auto &s) { s.version = 2; }), false, Reason::unreadable},
        WelcomeCase{"confirmsAnotherVersion", spoiled([](auto &s) { s.confirmed = 2; }), false, Reason::unreadable},
        WelcomeCase{"zeroSharedSecret", spoiled([](auto &s) { s.ephemeral = QByteArray(32, '\0'); }), false,
                    Reason::notTheMac},
        WelcomeCase{"anotherStaticKey", {}, true, Reason::notTheMac}),
    [](const auto &info) { return std::string(info.param.name); });

class RelaySession : public testing::Test
{
protected:
    RelaySession()
        : hello(helloTo(mac))
        , session(RelayEnvelope::Session::accepting(*mac.welcome(hello.bytes), hello))
    {
    }

    // Built in this order because each needs the one before: the hello is made for mac's key, and
    // the session accepts mac's welcome to that hello.
    RelayMacEnd mac;
    RelayEnvelope::Hello hello;
    RelayEnvelope::Session session;
};

TEST_F(RelaySession, OpensOnlyMessagesOfAllowedLength)
{
    // An empty message seals to 26 bytes, so this is one byte too short.
    EXPECT_EQ(session.open(mac.seal({}).first(25)).kind, OpenKind::reject);
    const auto empty = session.open(mac.sealAt(0, {}));
    EXPECT_EQ(empty.kind, OpenKind::plaintext);
    EXPECT_EQ(empty.plaintext, QByteArray());

    // Sealing adds 26 bytes, which brings this one exactly to the limit of 262144; the next is a
    // single byte over it.
    const QByteArray largest = mac.sealAt(1, QByteArray(262144 - 26, 'x'));
    ASSERT_EQ(largest.size(), 262144);
    EXPECT_EQ(session.open(largest).kind, OpenKind::plaintext);
    const QByteArray tooLong = mac.sealAt(2, QByteArray(262145 - 26, 'x'));
    EXPECT_EQ(session.open(tooLong).kind, OpenKind::reject);
    // Counters 0 and 1 were opened; the two rejected messages moved nothing.
    EXPECT_EQ(session.next(), 2u);
}

TEST_F(RelaySession, ReplaysAreRejectedAndGapsReportedWithoutMovingOn)
{
    const QByteArray first = mac.sealAt(0, "a");
    EXPECT_EQ(session.open(first).kind, OpenKind::plaintext);
    EXPECT_EQ(session.open(first).kind, OpenKind::reject);
    EXPECT_EQ(session.next(), 1u);

    // The session expects 1 and gets a genuine 2: a gap is reported, and 1 can still be opened
    // afterwards.
    EXPECT_EQ(session.open(mac.sealAt(2, "c")).kind, OpenKind::gap);
    EXPECT_EQ(session.next(), 1u);
    // A forged message ahead of the counter is no gap: it never authenticates.
    QByteArray forged = mac.sealAt(2, "c");
    // Byte 12 lies behind the ten byte header, so the counter still reads 2 and only the
    // authentication can fail.
    forged[12] = char(forged[12] ^ 1);
    EXPECT_EQ(session.open(forged).kind, OpenKind::reject);
    EXPECT_EQ(session.open(mac.sealAt(1, "b")).plaintext, "b");
}

TEST_F(RelaySession, AFlippedBitAnywhereIsRejected)
{
    const QByteArray message = mac.sealAt(0, "payload");
    for (qsizetype bit = 0; bit < message.size() * 8; ++bit) {
        QByteArray damaged = message;
        // bit / 8 picks the byte and bit % 8 the place in it; bit 10, for instance, flips the
        // value 4 in byte 1. Flips in the counter must be rejected too, not reported as gaps.
        damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << bit % 8));
        ASSERT_EQ(session.open(damaged).kind, OpenKind::reject) << "bit " << bit;
    }
    // After all those rejections the session still expects counter 0, so the undamaged message
    // opens.
    EXPECT_EQ(session.open(message).plaintext, "payload");
}

// Both directions have their own key: the phone's own message sent back is no message.
TEST_F(RelaySession, ItsOwnMessagesDoNotOpen) { EXPECT_EQ(session.open(session.seal("echo")).kind, OpenKind::reject); }

} // namespace
} // namespace talvo
