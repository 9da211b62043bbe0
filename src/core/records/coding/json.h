#pragma once

// The JSON coding of every record. A record declares, next to its struct,
//     void decodeJson(const QJsonValue &json, Job &job);   // throws DecodeError
//     void decodeJson(const JsonView &json, Job &job);     // the same, from parsed bytes
//     QJsonValue encodeJson(const Job &job);
// and defines all three from one field list (records/coding/fields.h). The overloads here
// cover the values that fields hold; lists, optionals and maps compose them. Bytes are read
// through JsonView (simdjson) straight into records; a record that declares only the
// QJsonValue decoder is handed a QJsonValue made from the view.

#include "core/platform/utf8text.h"
#include "core/records/coding/decodeerror.h"
#include "core/records/coding/enumnames.h"
#include "core/records/coding/internetdate.h"
#include "core/records/coding/jsonview.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

void decodeJson(const QJsonValue &json, QString &value);
void decodeJson(const QJsonValue &json, bool &value); // a JSON true or false only
void decodeJson(const QJsonValue &json, qint64 &value); // exact and integral: 1.5 and 1e30 fail
void decodeJson(const QJsonValue &json, double &value);
void decodeJson(const QJsonValue &json, QDateTime &value); // strict internet date-time
void decodeJson(const QJsonValue &json, QDateTime &value, DateFraction fraction);
void decodeJson(const QJsonValue &json, QUrl &value); // a non-empty text that parses strictly
void decodeJson(const QJsonValue &json, QByteArray &value); // standard Base64 with padding, nothing looser
void decodeJson(const QJsonValue &json, QJsonValue &value);
void decodeJson(const QJsonValue &json, QJsonObject &value);

QJsonValue encodeJson(const QString &value);
QJsonValue encodeJson(bool value);
QJsonValue encodeJson(qint64 value);
QJsonValue encodeJson(double value);
QJsonValue encodeJson(const QDateTime &value);
QJsonValue encodeJson(const QUrl &value);
QJsonValue encodeJson(const QByteArray &value);
QJsonValue encodeJson(const QJsonValue &value);
QJsonValue encodeJson(const QJsonObject &value);

[[noreturn]] void throwWrongType(const QJsonValue &json, const char *expected);

void decodeJson(const JsonView &json, QString &value);
void decodeJson(const JsonView &json, bool &value);
void decodeJson(const JsonView &json, qint64 &value);
void decodeJson(const JsonView &json, double &value);
void decodeJson(const JsonView &json, QDateTime &value);
void decodeJson(const JsonView &json, QDateTime &value, DateFraction fraction);
void decodeJson(const JsonView &json, QUrl &value);
void decodeJson(const JsonView &json, QByteArray &value);
void decodeJson(const JsonView &json, QJsonValue &value);
void decodeJson(const JsonView &json, QJsonObject &value);

[[noreturn]] void throwWrongType(const JsonView &json, const char *expected);

// Declared together first, so that each can hold any of the others (a list of optionals,
// an optional list of records).
template<CodedEnum E>
void decodeJson(const QJsonValue &json, E &value);
template<CodedEnum E>
QJsonValue encodeJson(E value);
template<class T>
void decodeJson(const QJsonValue &json, std::optional<T> &value);
template<class T>
QJsonValue encodeJson(const std::optional<T> &value);
template<class T>
void decodeJson(const QJsonValue &json, QList<T> &value);
template<class T>
void decodeJsonDroppingBadElements(const QJsonValue &json, QList<T> &value);
template<class T>
QJsonValue encodeJson(const QList<T> &value);
template<class T>
void decodeJson(const QJsonValue &json, QMap<QString, T> &value);
template<class T>
QJsonValue encodeJson(const QMap<QString, T> &value);
template<CodedEnum E>
void decodeJson(const JsonView &json, E &value);
template<class T>
void decodeJson(const JsonView &json, std::optional<T> &value);
template<class T>
void decodeJson(const JsonView &json, QList<T> &value);
template<class T>
void decodeJsonDroppingBadElements(const JsonView &json, QList<T> &value);
template<class T>
void decodeJson(const JsonView &json, QMap<QString, T> &value);

namespace coding_detail {
[[noreturn]] void throwUnknownEnumValue(QByteArrayView raw);
} // namespace coding_detail

template<CodedEnum E>
void decodeJson(const QJsonValue &json, E &value)
{
    if (!json.isString())
        throwWrongType(json, "text");
    const QString raw = json.toString();
    if (const auto known = enumFromRaw<E>(raw)) {
        value = *known;
        return;
    }
    if constexpr (EnumWithFallback<E>) {
        value = EnumNames<E>::fallback;
    } else {
        throw DecodeError(QStringLiteral("\u201c%1\u201d is not one of its values").arg(raw));
    }
}

template<CodedEnum E>
QJsonValue encodeJson(E value)
{
    return QJsonValue(rawValue(value));
}

template<class T>
void decodeJson(const QJsonValue &json, std::optional<T> &value)
{
    if (json.isNull() || json.isUndefined()) {
        value.reset();
        return;
    }
    T decoded{};
    decodeJson(json, decoded);
    value = std::move(decoded);
}

template<class T>
QJsonValue encodeJson(const std::optional<T> &value)
{
    return value ? encodeJson(*value) : QJsonValue(QJsonValue::Null);
}

// Strict: one element that does not decode fails the list.
template<class T>
void decodeJson(const QJsonValue &json, QList<T> &value)
{
    if (!json.isArray())
        throwWrongType(json, "a list");
    const QJsonArray array = json.toArray();
    QList<T> decoded;
    decoded.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            decodeJson(array.at(i), decoded.emplace_back());
        } catch (DecodeError &error) {
            error.prependIndex(i);
            throw;
        }
    }
    value = std::move(decoded);
}

// Lossy: elements that do not decode are dropped; anything but an array still fails.
template<class T>
void decodeJsonDroppingBadElements(const QJsonValue &json, QList<T> &value)
{
    if (!json.isArray())
        throwWrongType(json, "a list");
    const QJsonArray array = json.toArray();
    QList<T> decoded;
    decoded.reserve(array.size());
    for (const QJsonValue element : array) {
        T item{};
        try {
            decodeJson(element, item);
        } catch (const DecodeError &) {
            continue;
        }
        decoded.append(std::move(item));
    }
    value = std::move(decoded);
}

template<class T>
QJsonValue encodeJson(const QList<T> &value)
{
    QJsonArray array;
    for (const T &element : value)
        array.append(encodeJson(element));
    return array;
}

template<class T>
void decodeJson(const QJsonValue &json, QMap<QString, T> &value)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    const QJsonObject object = json.toObject();
    QMap<QString, T> decoded;
    for (auto it = object.begin(); it != object.end(); ++it) {
        try {
            decodeJson(it.value(), decoded[it.key()]);
        } catch (DecodeError &error) {
            error.prependKey(it.key());
            throw;
        }
    }
    value = std::move(decoded);
}

template<class T>
QJsonValue encodeJson(const QMap<QString, T> &value)
{
    QJsonObject object;
    for (auto it = value.begin(); it != value.end(); ++it)
        object.insert(it.key(), encodeJson(it.value()));
    return object;
}

template<CodedEnum E>
void decodeJson(const JsonView &json, E &value)
{
    if (!json.isString())
        throwWrongType(json, "text");
    const QByteArrayView raw = json.utf8();
    if (const auto known = enumFromUtf8<E>(raw)) {
        value = *known;
        return;
    }
    if constexpr (EnumWithFallback<E>)
        value = EnumNames<E>::fallback;
    else
        coding_detail::throwUnknownEnumValue(raw);
}

template<class T>
void decodeJson(const JsonView &json, std::optional<T> &value)
{
    if (json.isNull() || json.isUndefined()) {
        value.reset();
        return;
    }
    T decoded{};
    decodeJson(json, decoded);
    value = std::move(decoded);
}

template<class T>
void decodeJson(const JsonView &json, QList<T> &value)
{
    if (!json.isArray())
        throwWrongType(json, "a list");
    QList<T> decoded;
    decoded.reserve(json.size());
    qsizetype index = 0;
    for (const JsonView element : json.elements()) {
        try {
            decodeJson(element, decoded.emplace_back());
        } catch (DecodeError &error) {
            error.prependIndex(index);
            throw;
        }
        ++index;
    }
    value = std::move(decoded);
}

template<class T>
void decodeJsonDroppingBadElements(const JsonView &json, QList<T> &value)
{
    if (!json.isArray())
        throwWrongType(json, "a list");
    QList<T> decoded;
    decoded.reserve(json.size());
    for (const JsonView element : json.elements()) {
        T item{};
        try {
            decodeJson(element, item);
        } catch (const DecodeError &) {
            continue;
        }
        decoded.append(std::move(item));
    }
    value = std::move(decoded);
}

template<class T>
void decodeJson(const JsonView &json, QMap<QString, T> &value)
{
    if (!json.isObject())
        throwWrongType(json, "an object");
    // In the document's order, a key given twice replacing its first value. Should any value
    // fail, the map is read again as a QJsonObject has it: only the last of a key, in key
    // order, so that the error is the same whatever order the object came in.
    QMap<QString, T> decoded;
    try {
        for (const auto &member : json.members()) {
            T item{};
            decodeJson(member.value(), item);
            decoded.insert(textFromUtf8(member.key()), std::move(item));
        }
        value = std::move(decoded);
        return;
    } catch (const DecodeError &) {
        decoded.clear();
    }
    QMap<QString, JsonView> members;
    for (const auto &member : json.members())
        members.insert(textFromUtf8(member.key()), member.value());
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        try {
            decodeJson(it.value(), decoded[it.key()]);
        } catch (DecodeError &error) {
            error.prependKey(it.key());
            throw;
        }
    }
    value = std::move(decoded);
}

// Parses a whole answer body. Any JSON value may stand at the top, a bare null included
// (QJsonDocument alone refuses scalars). Bad JSON throws a DecodeError.
QJsonValue parseJson(const QByteArray &bytes);

// Compact UTF-8 JSON of any value, scalars included. U+FEFF is written escaped, so that no
// reader takes it for a byte-order mark.
QByteArray serializeJson(const QJsonValue &value);

template<class T>
T fromJson(const QJsonValue &json)
{
    T value{};
    decodeJson(json, value);
    return value;
}

template<class T>
T fromJson(const JsonView &json)
{
    T value{};
    decodeJson(json, value);
    return value;
}

template<class T>
T fromJson(const QByteArray &bytes)
{
    const JsonDocument document(bytes);
    return fromJson<T>(document.root());
}

// For answers where a JSON null means "nothing": gives no value instead of failing.
template<class T>
std::optional<T> fromJsonOrNull(const QByteArray &bytes)
{
    const JsonDocument document(bytes);
    if (document.root().isNull())
        return std::nullopt;
    return fromJson<T>(document.root());
}

template<class T>
QJsonValue toJson(const T &value)
{
    return encodeJson(value);
}

template<class T>
QByteArray toJsonBytes(const T &value)
{
    return serializeJson(encodeJson(value));
}

} // namespace talvo
