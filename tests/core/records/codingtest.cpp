/*
 * Checks the field tables that turn JSON into records and back, along with the date and base64
 * coders beneath them. Two made-up records, one nested in the other, stand in for real ones: their
 * coders hand over to tables built from recordFields, and most tests go through those with
 * fromJson and encodeJson. Failures are expected as a DecodeError naming the path to the offending
 * key. Some tests read a parsed value and others read bytes directly, since the two take different
 * routes and the byte route shares short texts between reads.
 */
#include "core/records/coding/fields.h"
#include "core/records/coding/internetdate.h"

#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Has no fallback in its names below, so an unknown text such as "Red" is an error.
enum class Colour { red, green };
// The value other has no text of its own among the entries; it is reached only as the fallback.
enum class Shape { round, square, other };

} // namespace

// A specialization has to be declared in the namespace of its template, so the unnamed namespace
// is closed around these two and opened again afterwards.
template<>
struct EnumNames<Colour>
{
    static constexpr EnumEntry<Colour> entries[] = {{Colour::red, "red"}, {Colour::green, "green"}};
};
template<>
struct EnumNames<Shape>
{
    static constexpr EnumEntry<Shape> entries[] = {{Shape::round, "round"}, {Shape::square, "square"}};
    // Takes in any text not listed above, such as "hexagon". A value that is not text at all still
    // fails.
    static constexpr Shape fallback = Shape::other;
};

namespace {

using namespace Qt::StringLiterals;

// The name is required and the count is not, which the lenient cases use to make elements that
// fail for one or the other.
struct Inner
{
    QString name;
    std::optional<qint64> count;
    bool operator==(const Inner &) const = default;
};

// Has a member for each kind of field the tables support, so that one record exercises them all.
struct Sample
{
    QString id;
    qint64 size = 0;
    std::optional<QString> title;
    std::optional<QDateTime> when;
    Colour colour = Colour::red;
    Shape shape = Shape::round;
    bool shown = false;
    std::optional<Inner> inner;
    std::optional<QList<Inner>> inners;
    QList<QString> tags;
    std::optional<QMap<QString, QString>> labels;
    std::optional<QUrl> link;
    std::optional<QString> nullable;
    bool operator==(const Sample &) const = default;
};

// The definitions need the field tables, and Sample's table needs the coder of Inner, so all four
// functions are declared before either table.
void decodeJson(const QJsonValue &parsedJson, Inner &value);
QJsonValue encodeJson(const Inner &value);
void decodeJson(const QJsonValue &parsedJson, Sample &value);
QJsonValue encodeJson(const Sample &value);

const auto innerFields = recordFields<Inner>(field("name", &Inner::name), field("count", &Inner::count));

// The modifiers differ in what they forgive. orDefault covers a missing key but not a wrong type,
// so "shown":1 fails. lenient empties a value that cannot be read, droppingBadElements leaves out
// single elements of a list, and writeNull writes an empty optional as null where the others leave
// the key out.
const auto sampleFields = recordFields<Sample>(
    field("id", &Sample::id), field("size", &Sample::size), field("title", &Sample::title),
    field("when", &Sample::when), field("colour", &Sample::colour), field("shape", &Sample::shape),
    field("shown", &Sample::shown).orDefault(true), field("inner", &Sample::inner).lenient(),
    field("inners", &Sample::inners).droppingBadElements(), field("tags", &Sample::tags).orDefault({}),
    field("labels", &Sample::labels), field("link", &Sample::link), field("nullable", &Sample::nullable).writeNull());

void decodeJson(const QJsonValue &parsedJson, Inner &value) { innerFields.decode(parsedJson, value); }
QJsonValue encodeJson(const Inner &value) { return innerFields.encode(value); }
void decodeJson(const QJsonValue &parsedJson, Sample &value) { sampleFields.decode(parsedJson, value); }
QJsonValue encodeJson(const Sample &value) { return sampleFields.encode(value); }

QJsonValue parsedJson(const char *text) { return parseJson(QByteArray(text)); }

TEST(Coding, RoundTripKeepsEveryFieldAndLeavesAbsentOptionalsOut)
{
    // The size is 2^53 + 1, which a double cannot hold: passing through one would give
    // 9007199254740992. The key "ignored" matches no field and must be skipped without an error.
    const char *text = R"({"id":"a","size":9007199254740993,"title":"T","when":"2026-03-01T09:30:00Z",
        "colour":"green","shape":"square","shown":false,"inner":{"name":"n","count":2},
        "inners":[{"name":"x"}],"tags":["p","q"],"labels":{"k":"v"},"link":"https://example.com/a?b=1",
        "nullable":null,"ignored":1})";
    const auto sample = fromJson<Sample>(parsedJson(text));
    EXPECT_EQ(sample.size, 9007199254740993LL);
    EXPECT_EQ(sample.when, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    // The expected output is the input less its unknown key. "nullable" stays, because that field
    // writes its null.
    QJsonObject expected = parsedJson(text).toObject();
    expected.remove(QStringLiteral("ignored"));
    EXPECT_EQ(encodeJson(sample), QJsonValue(expected));

    // Has only the required keys. Reading gives shown as true, from the field's default and not
    // from the member's initial false, and writing then spells out shown, tags and nullable.
    const auto minimal = fromJson<Sample>(parsedJson(R"({"id":"a","size":1,"colour":"red","shape":"round"})"));
    EXPECT_TRUE(minimal.shown);
    EXPECT_FALSE(minimal.title.has_value());
    EXPECT_EQ(
        encodeJson(minimal),
        parsedJson(R"({"id":"a","size":1,"colour":"red","shape":"round","shown":true,"tags":[],"nullable":null})"));
}

TEST(Coding, FailuresNameTheKey)
{
    const struct
    {
        const char *text;
        // An element is named by its index and a map entry by its key, as in "tags[1]" and
        // "labels.k". Numbers are not rounded or clamped to fit, so both 1.5 and 1e30 fail as a
        // size. An object in place of the inners list fails as a whole, since only elements inside
        // a list can be dropped.
        const char *path;
    } cases[] = {
        {R"({"size":1,"colour":"red","shape":"round"})", "id"},
        {R"({"id":null,"size":1,"colour":"red","shape":"round"})", "id"},
        {R"({"id":3,"size":1,"colour":"red","shape":"round"})", "id"},
        {R"({"id":"a","size":1.5,"colour":"red","shape":"round"})", "size"},
        {R"({"id":"a","size":1e30,"colour":"red","shape":"round"})", "size"},
        {R"({"id":"a","size":"1","colour":"red","shape":"round"})", "size"},
        {R"({"id":"a","size":1,"colour":"Red","shape":"round"})", "colour"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","shown":1})", "shown"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","when":"2026-03-01T09:30:00.5Z"})", "when"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","when":"2026-03-01T09:30:00"})", "when"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","when":1772357400})", "when"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","tags":["a",2]})", "tags[1]"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","inners":{}})", "inners"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","labels":{"k":1}})", "labels.k"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","link":"http://a b"})", "link"},
        {R"({"id":"a","size":1,"colour":"red","shape":"round","link":""})", "link"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            fromJson<Sample>(parsedJson(c.text));
            // Reached only when nothing was thrown; without it, a text that wrongly decodes would
            // pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath(), QLatin1StringView(c.path));
            EXPECT_TRUE(error.sentence().contains(QLatin1StringView(c.path)));
        }
    }
}

TEST(Coding, LeniencyAndFallbacks)
{
    // The inner object lacks its name and is emptied. Of the five inners, the name 5, the bare 7
    // and the count 0.5 each cost their whole element, which leaves "ok" and "last".
    const auto sample = fromJson<Sample>(parsedJson(
        R"({"id":"a","size":1,"colour":"red","shape":"hexagon","inner":{"count":1},
            "inners":[{"name":"ok"},{"name":5},7,{"name":"ok2","count":0.5},{"name":"last"}]})"));
    EXPECT_EQ(sample.shape, Shape::other);
    EXPECT_FALSE(sample.inner.has_value());
    ASSERT_TRUE(sample.inners.has_value());
    ASSERT_EQ(sample.inners->size(), 2);
    EXPECT_EQ(sample.inners->at(1).name, QStringLiteral("last"));
    // The fallback is for unknown texts; a number is still an error.
    EXPECT_THROW(fromJson<Sample>(parsedJson(R"({"id":"a","size":1,"colour":"red","shape":5})")), DecodeError);
}

TEST(Coding, ParsesAnyTopLevelValue)
{
    EXPECT_TRUE(parseJson(" null ").isNull());
    EXPECT_EQ(parseJson("\"x\"").toString(), QStringLiteral("x"));
    EXPECT_FALSE(fromJsonOrNull<Sample>("null").has_value());
    // A second value after the first, as in "1 2", is refused as firmly as a text cut short.
    for (const char *bad : {"", "nul", "{", "1 2", "<html>"})
        EXPECT_THROW(parseJson(bad), DecodeError) << bad;
    EXPECT_EQ(serializeJson(QJsonValue(QJsonValue::Null)), QByteArray("null"));
}

// Short texts are shared between records that read the same bytes; texts that only differ
// in their middle, by an escape or beyond the short ones' length must still read as their own.
TEST(Coding, EachTextReadsAsItsOwnBytesWhateverWasReadBefore)
{
    // The lengths sit on both sides of likely limits, 7 and 8 characters and then 24 and 25, and
    // some texts need more than one byte for a character or an escape in JSON. A null QString
    // equals an empty one, so it survives the comparison.
    QStringList texts = {
        QString(), u"d"_s,          u"dev"_s,     u"caf\u00e9"_s, u"\u00e9"_s,         u"a\"b"_s,
        u"a\nb"_s, u"\U0001F642"_s, u"sevenab"_s, u"eightabc"_s,  u"x"_s.repeated(24), u"x"_s.repeated(25)};
    // Gives ten distinct names repeated thirty times among 300 distinct ids, so that repeats and
    // new texts keep alternating.
    for (int i = 0; i < 300; ++i) {
        // Same first and last eight bytes and length: only the middle tells them apart.
        texts.append(u"repoName/"_s + QString::number(i % 10) + u"/branches"_s);
        // Short texts that differ only in their last digits.
        texts.append(u"j-"_s + QString::number(i));
    }
    // Each text comes a second time, and the second half is reversed so that the repeats follow
    // different neighbours than before.
    QStringList doubled = texts + texts;
    std::reverse(doubled.begin() + texts.size(), doubled.end());
    const QByteArray bytes = toJsonBytes(QList<QString>(doubled));
    // The second round starts with whatever the first left shared, and must read the same.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(fromJson<QList<QString>>(bytes), QList<QString>(doubled));
}

// Maps read from bytes keep the last of a key given twice, and a failure names the first
// failing key in key order, whatever order the members came in.
TEST(Coding, MapsFromBytesReadTheLastOfAKey)
{
    using Map = QMap<QString, qint64>;
    const struct
    {
        const char *text;
        std::optional<Map> expected;
        // The path expected in the error, used only when expected is empty. With both "b" and "a"
        // unreadable, "a" is named although "b" comes first in the text. A list in place of the
        // map fails at the top, where the path is empty.
        const char *failingKey;
    } cases[] = {
        {R"({"b":2,"a":1})", Map{{u"a"_s, 1}, {u"b"_s, 2}}, nullptr}, {R"({})", Map{}, nullptr},
        {R"({"a":"one","a":1})", Map{{u"a"_s, 1}}, nullptr},          {R"({"a":1,"a":"one"})", std::nullopt, "a"},
        {R"({"c":3,"b":"two","a":"one"})", std::nullopt, "a"},        {R"([1])", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected) {
            // Reads the bytes directly and not through parsedJson(), because the rule for repeated
            // keys belongs to this route. An unreadable value does no harm when a later one for
            // the same key replaces it.
            EXPECT_EQ(fromJson<Map>(QByteArray(c.text)), *c.expected);
            continue;
        }
        try {
            fromJson<Map>(QByteArray(c.text));
            ADD_FAILURE() << "read";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath(), QString::fromUtf8(c.failingKey));
        }
    }
}

TEST(Coding, BytesAreStrictStandardBase64)
{
    const struct
    {
        QJsonValue json;
        std::optional<QByteArray> expected;
    } cases[] = {
        {QStringLiteral("aGk="), QByteArray("hi")}, {QStringLiteral(""), QByteArray()},
        {QStringLiteral("aGk"), std::nullopt}, // no padding
        {QStringLiteral("aG k="), std::nullopt}, // a space
        {QStringLiteral("-_8="), std::nullopt}, // the URL-safe alphabet
        {QStringLiteral("aGé="), std::nullopt},     {QJsonValue(3), std::nullopt},
    };
    for (const auto &c : cases) {
        QByteArray decoded;
        if (c.expected) {
            // The namespace has to be spelled out: the overloads for Inner and Sample in the
            // unnamed namespace hide the ones outside it, and Qt's argument types do not lead the
            // lookup to talvo.
            talvo::decodeJson(c.json, decoded);
            EXPECT_EQ(decoded, *c.expected) << c.json.toString().toStdString();
            // Writing must give back the very same text, padding included.
            EXPECT_EQ(talvo::encodeJson(decoded), c.json);
        } else {
            EXPECT_THROW(talvo::decodeJson(c.json, decoded), DecodeError) << c.json.toString().toStdString();
        }
    }
}

TEST(InternetDate, ReadsOnlyWholeSecondsWithAZone)
{
    // The one instant behind the accepted rows: 11:30 at +02:00 and 04:00 at -05:30 are both 09:30
    // in UTC.
    const QDateTime nineThirty(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    constexpr auto refused = DateFraction::refused;
    constexpr auto allowed = DateFraction::allowed;
    const struct
    {
        const char *text;
        // Decides only whether a fraction may appear. The zone is required either way, with a
        // colon in its offset, and a point must be followed by plain ASCII digits.
        DateFraction fraction;
        // Digits past the millisecond are cut and not rounded: .123987 gives 123 ms, where
        // rounding would give 124.
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2026-03-01T09:30:00Z", refused, nineThirty},
        {"2026-03-01T11:30:00+02:00", refused, nineThirty},
        {"2026-03-01T04:00:00-05:30", refused, nineThirty},
        {"2026-03-01T09:30:00.000Z", refused, std::nullopt},
        {"2026-03-01T09:30:00", refused, std::nullopt},
        {"2026-03-01 09:30:00Z", refused, std::nullopt},
        {"2026-02-30T09:30:00Z", refused, std::nullopt},
        {"2026-03-01T24:00:00Z", refused, std::nullopt},
        {"2026-03-01T09:30:00+0200", refused, std::nullopt},
        {"２０２６-03-01T09:30:00Z", refused, std::nullopt},
        {"2026-03-01", refused, std::nullopt},
        {"", refused, std::nullopt},
        // Fractions, kept to the millisecond, before either kind of zone.
        {"2026-03-01T09:30:00Z", allowed, nineThirty},
        {"2026-03-01T09:30:00.250Z", allowed, nineThirty.addMSecs(250)},
        {"2026-03-01T11:30:00.5+02:00", allowed, nineThirty.addMSecs(500)},
        {"2026-03-01T09:30:00.123987Z", allowed, nineThirty.addMSecs(123)},
        {"2026-03-01T09:30:00.Z", allowed, std::nullopt},
        {"2026-03-01T09:30:00.25", allowed, std::nullopt},
        {"2026-03-01T09:30:00.25+0200", allowed, std::nullopt},
        {"2026-03-01T09:30:00.2５Z", allowed, std::nullopt},
    };
    // Texts are read both as Qt's strings and as the UTF-8 bytes of a parsed document.
    for (const auto &c : cases) {
        EXPECT_EQ(parseInternetDate(QString::fromUtf8(c.text), c.fraction), c.expected) << c.text;
        EXPECT_EQ(parseInternetDate(QByteArrayView(c.text), c.fraction), c.expected) << c.text;
    }
    // Writing converts to UTC and drops the fraction without rounding, so 11:30:05.700 at two
    // hours ahead becomes 09:30:05Z.
    EXPECT_EQ(formatInternetDate(QDateTime(QDate(2026, 3, 1), QTime(11, 30, 5, 700), QTimeZone(7200))),
              QStringLiteral("2026-03-01T09:30:05Z"));
}

} // namespace
} // namespace talvo
