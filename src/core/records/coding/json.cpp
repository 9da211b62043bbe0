/*
 * Decodes and encodes the plain values that record fields hold, finds a record's keys in an
 * object, and reads and writes whole JSON texts. Each decoder exists for QJsonValue and for
 * JsonView; the two share the helpers for errors, dates, addresses and Base64, so both sources are
 * held to the same rules. A decoder checks the JSON type first and throws a DecodeError on a
 * mismatch, assigning its output only once the value is complete. KeyLocator sorts a record's keys
 * once, and its lookups then only read them.
 */
#include "core/records/coding/json.h"

#include "core/platform/crypto/base64.h"
#include "core/records/coding/fields.h"
#include "core/records/coding/internetdate.h"
#include "core/records/coding/keytable.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

namespace talvo {

namespace {

// The names are worded to fit the "expected … but found …" message. Undefined, which QJsonObject
// gives for an absent key, reads as "nothing".
const char *typeName(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "true or false";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "text";
    case QJsonValue::Array:
        return "a list";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

// The wording must match the QJsonValue version, so that an error reads the same from either
// source. That is why the three number types share one name.
const char *typeName(const JsonView &json)
{
    switch (json.type()) {
    case JsonView::Type::null:
        return "null";
    case JsonView::Type::boolean:
        return "true or false";
    case JsonView::Type::integer:
    case JsonView::Type::bigInteger:
    case JsonView::Type::real:
        return "a number";
    case JsonView::Type::string:
        return "text";
    case JsonView::Type::array:
        return "a list";
    case JsonView::Type::object:
        return "an object";
    case JsonView::Type::undefined:
        break;
    }
    return "nothing";
}

// Returns the error instead of throwing it, so the throw stands at the caller. A null where text
// is wanted gives "expected text but found null".
DecodeError wrongType(const char *found, const char *expected)
{
    return DecodeError(
        QStringLiteral("expected %1 but found %2").arg(QLatin1StringView(expected), QLatin1StringView(found)));
}

DecodeError notWholeNumber() { return DecodeError(QStringLiteral("expected a whole number that fits in 64 bits")); }

DecodeError notADate(const QString &text, DateFraction fraction)
{
    return DecodeError(
        fraction == DateFraction::allowed
            ? QStringLiteral("Not a date: %1").arg(text)
            : QStringLiteral("\u201c%1\u201d is not a date with whole seconds and a time zone").arg(text));
}

// Text is a QStringView or a QByteArrayView, which also picks the parser overload. The QString for
// the message is made only on failure.
template<class Text>
QDateTime dateFromText(Text text, DateFraction fraction)
{
    auto date = parseInternetDate(text, fraction);
    if (!date) {
        if constexpr (std::is_same_v<Text, QByteArrayView>)
            throw notADate(QString::fromUtf8(text), fraction);
        else
            throw notADate(text.toString(), fraction);
    }
    return std::move(*date);
}

QUrl urlFromText(const QString &text)
{
    // Strict mode refuses text that QUrl's tolerant mode would repair, such as a "%" without two
    // hex digits after it.
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodeError(QStringLiteral("\u201c%1\u201d is not a web address").arg(text));
    return url;
}

template<class Text>
QByteArray bytesFromBase64(Text text)
{
    std::optional<QByteArray> decoded = crypto::decodeBase64(text);
    if (!decoded)
        throw DecodeError(QStringLiteral("the text is not Base64"));
    return std::move(*decoded);
}

} // namespace

void throwWrongType(const QJsonValue &json, const char *expected) { throw wrongType(typeName(json), expected); }

void throwWrongType(const JsonView &json, const char *expected) { throw wrongType(typeName(json), expected); }

namespace coding_detail {

void throwUnknownEnumValue(QByteArrayView raw)
{
    throw DecodeError(QStringLiteral("\u201c%1\u201d is not one of its values").arg(QString::fromUtf8(raw)));
}

} // namespace coding_detail

void decodeJson(const QJsonValue &json, QString &value)
{
    if (!json.isString())
        throwWrongType(json, "text");
    value = json.toString();
}

void decodeJson(const QJsonValue &json, bool &value)
{
    if (!json.isBool())
        throwWrongType(json, "true or false");
    value = json.toBool();
}

void decodeJson(const QJsonValue &json, qint64 &value)
{
    if (!json.isDouble())
        throwWrongType(json, "a whole number");
    // toInteger() gives its fallback for fractions and for numbers beyond 64 bits; two
    // different fallbacks tell that apart from a real 0 or 1.
    const qint64 first = json.toInteger(0);
    // For 1.5 the calls give 0 and then 1, so it is refused; a real 0 gives 0 both times. Any
    // other whole number passes on the first test alone.
    if (first == 0 && json.toInteger(1) != 0)
        throw notWholeNumber();
    value = first;
}

void decodeJson(const QJsonValue &json, double &value)
{
    if (!json.isDouble())
        throwWrongType(json, "a number");
    value = json.toDouble();
}

void decodeJson(const QJsonValue &json, QDateTime &value) { decodeJson(json, value, DateFraction::refused); }

void decodeJson(const QJsonValue &json, QDateTime &value, DateFraction fraction)
{
    if (!json.isString())
        throwWrongType(json, "a date");
    // The temporary QString lives until the end of this statement, so the view into it stays valid
    // while the date is parsed.
    value = dateFromText(QStringView(json.toString()), fraction);
}

void decodeJson(const QJsonValue &json, QUrl &value)
{
    if (!json.isString())
        throwWrongType(json, "a web address");
    value = urlFromText(json.toString());
}

void decodeJson(const QJsonValue &json, QByteArray &value)
{
    if (!json.isString())
        throwWrongType(json, "Base64 text");
    value = bytesFromBase64(json.toString());
}

// Takes any value as it is, so a field can hold raw JSON of whatever type.
void decodeJson(const QJsonValue &json, QJsonValue &value) { value = json; }

void decodeJson(const QJsonValue &json, QJsonObject &value)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    value = json.toObject();
}

void decodeJson(const JsonView &json, QString &value)
{
    if (!json.isString())
        throwWrongType(json, "text");
    value = json.toString();
}

void decodeJson(const JsonView &json, bool &value)
{
    if (!json.isBool())
        throwWrongType(json, "true or false");
    value = json.toBool();
}

void decodeJson(const JsonView &json, qint64 &value)
{
    if (!json.isDouble())
        throwWrongType(json, "a whole number");
    // An empty result already means "not an exact 64-bit integer", so the two fallbacks of the
    // QJsonValue decoder are not needed here.
    const auto number = json.toExactInteger();
    if (!number)
        throw notWholeNumber();
    value = *number;
}

void decodeJson(const JsonView &json, double &value)
{
    if (!json.isDouble())
        throwWrongType(json, "a number");
    value = json.toDouble();
}

void decodeJson(const JsonView &json, QDateTime &value) { decodeJson(json, value, DateFraction::refused); }

void decodeJson(const JsonView &json, QDateTime &value, DateFraction fraction)
{
    if (!json.isString())
        throwWrongType(json, "a date");
    // The bytes go to the parser as they stand, without a QString in between.
    value = dateFromText(json.utf8(), fraction);
}

void decodeJson(const JsonView &json, QUrl &value)
{
    if (!json.isString())
        throwWrongType(json, "a web address");
    value = urlFromText(json.toString());
}

void decodeJson(const JsonView &json, QByteArray &value)
{
    if (!json.isString())
        throwWrongType(json, "Base64 text");
    value = bytesFromBase64(json.utf8());
}

void decodeJson(const JsonView &json, QJsonValue &value) { value = json.toQJsonValue(); }

void decodeJson(const JsonView &json, QJsonObject &value)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    value = json.toQJsonValue().toObject();
}

QJsonValue encodeJson(const QString &value) { return value; }

QJsonValue encodeJson(bool value) { return value; }

QJsonValue encodeJson(qint64 value) { return value; }

QJsonValue encodeJson(double value) { return value; }

// The fraction is lost here: a date decoded with milliseconds is written back in whole seconds.
QJsonValue encodeJson(const QDateTime &value) { return formatInternetDate(value); }

// The fully encoded form percent-encodes what a strict parse would refuse, so that the text can be
// decoded again.
QJsonValue encodeJson(const QUrl &value) { return value.toString(QUrl::FullyEncoded); }

// Base64 is pure ASCII, so reading it as Latin-1 changes nothing. toBase64() adds the padding that
// the decoder expects.
QJsonValue encodeJson(const QByteArray &value) { return QString::fromLatin1(value.toBase64()); }

QJsonValue encodeJson(const QJsonValue &value) { return value; }

QJsonValue encodeJson(const QJsonObject &value) { return value; }

namespace coding_detail {

// `keys` and `order` run in parallel. For fields listed as "name", "id", `keys` holds "id", "name"
// and `order` holds 1, 0. The table is built from the keys as listed, not as sorted.
struct KeyLocator::Keys
{
    std::vector<QCborValue> keys; // in ascending order
    std::vector<std::size_t> order; // for each of them, its place in the field list
    KeyTable table; // for parsed objects

    Keys(const QLatin1StringView *listed, std::size_t count)
        : table(listed, count)
    {
    }
};

KeyLocator::KeyLocator(const QLatin1StringView *keys, std::size_t count)
{
    auto sorted = std::make_unique<Keys>(keys, count);
    sorted->order.resize(count);
    std::iota(sorted->order.begin(), sorted->order.end(), std::size_t(0));
    // Sorts the indexes and leaves the caller's array alone, so each sorted key can still be
    // traced to its field.
    std::sort(sorted->order.begin(), sorted->order.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t i = 0; i < count; ++i) {
        // After sorting, equal keys are neighbours, so comparing each with the one before finds
        // every duplicate. The check runs only in builds with assertions on.
        Q_ASSERT_X(i == 0 || keys[sorted->order[i - 1]] != keys[sorted->order[i]], "recordFields",
                   "a key is listed twice");
        sorted->keys.emplace_back(keys[sorted->order[i]]);
    }
    m_keys = std::move(sorted);
}

// Stands after the definition of Keys, which must be complete where a unique_ptr to it is
// destroyed.
KeyLocator::~KeyLocator() = default;

// `positions` must have room for one entry per listed key. It is filled in the field list's order
// with each key's index in the object, or -1 for a missing key.
void KeyLocator::locate(const QJsonObject &object, qsizetype *positions) const
{
    const std::size_t count = m_keys->keys.size();
    std::fill(positions, positions + count, qsizetype(-1));
    // The object seen as a CBOR map (sharing its storage): there, keys compare without
    // being copied out as text, by length and then by their bytes.
    const QCborMap map = QCborMap::fromJsonObject(object);
    // The walk below counts entries of the map and reports them as places in the object, which
    // needs both to have the same size. Otherwise each key is looked up in the object itself.
    if (map.size() != object.size()) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto found = object.constFind(m_keys->keys[i].toString());
            positions[m_keys->order[i]] = found == object.constEnd() ? -1 : found - object.constBegin();
        }
        return;
    }
    // An object keeps its keys in ascending order, as this list does, so each key is
    // usually the next one here or a little further on (the ones passed over are
    // missing). Any other key is one the record does not read, or one out of the order
    // assumed: it is looked for among the keys passed over.
    std::size_t next = 0;
    // Counts every entry, unknown keys included, so that it stays equal to the place in the
    // object.
    qsizetype index = 0;
    for (auto it = map.constBegin(), end = map.constEnd(); it != end; ++it, ++index) {
        const QCborValue key = it.key();
        // With record keys a, c, d and an object holding a, d: a is found at once, then d is found
        // by stepping over c. The positions are 0, -1, 1.
        std::size_t found = next;
        while (found < count && key != m_keys->keys[found])
            ++found;
        if (found < count) {
            positions[m_keys->order[found]] = index;
            next = found + 1;
            continue;
        }
        // `next` has not moved, so an unknown key does not use up the keys still ahead. Those were
        // all compared above, which leaves only the ones before `next`, and a position already
        // filled is kept.
        for (std::size_t i = 0; i < next; ++i) {
            if (positions[m_keys->order[i]] < 0 && key == m_keys->keys[i]) {
                positions[m_keys->order[i]] = index;
                break;
            }
        }
    }
}

void KeyLocator::locate(const JsonView &object, JsonView *values) const { object.findMembers(m_keys->table, values); }

} // namespace coding_detail

// The document lives until the end of this statement, and the QJsonValue is made from its root
// before then.
QJsonValue parseJson(const QByteArray &bytes) { return JsonDocument(bytes).root().toQJsonValue(); }

QByteArray serializeJson(const QJsonValue &value)
{
    QByteArray out;
    if (value.isObject()) {
        out = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        out = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // QJsonDocument takes only an object or an array at the top, so a scalar is wrapped in a
        // list and the brackets are cut off: "[true]" has 6 bytes, and the 4 from index 1 are
        // "true". This relies on the compact form, which adds no whitespace around them.
        out = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out = out.mid(1, out.size() - 2);
    }
    // Other readers, Qt's among them, take a U+FEFF that opens a text for a byte-order mark.
    return escapingByteOrderMarks(std::move(out));
}

} // namespace talvo
