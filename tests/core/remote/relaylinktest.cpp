/*
 * Checks how a relay link is read, how its key text becomes 32 bytes and how its socket address is
 * formed, and which gateway host names are accepted. Each table pairs accepted input with near
 * misses, so loosening one of the strict checks makes a row fail.
 */
#include "core/records/relay/relaylink.h"
#include "core/records/coding/json.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// 32 bytes 0xfb 0xff …: their base64url holds "-" and "_", their base64 "+" and "/".
const QByteArray keyBytes = QByteArray::fromHex("fbffbf").repeated(10) + QByteArray::fromHex("ff00");

RelayLink linkWithKey(QString key)
{
    return RelayLink{QUrl(u"https://sphere.example"_s), u"abc"_s, u"token"_s, std::move(key)};
}

TEST(RelayLink, KeyDataIsTheStrictBase64UrlOf32Bytes)
{
    const QString good =
        QString::fromLatin1(keyBytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // 32 bytes are 256 bits, which take 43 characters of six bits without padding. The next check
    // makes sure that the two alphabets really differ for this key; otherwise refusing `standard`
    // below would prove nothing.
    ASSERT_EQ(good.size(), 43);
    ASSERT_TRUE(good.contains(u'-') && good.contains(u'_'));
    EXPECT_EQ(linkWithKey(good).keyData(), keyBytes);

    const QString standard = QString::fromLatin1(keyBytes.toBase64(QByteArray::OmitTrailingEquals));
    // The 31 and 33 byte keys are well-formed text of the wrong length. The space and the
    // non-ASCII digit each replace one character, so the text keeps its 43 characters and a check
    // of the length alone would let it through.
    const QStringList refused{
        good + u'=',
        standard,
        QString::fromLatin1(
            QByteArray(31, 'k').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
        QString::fromLatin1(
            QByteArray(33, 'k').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
        good.left(20) + u' ' + good.mid(21),
        good.left(42) + u"\u0661"_s,
        QString(),
    };
    for (const QString &key : refused)
        EXPECT_EQ(linkWithKey(key).keyData(), std::nullopt) << key.toStdString();
}

TEST(RelayLink, SocketAddressKeepsTheSphereAndSendsTheTokenInClearOnlyOnLoopback)
{
    const struct
    {
        const char *sphere;
        const char *id;
        const char *socket;
    } cases[] = {
        {"http://127.0.0.1:8787", "abc", "ws://127.0.0.1:8787/v0.1/relay/abc"},
        {"http://localhost:8787/", "abc", "ws://localhost:8787/v0.1/relay/abc"},
        {"http://[::1]:8787/team", "abc", "ws://[::1]:8787/team/v0.1/relay/abc"},
        {"https://sphere.example", "abc", "wss://sphere.example/v0.1/relay/abc"},
        {"https://sphere.example:8443/team/", "abc", "wss://sphere.example:8443/team/v0.1/relay/abc"},
        // Plain http across a network would carry the bearer token in clear.
        {"http://sphere.example:8787", "abc", "wss://sphere.example:8787/v0.1/relay/abc"},
        {"https://sphere.example", "a/b ?", "wss://sphere.example/v0.1/relay/a%2Fb%20%3F"},
    };
    for (const auto &row : cases) {
        // This key is too short for keyData(), but the address holds neither key nor token, so it
        // doesn't matter here.
        RelayLink link = linkWithKey(u"k"_s);
        link.sphere = QUrl(QString::fromLatin1(row.sphere));
        // The id must stay one path segment: "a/b ?" becomes `a%2Fb%20%3F`, or its slash and
        // question mark would change the path and start a query.
        link.id = QString::fromLatin1(row.id);
        EXPECT_EQ(link.socketURL().toString(QUrl::FullyEncoded), QString::fromLatin1(row.socket)) << row.sphere;
    }
}

TEST(RelayLink, JsonNeedsAllFourKeys)
{
    // Reading checks that the key is there, not that it decodes: "key" makes the round trip
    // although keyData() wants 43 characters.
    const RelayLink link = linkWithKey(u"key"_s);
    EXPECT_EQ(fromJson<RelayLink>(toJsonBytes(link)), link);
    EXPECT_THROW(fromJson<RelayLink>(QByteArray(R"({"sphere": "https://s.example", "id": "a", "token": "t"})")),
                 DecodeError);
    EXPECT_THROW(fromJson<RelayLink>(QByteArray(R"({"sphere": "", "id": "a", "token": "t", "key": "k"})")),
                 DecodeError);
}

// One form is `talvo-`, 16 characters and at least two further labels; the other is a machine and
// a tailnet under `ts.net`, with an optional port. The whole text must match, in lower case, so a
// known name with more text after it is refused.
TEST(GatewayHost, AcceptsOnlyTheTwoWholeForms)
{
    const QString sixteen = u"abcdefghij012345"_s;
    const QString magic = u"desk.tail-net.ts.net"_s;
    const struct
    {
        QString host;
        bool accepted;
    } cases[] = {
        {u"talvo-"_s + sixteen + u".relay.example"_s, true},
        {u"talvo-"_s + sixteen.left(15) + u".relay.example"_s, false},
        {u"talvo-"_s + sixteen + u".example"_s, false},
        {u"Talvo-"_s + sixteen + u".relay.example"_s, false},
        {u"talvo-"_s + sixteen + u".-relay.example"_s, false},
        {magic, true},
        {magic + u":8443"_s, true},
        {magic + u":844300"_s, false},
        {u"desk.tail-net.ts.net.evil.example"_s, false},
        {u"x"_s + magic, true},
        {u"Desk.tail-net.ts.net"_s, false},
        {u"desk.ts.net"_s, false},
        {u" "_s + magic, false},
        {QString(), false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(isGatewayHost(row.host), row.accepted) << row.host.toStdString();

    // Whatever its form, a host longer than 253 characters is refused.
    QString longest = u"talvo-"_s + sixteen;
    // From 22 characters, steps of 9 lead to 247 and then 256, which is cut to 253 and ends in
    // ".abcde". One more letter keeps that label valid, so only the length can refuse the last
    // host.
    while (longest.size() < 250)
        longest += u".abcdefgh"_s;
    longest = longest.left(253);
    if (longest.endsWith(u'.'))
        longest.chop(1), longest += u'a';
    EXPECT_TRUE(isGatewayHost(longest)) << longest.size();
    EXPECT_FALSE(isGatewayHost(longest + u'b'));
}

} // namespace
} // namespace talvo
