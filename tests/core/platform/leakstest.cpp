#include "core/platform/leaks.h"

#include "secretforms.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::base64Of;
using test::byteEscapes;
using test::hexOf;
using test::percentEveryByte;

const QString secretName = QStringLiteral("deploy-key");
// Holds a space, "&" and "?" so that every percent form differs, and its base64 holds "/".
const QString secretValue = QStringLiteral("Tr0ub4dor&3 horse?");
const QByteArray secretBytes = secretValue.toUtf8();

QStringList namesOf(const QList<Leaks::Hit> &hits)
{
    QStringList names;
    for (const Leaks::Hit &hit : hits)
        names.append(hit.name);
    return names;
}

struct FormCase
{
    const char *form;
    QString encoded;
    QString how;
};

void PrintTo(const FormCase &row, std::ostream *out) { *out << row.form; }

class LeakFormsTest : public testing::TestWithParam<FormCase>
{ };

// Each form stands between angle brackets in a line; the finder must name the form and
// redaction must replace exactly the encoded text, leaving the rest of the line alone.
TEST_P(LeakFormsTest, FindsAndMasksTheWholeEncodedForm)
{
    const Leaks leaks({{secretName, secretValue}, {QStringLiteral("other"), QStringLiteral("unrelated-value")}});
    const QString line = QStringLiteral("push to <%1> failed").arg(GetParam().encoded);

    EXPECT_EQ(leaks.find(line), (QList<Leaks::Hit>{{secretName, GetParam().how}}));
    EXPECT_EQ(leaks.redact(line), QStringLiteral("push to <[vault: deploy-key]> failed"));
}

const QString base64Value = base64Of(secretBytes); // "VHIwdWI0ZG9yJjMgaG9yc2U/"

INSTANTIATE_TEST_SUITE_P(
    Forms, LeakFormsTest,
    testing::Values(
        FormCase{"plain", secretValue, QString()}, FormCase{"base64", base64Value, QStringLiteral("base64")},
        FormCase{"base64UrlSafe", QString(base64Value).replace(u'/', u'_'), QStringLiteral("base64")},
        FormCase{"hexLower", hexOf(secretBytes), QStringLiteral("hex")},
        FormCase{"hexUpper", hexOf(secretBytes).toUpper(), QStringLiteral("hex")},
        FormCase{"percentReserved", QStringLiteral("Tr0ub4dor%263%20horse%3F"), QStringLiteral("URL-encoded")},
        FormCase{"percentLowerCase", QStringLiteral("Tr0ub4dor%263%20horse%3f"), QStringLiteral("URL-encoded")},
        FormCase{"percentEveryByte", percentEveryByte(secretBytes), QStringLiteral("URL-encoded")},
        FormCase{"formEncoded", QStringLiteral("Tr0ub4dor%263+horse%3F"), QStringLiteral("URL-encoded")},
        // Only some characters escaped: no needle matches, the decoded text does.
        FormCase{"percentPartial", QStringLiteral("Tr0ub4dor&3%20horse?"), QStringLiteral("URL-encoded")},
        FormCase{"base64InUrl", QStringLiteral("https://example.test/cb?t=VHIwdWI0ZG9yJjMgaG9yc2U%2F&x=1"),
                 QStringLiteral("base64 in URL-encoded")},
        FormCase{"backslashX", byteEscapes(secretBytes, QStringLiteral("\\x"), QString()), QStringLiteral("hex")},
        FormCase{"zeroX", byteEscapes(secretBytes, QStringLiteral("0x"), QStringLiteral(", ")), QStringLiteral("hex")},
        // A hexadecimal run of odd length is tried without its first and its last digit.
        FormCase{"oddHexLeadingDigit", u'7' + hexOf(base64Value.toLatin1()), QStringLiteral("base64 in hex")},
        FormCase{"oddHexTrailingDigit", hexOf(base64Value.toLatin1()) + u'7', QStringLiteral("base64 in hex")}),
    [](const testing::TestParamInfo<FormCase> &info) { return std::string(info.param.form); });

TEST(LeaksTest, FindsBase64InsideLongerTokensAtEveryAlignment)
{
    const Leaks leaks({{secretName, secretValue}});
    for (const QByteArray &prefix :
         {QByteArray(), QByteArray("a"), QByteArray("ab"), QByteArray("abc"), QByteArray("abcd")}) {
        SCOPED_TRACE(prefix.size());
        const QString line = QStringLiteral("Authorization: Basic ") + base64Of(prefix + secretBytes + "!tail");
        EXPECT_EQ(leaks.find(line), (QList<Leaks::Hit>{{secretName, QStringLiteral("base64")}}));
        const QString masked = leaks.redact(line);
        EXPECT_TRUE(masked.startsWith(QStringLiteral("Authorization: Basic "))) << masked.toStdString();
        EXPECT_TRUE(leaks.find(masked).isEmpty()) << masked.toStdString();
    }
}

// A secret that opens with U+FEFF is found where only its decoded form shows it.
TEST(LeaksTest, ASecretOpeningWithUFeffIsFoundDecoded)
{
    const Leaks leaks({{secretName, QChar(0xFEFF) + secretValue}});
    const QString line = QStringLiteral("push to <%EF%BB%BFTr0ub4dor&3 horse?> failed");
    EXPECT_EQ(leaks.find(line), (QList<Leaks::Hit>{{secretName, QStringLiteral("URL-encoded")}}));
    const QString masked = leaks.redact(line);
    EXPECT_TRUE(masked.contains(QStringLiteral("[vault: deploy-key]"))) << masked.toStdString();
    EXPECT_FALSE(masked.contains(QStringLiteral("Tr0ub4dor"))) << masked.toStdString();
}

TEST(LeaksTest, TextWithoutSecretsComesBackUnchanged)
{
    const Leaks leaks({{secretName, secretValue}});
    const QString text =
        QStringLiteral("GET https://example.test/a%20b?q=x+y HTTP/1.1\r\n"
                       "token: c29tZXRoaW5nIGVsc2UgZW50aXJlbHk=\n"
                       "sha 0123456789abcdef0123456789abcdef0\n"
                       "bytes \\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07 and 0x10 0x11 0x12 0x13 0x14 0x15 0x16 0x17\n"
                       "wrapped:\n  QUJDREVGR0hJSktM\n  TU5PUFFSU1RVVldY\n"
                       "ünïcödé \u2028 end\n");
    EXPECT_TRUE(leaks.find(text).isEmpty());
    EXPECT_EQ(leaks.redact(text), text);
}

TEST(LeaksTest, EmptyFinderFindsNothingAndMasksNothing)
{
    const Leaks leaks = Leaks::empty();
    const QString text = secretValue + u' ' + base64Value;
    EXPECT_TRUE(leaks.needles().isEmpty());
    EXPECT_TRUE(leaks.find(text).isEmpty());
    EXPECT_EQ(leaks.redact(text), text);
    EXPECT_TRUE(Leaks(QMap<QString, QString>{}).find(text).isEmpty());
}

TEST(LeaksTest, SecretThatIsAPrefixOfAnotherNeverSplitsTheLongerOne)
{
    const Leaks leaks({{QStringLiteral("short"), QStringLiteral("password1234")},
                       {QStringLiteral("long"), QStringLiteral("password12345678")}});

    EXPECT_EQ(leaks.redact(QStringLiteral("login password12345678 failed")),
              QStringLiteral("login [vault: long] failed"));
    EXPECT_EQ(leaks.redact(QStringLiteral("login password1234 failed")), QStringLiteral("login [vault: short] failed"));
    EXPECT_EQ(namesOf(leaks.find(QStringLiteral("password12345678"))),
              (QStringList{QStringLiteral("long"), QStringLiteral("short")}));
    EXPECT_EQ(namesOf(leaks.find(QStringLiteral("password1234"))), QStringList{QStringLiteral("short")});
}

TEST(LeaksTest, OverlappingSecretsAreBothFoundAndNeitherSurvivesMasking)
{
    const QString first = QStringLiteral("alpha-secret-1234");
    const QString second = QStringLiteral("secret-1234-omega");
    const Leaks leaks({{QStringLiteral("a"), first}, {QStringLiteral("b"), second}});
    const QString text = QStringLiteral("x alpha-secret-1234-omega y");

    EXPECT_EQ(namesOf(leaks.find(text)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const QString masked = leaks.redact(text);
    EXPECT_FALSE(masked.contains(first));
    EXPECT_FALSE(masked.contains(second));
    EXPECT_TRUE(leaks.find(masked).isEmpty()) << masked.toStdString();
    EXPECT_TRUE(masked.startsWith(QStringLiteral("x [vault: a]")));
}

TEST(LeaksTest, LetterCaseIsIgnoredOnlyForHexAndPercentForms)
{
    const QByteArray value("CaseSecret-zz"); // its hexadecimal form holds letters
    const Leaks leaks({{QStringLiteral("case"), QString::fromLatin1(value)}});
    const struct
    {
        QString text;
        bool found;
    } cases[] = {
        {QStringLiteral("CaseSecret-zz"), true},
        {QStringLiteral("casesecret-zz"), false},
        {QStringLiteral("CASESECRET-ZZ"), false},
        {base64Of(value), true},
        {base64Of(value).toLower(), false},
        {base64Of(value).toUpper(), false},
        {hexOf(value).toUpper(), true},
        // Shifted by half a byte inside a longer run, so only the needle itself can match.
        {u'1' + hexOf(value).toUpper() + u'0', true},
        {percentEveryByte(value).toLower(), true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(!leaks.find(row.text).isEmpty(), row.found);
        EXPECT_EQ(leaks.redact(row.text) == row.text, !row.found);
    }
}

TEST(LeaksTest, TokenHoldingTwoSecretsGetsOneLabelNamingBoth)
{
    const Leaks leaks({{QStringLiteral("alpha"), QStringLiteral("first-secret")},
                       {QStringLiteral("bravo"), QStringLiteral("other-secret")}});
    // Each value has one character escaped, so no needle stands in the text itself.
    const QString text = QStringLiteral("open https://example.test/?a=first%2Dsecret&b=other%2dsecret now");
    EXPECT_EQ(leaks.redact(text), QStringLiteral("open [vault: alpha, bravo] now"));
}

TEST(LeaksTest, Base64KeyWrappedOverLinesIsMaskedFromItsAssignmentLine)
{
    const QByteArray key = QByteArray("-----private key material, 48 bytes long-------");
    const QString encoded = base64Of(key); // 64 characters
    const QString text = QStringLiteral("config loaded\nprivate_key: %1\n    %2\n    \"%3\",\nend of config")
                             .arg(encoded.left(20), encoded.mid(20, 24), encoded.mid(44));
    const Leaks leaks({{QStringLiteral("signing"), QString::fromLatin1(key)}});

    EXPECT_EQ(leaks.redact(text),
              QStringLiteral("config loaded\n[vault: signing]\n[vault: signing]\n"
                             "[vault: signing]\nend of config"));
}

TEST(LeaksTest, SecretsNoTokenHoldsMaskTheirLineOrElseTheWholeText)
{
    const Leaks leaks({{secretName, secretValue},
                       // Two lines of seven bytes: no line of it is long enough to be a needle.
                       {QStringLiteral("split"), QStringLiteral("abcdefg\nhijklmn")}});
    const struct
    {
        QString text;
        QString masked;
    } cases[] = {
        // A query with "+" for its space: found only once "+" is read as a space.
        {QStringLiteral("first line\nGET /search?q=Tr0ub4dor&3+horse?\nlast line"),
         QStringLiteral("first line\n[vault: deploy-key]\nlast line")},
        // The escape keeps the value needle out and the line feed splits it over two lines.
        {QStringLiteral("abcdefg\nhijk%6Cmn"), QStringLiteral("[vault: split]")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_FALSE(leaks.find(row.text).isEmpty());
        EXPECT_EQ(leaks.redact(row.text), row.masked);
    }
}

// Realistic secrets and the ways programs print them; each masked line keeps its frame.
TEST(LeaksTest, RealisticSecretsAreMaskedInEveryEncoding)
{
    const QMap<QString, QString> secrets{
        {QStringLiteral("openai"), QStringLiteral("sk-proj-4fQ9xZ2LmN8vR1tY6uW3eB7cK0")},
        {QStringLiteral("db"), QStringLiteral("p@ss\"w/rd\\Zürich-42")},
        {QStringLiteral("aws"), QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY")},
    };
    const Leaks leaks(secrets);
    const auto jsonString = [](const QString &value) {
        // What a JSON writer prints inside the quotes.
        const QByteArray document = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(document.mid(2, document.size() - 4));
    };
    const struct
    {
        const char *form;
        QString name;
        QString printed;
    } cases[] = {
        {"plain", QStringLiteral("openai"), secrets[QStringLiteral("openai")]},
        {"JSON writer", QStringLiteral("db"), jsonString(secrets[QStringLiteral("db")])},
        {"JSON with escaped slashes", QStringLiteral("aws"),
         QStringLiteral("wJalrXUtnFEMI\\/K7MDENG\\/bPxRfiCYEXAMPLEKEY")},
        {"JSON with ASCII escapes", QStringLiteral("db"), QStringLiteral("p@ss\\\"w\\/rd\\\\Z\\u00FCrich-42")},
        {"base64", QStringLiteral("openai"), base64Of(secrets[QStringLiteral("openai")].toUtf8())},
        {"hex", QStringLiteral("aws"), hexOf(secrets[QStringLiteral("aws")].toUtf8())},
        {"percent", QStringLiteral("db"), percentEveryByte(secrets[QStringLiteral("db")].toUtf8())},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.form);
        const QString line = QStringLiteral("{\"config\":{\"key\":\"%1\"},\"ok\":true}").arg(row.printed);
        const QList<Leaks::Hit> hits = leaks.find(line);
        ASSERT_EQ(hits.size(), 1);
        EXPECT_EQ(hits.front().name, row.name);
        const QString masked = leaks.redact(line);
        EXPECT_TRUE(masked.startsWith(QStringLiteral("{\"config\":{\"key\":\"[vault: %1]").arg(row.name)))
            << masked.toStdString();
        EXPECT_TRUE(masked.endsWith(QStringLiteral("\"},\"ok\":true}"))) << masked.toStdString();
        EXPECT_TRUE(leaks.find(masked).isEmpty()) << masked.toStdString();
    }
}

TEST(LeaksTest, KeyPrintedWithWindowsLineEndsIsMaskedLineByLine)
{
    const QByteArray key = QByteArray("-----another key of forty-eight bytes, exactly--");
    const QString encoded = base64Of(key);
    const Leaks leaks({{QStringLiteral("signing"), QString::fromLatin1(key)}});
    const QString text = QStringLiteral("loaded\r\nkey: %1\r\n  %2\r\n  %3\r\nend of key\r\n")
                             .arg(encoded.left(20), encoded.mid(20, 24), encoded.mid(44));
    EXPECT_EQ(leaks.redact(text).toStdString(),
              "loaded\r\n[vault: signing]\r\n[vault: signing]\r\n[vault: signing]\r\nend of key\r\n");
}

TEST(LeaksTest, OnlyTellingLinesOfASecretAreNeedles)
{
    const QString pem = QStringLiteral("-----BEGIN PRIVATE KEY-----\n"
                                       "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"
                                       "        \n"
                                       "PATH} ,\n"
                                       "-----END PRIVATE KEY-----");
    QStringList texts;
    for (const Leaks::Needle &needle : Leaks::needles(QStringLiteral("pem"), pem)) {
        if (needle.how.isEmpty())
            texts.append(needle.text);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC")));
    for (const QString &innocent :
         {QStringLiteral("-----BEGIN PRIVATE KEY-----"), QStringLiteral("-----END PRIVATE KEY-----"),
          QStringLiteral("        "), QStringLiteral("PATH} ,")})
        EXPECT_FALSE(texts.contains(innocent)) << innocent.toStdString();

    const Leaks leaks({{QStringLiteral("pem"), pem}});
    const QString innocent = QStringLiteral("-----BEGIN PRIVATE KEY----- is how a key starts; PATH} , too");
    EXPECT_EQ(leaks.redact(innocent), innocent);
}

TEST(LeaksTest, EncodedTextsWithoutSecretsComeBackByteForByte)
{
    const Leaks leaks({{QStringLiteral("openai"), QStringLiteral("sk-proj-4fQ9xZ2LmN8vR1tY6uW3eB7cK0")},
                       {QStringLiteral("db"), QStringLiteral("p@ss\"w/rd\\Zürich-42")}});
    const QString texts[] = {
        QStringLiteral("https://example.test/v1/jobs?since=2024-05-01T10%3A00%3A00Z&q=a+b#frag"),
        QStringLiteral("00000000  7f 45 4c 46 02 01 01 00  00 00 00 00 00 00 00 00  |.ELF............|\r\n"
                       "deadbeefcafebabe0123456789abcdef00ff"),
        QStringLiteral("{\"path\":\"C:\\\\Users\\\\me\",\"url\":\"https:\\/\\/x.test\\/a\",\"name\":\"Z\\u00fcrich\"}"),
        QStringLiteral("line one\r\nline two\r\n\r\n"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(leaks.find(text).isEmpty());
        EXPECT_EQ(leaks.redact(text), text);
    }
}

} // namespace
} // namespace talvo
