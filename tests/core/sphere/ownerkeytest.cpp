// The canonical JSON writer, the owner key in the keyring, and the tokens and cards it signs,
// against the RFC 8032 section 7.1 test 1 key.
#include "core/sphere/ownerkey.h"
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/ed25519.h"
#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/records/coding/json.h"
#include "core/sphere/canonicaljson.h"
#include "core/sphere/formfield.h"

#include "support/awaittask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;

// The seed and the public key are 32 bytes each, written as base64url without padding, which makes
// 43 characters. The fingerprint is the prefix "ed25519:" followed by 43 more.
const QString rfcSeed = QStringLiteral("nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A");
const QString rfcPublic = QStringLiteral("11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo");
const QString rfcFingerprint = QStringLiteral("ed25519:If4x36FUomFia_hUBG_SJxt77UtqvkWqWId-9H-XIbk");

// The decoded value is used without a check because the seed is a constant known to decode.
OwnerKey rfcKey() { return OwnerKey(crypto::Ed25519PrivateKey::fromRaw(*crypto::decodeBase64Url(rfcSeed))); }

// Uses the service name OwnerKey itself uses, so the tests read and write the very entries that
// load() works with.
KeychainVault ownerVault() { return KeychainVault(OwnerKey::keyringService, QStringLiteral("Talvo owner")); }

// The keyring may outlive a test, so each test takes an owner nobody has used. Otherwise load()
// could find an older key where the test expects none.
QString uniqueOwner() { return QStringLiteral("owner-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(CanonicalJsonTest, WritesOneTextPerValue)
{
    struct Case
    {
        QJsonValue value;
        const char *expected;
    } cases[] = {
        {parseJson("9007199254740993"), "9007199254740993"},
        {QJsonValue(qint64(9007199254740993)), "9007199254740993"},
        {2.9, "2"},
        {-2.9, "-2"},
        {1e300, "9223372036854775807"},
        {-1e300, "-9223372036854775808"},
        {true, "true"},
        {QJsonValue(), "null"},
        {QJsonValue(QJsonValue::Undefined), "null"},
        {QJsonObject(), "{}"},
        {QJsonArray(), "[]"},
        {parseJson(R"({"b":1,"a":[true,null,"x"]})"), R"({"a":[true,null,"x"],"b":1})"},
        {QString::fromUtf8("\t\x1b/\xc3\xa9\xe2\x80\xa8\"\\\b\f\n\r"),
         "\"\\t\\u001b/\xc3\xa9\xe2\x80\xa8\\\"\\\\\\b\\f\\n\\r\""},
        {QString(QChar(0xD800)), "\"\xef\xbf\xbd\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canonicalJSONData(c.value), QByteArray(c.expected)) << c.expected;
}

TEST(CanonicalJsonTest, SortsKeysByUtf16Units)
{
    QJsonObject object;
    // The keys stand in the order expected in the output. "a" comes before "a" with a NUL, and
    // that before "ab": a prefix goes first, and NUL is the lowest unit.
    const QStringList keys{QStringLiteral("B"),   QStringLiteral("a"),  QString(QStringLiteral("a")) + QChar(0),
                           QStringLiteral("ab"),  QString(QChar(0xE9)), QString::fromUtf8("\xf0\x9f\x98\x80"),
                           QString(QChar(0xE000))};
    // Inserted back to front, so that the order of insertion cannot produce the right answer by
    // chance.
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        object.insert(*it, 0);
    QStringList written;
    for (const QString &key : keys)
        written.append(jsonQuoted(key) + QStringLiteral(":0"));
    // The emoji's surrogates (D83D...) sort before U+E000, though its scalar is greater.
    EXPECT_EQ(canonicalJSON(object), QLatin1Char('{') + written.join(QLatin1Char(',')) + QLatin1Char('}'));
    // The loop above builds its expectation with jsonQuoted too and so only proves the order. The
    // escape for NUL is checked here against fixed text.
    EXPECT_EQ(jsonQuoted(QString(QStringLiteral("a")) + QChar(0)), QStringLiteral("\"a\\u0000\""));
}

// Raw UTF-16 may hold what UTF-8 cannot: the output is still a function of the text, a verifier
// that reads it and writes it again gets the same bytes, and keys stay in the order it uses.
TEST(CanonicalJsonTest, TextWithLoneSurrogatesAndNulsReadsBackAsItself)
{
    const QString nul(QChar(0));
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    const QString replaced = QString(QChar::ReplacementCharacter);
    const auto object = [](std::initializer_list<std::pair<QString, QJsonValue>> members) {
        QJsonObject made;
        for (const auto &[key, value] : members)
            made.insert(key, value);
        return made;
    };
    // Keys are sorted by what is written and not by what was given: D800 is below E000, but it is
    // written as FFFD and so comes after it. When two keys are written alike, the lower one as
    // given wins. Of "a" + DC00 with 2 and "a" + D800 with 1, the 1 stays; of FFFD with 1 and D800
    // with 2, the 2 stays.
    const struct
    {
        const char *why;
        QJsonValue value;
        QString expected;
    } cases[] = {
        {"a lone half sorts where U+FFFD does", object({{high, 1}, {QString(QChar(0xE000)), 2}}),
         u"{\"\ue000\":2,\"\ufffd\":1}"_s},
        {"two keys written alike: the first as given stands for both", object({{u"a"_s + low, 2}, {u"a"_s + high, 1}}),
         u"{\"a\ufffd\":1}"_s},
        {"a key written like a real U+FFFD one", object({{replaced, 1}, {high, 2}}), u"{\"\ufffd\":2}"_s},
        {"halves in the wrong order", QJsonValue(low + high), u"\"\ufffd\ufffd\""_s},
        {"a high half at the end", QJsonValue(u"x"_s + high), u"\"x\ufffd\""_s},
        {"a pair stays a pair", QJsonValue(QString::fromUtf8("\xf0\x9f\x98\x80")), u"\"\U0001F600\""_s},
        {"NULs in keys and text", object({{u"a"_s + nul, QJsonValue(nul + u"b"_s)}, {u"a"_s, 1}, {nul, 2}}),
         u"{\"\\u0000\":2,\"a\":1,\"a\\u0000\":\"\\u0000b\"}"_s},
        {"nested", QJsonArray{object({{high, QJsonArray{QJsonValue(low)}}})}, u"[{\"\ufffd\":[\"\ufffd\"]}]"_s},
        // U+FEFF is a character like any other, written as itself wherever it stands.
        {"U+FEFF opening a key",
         parseJson("{\"\xEF\xBB\xBF"
                   "e\":\"a\",\"x\":-50,\"y\":-20,\"w\":10,\"h\":10}"),
         u"{\"h\":10,\"w\":10,\"x\":-50,\"y\":-20,\"\uFEFFe\":\"a\"}"_s},
        {"U+FEFF in text", QJsonArray{u"\uFEFFa"_s, u"a\uFEFF"_s, u"\uFEFF"_s + nul + high + high + high},
         u"[\"\uFEFFa\",\"a\uFEFF\",\"\uFEFF\\u0000\ufffd\ufffd\ufffd\"]"_s},
        {"runs of high halves", QJsonValue(high + high + u"x"_s + high + high), u"\"\ufffd\ufffdx\ufffd\ufffd\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray out = canonicalJSONData(c.value);
        // Qt's UTF-8 decoder drops a U+FEFF at the very start of its input. Each of these outputs
        // opens with a quote, brace or bracket, so none is lost here.
        EXPECT_EQ(QString::fromUtf8(out), c.expected);
        // Reading the output and writing it again must change nothing, or a verifier would compute
        // other bytes than the signer did.
        EXPECT_EQ(canonicalJSONData(parseJson(out)), out);
        // Qt's reader drops a U+FEFF that opens a text, which is why signed values are read with ours.
        if (!out.contains("\xEF\xBB\xBF")) {
            // The brackets make a plain string or number into a document any JSON reader takes,
            // and at(0) unwraps it again.
            EXPECT_EQ(canonicalJSONData(QJsonDocument::fromJson("[" + out + "]").array().at(0)), out);
        }
    }
    // jsonQuoted makes the same replacement on its own: one U+FFFD for each lone half.
    EXPECT_EQ(jsonQuoted(low + u"a"_s + high), u"\"\ufffda\ufffd\""_s);
}

TEST(OwnerKeyTest, SignsTheKnownVectors)
{
    // Ed25519 signatures are deterministic: the same key and bytes give the same signature each
    // time, so whole signatures can be compared with fixed text below.
    const OwnerKey key = rfcKey();
    EXPECT_EQ(key.publicKeyText(), rfcPublic);
    EXPECT_EQ(key.fingerprint(), rfcFingerprint);

    const QJsonObject claims{{u"aud"_s, u"talvi-sphere:acme"_s},
                             {u"exp"_s, 1700000300},
                             {u"iat"_s, 1700000000},
                             {u"iss"_s, u"ann"_s},
                             {u"sub"_s, u"ann"_s},
                             {u"jti"_s, u"0b9c2a4e-5f1d-4c3b-9a8e-7d6c5b4a3f2e"_s},
                             {u"scope"_s, u"admin"_s}};
    const QStringList token = key.jwt(claims).split(QLatin1Char('.'));
    ASSERT_EQ(token.size(), 3);
    // The header names the key by its fingerprint in "kid", and its members are in canonical order
    // with no spaces. The signature covers these bytes, so another order would give another token.
    EXPECT_EQ(QByteArray::fromBase64(token.at(0).toLatin1(), QByteArray::Base64UrlEncoding),
              QByteArray(R"({"alg":"EdDSA","kid":")") + rfcFingerprint.toLatin1() + R"(","typ":"JWT"})");
    // The payload is the canonical writing of the claims, whatever order they were listed in.
    EXPECT_EQ(QByteArray::fromBase64(token.at(1).toLatin1(), QByteArray::Base64UrlEncoding), canonicalJSONData(claims));
    EXPECT_EQ(token.at(2), u"Ls1hEWMLFv1A8bFWrUA9rhTIKwDHhQcWiIrrkqT6CYdSBOLI5KcfkdPo-bjN2pTSwTb3KCP-tUxjiJ58YmGcAw"_s);

    // The card already carries a list of signatures. Signing replaces that list instead of adding
    // to it, so exactly one entry is left.
    const QJsonObject card{{u"accepts"_s, QJsonArray{u"run_request"_s, u"share_offer"_s}},
                           {u"name"_s, QString::fromUtf8("Zo\xc3\xab's Talvo")},
                           {u"ownerKey"_s, rfcPublic},
                           {u"sphere"_s, u"acme"_s},
                           {u"talviId"_s, u"talvi-ann"_s},
                           {u"url"_s, u"https://sphere.example.com"_s},
                           {u"signatures"_s, QJsonArray{u"stale"_s, u"entries"_s}}};
    const QJsonObject signedCard = key.signCard(card);
    const QJsonArray signatures = signedCard.value(u"signatures"_s).toArray();
    ASSERT_EQ(signatures.size(), 1);
    EXPECT_EQ(signatures.at(0)[u"signature"_s].toString(),
              u"3psUpbFISw0RQcFl0_XKCH5mIK_i3gKwLilKLzFC3kBYjm-hw8b9AIHyo8r0REenDLwhgcGrB85HbTDBPwRICQ"_s);
    // Signing the signed card gives the same signature again, which holds only because the
    // "signatures" member is left out of the signed bytes.
    const QJsonObject again = key.signCard(signedCard);
    EXPECT_EQ(again.value(u"signatures"_s), signedCard.value(u"signatures"_s));
}

TEST(OwnerKeyTest, LoadsTheStoredKeyAndMakesOneWhenThereIsNone)
{
    const QString owner = uniqueOwner();
    // Nothing is stored for this owner yet, so load() makes a key and stores it. The second load
    // has to find that key and not make another.
    const OwnerKey made = awaitTask(OwnerKey::load(owner));
    EXPECT_EQ(awaitTask(OwnerKey::load(owner)).fingerprint(), made.fingerprint());
    // 8 characters of "ed25519:" and 43 for 32 bytes, since 256 bits at 6 bits a character round
    // up to 43.
    EXPECT_EQ(made.fingerprint().size(), 51);
    // The keyring holds the bare 43 characters, with no padding or line break. A missing entry
    // would count as size 0 and fail the check.
    EXPECT_EQ(awaitTask(ownerVault().read(owner)).value_or(QString()).size(), 43);

    // A key restored by hand, with the line break an editor adds.
    const QString restored = uniqueOwner();
    awaitTask(ownerVault().save(restored, rfcSeed + QStringLiteral("\r\n")));
    EXPECT_EQ(awaitTask(OwnerKey::load(restored)).fingerprint(), rfcFingerprint);
}

TEST(OwnerKeyTest, ConcurrentFirstLoadsMakeOneKey)
{
    const QString owner = uniqueOwner();
    // Both loads are started before either is awaited, so the second begins while the first may
    // still be at work. If each made its own key, one caller would go on signing with a key the
    // keyring no longer holds.
    QCoro::Task<OwnerKey> first = OwnerKey::load(owner);
    QCoro::Task<OwnerKey> second = OwnerKey::load(owner);
    const QString one = awaitTask(std::move(first)).fingerprint();
    EXPECT_EQ(awaitTask(std::move(second)).fingerprint(), one);
}

TEST(OwnerKeyTest, AStoredTextThatIsNoKeyIsKept)
{
    // Four ways to be no key: characters outside the alphabet, 22 characters that decode to only
    // 16 bytes, the right seed with a padding sign, and a single character that decodes to nothing
    // whole.
    for (const QString &stored : {QStringLiteral("not a key!"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA"),
                                  rfcSeed + QStringLiteral("="), QStringLiteral("A")}) {
        const QString owner = uniqueOwner();
        awaitTask(ownerVault().save(owner, stored));
        EXPECT_THROW(awaitTask(OwnerKey::load(owner)), Error) << stored.toStdString();
        // load() must throw and leave the entry alone. Writing a new key over it would destroy
        // what may be a damaged copy of the person's real one.
        EXPECT_EQ(awaitTask(ownerVault().read(owner)), stored);
    }
}

TEST(FormFieldTest, KeepsLettersMarksAndDigitsOfEveryScript)
{
    EXPECT_EQ(formField(u"subject_token"_s, u"a.b-c_d~e"_s), u"subject_token=a.b-c_d~e"_s);
    // The letters é and 日 and the Arabic digit stay as they are. A space becomes %20 and not '+',
    // and '+', '/', '=' and '&' are escaped so that they cannot be taken for form syntax.
    EXPECT_EQ(formField(u"v"_s, QString::fromUtf8("\xc3\xa9\xe6\x97\xa5\xd9\xa3 +/=&")),
              QString::fromUtf8("v=\xc3\xa9\xe6\x97\xa5\xd9\xa3%20%2B%2F%3D%26"));
    EXPECT_EQ(formField(u"v"_s, QString::fromUtf8("e\xcc\x81")), QString::fromUtf8("v=e\xcc\x81"))
        << "a combining mark";
    // An emoji is neither letter, mark nor digit, so each of its four UTF-8 bytes is escaped.
    EXPECT_EQ(formField(u"v"_s, QString::fromUtf8("\xf0\x9f\x98\x80")), u"v=%F0%9F%98%80"_s);
}

TEST(FormFieldTest, ComparesVersionsPartByPart)
{
    // The first differing part decides, so 17.2 beats 17.1.5 in spite of being shorter. If one
    // list is the start of the other, the longer is greater, even when the rest is zero: 17.2.0 is
    // greater than 17.2. Equal lists are not greater.
    struct Case
    {
        QList<qint64> a, b;
        bool greater;
    } cases[] = {{{17, 2}, {17, 1, 5}, true},
                 {{17, 2}, {17, 2}, false},
                 {{17, 2, 0}, {17, 2}, true},
                 {{}, {}, false},
                 {{1}, {}, true},
                 {{}, {1}, false}};
    for (const Case &c : cases)
        EXPECT_EQ(versionIsGreater(c.a, c.b), c.greater);
}

} // namespace
} // namespace talvo
