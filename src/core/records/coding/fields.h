#pragma once

// The declarative field list of a record: one line per field gives its decoding and
// its encoding. Include this only from a record's .cpp file.
//
//     const auto jobFields = recordFields<Job>(
//         field("id", &Job::id),                    // required: missing or null fails
//         field("base", &Job::base),                // std::optional: missing or null is absent
//         field("kind", &Job::kind),
//         field("shown", &Job::shown).orDefault(true),
//         field("extras", &Job::extras).lenient(),  // a value that does not decode is absent
//         field("details", &Q::details).writeNull(),
//         field("entries", &Page::entries).droppingBadElements());
//
//     TALVO_JSON_FROM_FIELDS(Job, jobFields)   // defines decodeJson and encodeJson of Job
//
// Keys that a record does not name are ignored when decoding and never written.

#include "core/records/coding/json.h"

#include <array>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace talvo {

namespace coding_detail {

template<class T>
struct IsOptional : std::false_type
{
};
template<class T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

template<class T>
struct IsList : std::false_type
{
};
template<class T>
struct IsList<QList<T>> : std::true_type
{
};
template<class T>
struct IsList<std::optional<QList<T>>> : std::true_type
{
};

// Finds all the keys of one field list in an object in a single walk over the object,
// which costs a fraction of searching the object once per key.
class KeyLocator
{
public:
    template<std::size_t N>
    explicit KeyLocator(const std::array<QLatin1StringView, N> &keys)
        : KeyLocator(keys.data(), N)
    {
    }
    KeyLocator(const QLatin1StringView *keys, std::size_t count);
    ~KeyLocator();
    KeyLocator(const KeyLocator &) = delete;
    KeyLocator &operator=(const KeyLocator &) = delete;

    // For each key, in the order given to the constructor: its index in the object's
    // iteration order, or -1 when the object lacks it.
    void locate(const QJsonObject &object, qsizetype *positions) const;
    // For each key, in the order given to the constructor: its value, undefined when the
    // object lacks it. Of a key given twice the last is kept.
    void locate(const JsonView &object, JsonView *values) const;

private:
    struct Keys;
    std::unique_ptr<const Keys> m_keys;
};

} // namespace coding_detail

template<class R, class M>
struct Field
{
    QLatin1StringView key;
    M R::*member;
    std::optional<M> fallback;
    bool isLenient = false;
    bool writesNull = false;
    bool dropsBadElements = false;
    bool allowsDateFraction = false;

    // The value a missing or null key reads as, instead of failing.
    Field orDefault(M value) const
    {
        Field copy = *this;
        copy.fallback = std::move(value);
        return copy;
    }
    Field lenient() const
    {
        Field copy = *this;
        copy.isLenient = true;
        return copy;
    }
    Field writeNull() const
    {
        static_assert(coding_detail::IsOptional<M>::value, "only an optional field can be written as null");
        Field copy = *this;
        copy.writesNull = true;
        return copy;
    }
    Field droppingBadElements() const
    {
        static_assert(coding_detail::IsList<M>::value, "only a list drops bad elements");
        Field copy = *this;
        copy.dropsBadElements = true;
        return copy;
    }

    // A date field that also reads fractional seconds ("…T09:30:00.250Z").
    Field withFractionalSeconds() const
    {
        static_assert(std::is_same_v<M, QDateTime> || std::is_same_v<M, std::optional<QDateTime>>,
                      "only a date field reads fractional seconds");
        Field copy = *this;
        copy.allowsDateFraction = true;
        return copy;
    }

    template<class Json>
    void decodeValue(const Json &json, M &target) const
    {
        if constexpr (std::is_same_v<M, QDateTime> || std::is_same_v<M, std::optional<QDateTime>>) {
            if (allowsDateFraction) {
                QDateTime date;
                decodeJson(json, date, DateFraction::allowed);
                target = date;
                return;
            }
        }
        if constexpr (coding_detail::IsList<M>::value) {
            if (dropsBadElements) {
                if constexpr (coding_detail::IsOptional<M>::value)
                    decodeJsonDroppingBadElements(json, target.emplace());
                else
                    decodeJsonDroppingBadElements(json, target);
                return;
            }
        }
        decodeJson(json, target);
    }

    void decode(const QJsonObject &object, R &record) const
    {
        const auto found = object.constFind(key);
        decodeFrom(found == object.constEnd() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(*found), record);
    }

    // `json` is the key's value (a QJsonValue or a JsonView), undefined when the key is missing.
    template<class Json>
    void decodeFrom(const Json &json, R &record) const
    {
        M &target = record.*member;
        if (!json.isNull() && !json.isUndefined()) {
            try {
                decodeValue(json, target);
                return;
            } catch (DecodeError &error) {
                if (!isLenient) {
                    error.prependKey(key);
                    throw;
                }
            }
        }
        if (fallback) {
            target = *fallback;
        } else if constexpr (coding_detail::IsOptional<M>::value) {
            target.reset();
        } else {
            throw DecodeError::missingKey(key);
        }
    }

    void encode(const R &record, QJsonObject &object) const
    {
        const M &value = record.*member;
        if constexpr (coding_detail::IsOptional<M>::value) {
            if (!value) {
                if (writesNull)
                    object.insert(key, QJsonValue(QJsonValue::Null));
                return;
            }
        }
        object.insert(key, encodeJson(value));
    }
};

template<class R, class M>
Field<R, M> field(const char *key, M R::*member)
{
    return Field<R, M>{QLatin1StringView(key), member, std::nullopt};
}

template<class R, class... Fields>
class RecordFields
{
public:
    explicit RecordFields(Fields... fields)
        : m_fields(std::move(fields)...)
        , m_locator(std::apply([](const auto &...field) { return std::array<QLatin1StringView, count>{field.key...}; },
                               m_fields))
    {
    }

    void decode(const QJsonValue &json, R &record) const
    {
        if (!json.isObject())
            throwWrongType(json, "an object");
        decodeObject(json.toObject(), record);
    }

    void decode(const JsonView &json, R &record) const
    {
        if (!json.isObject())
            throwWrongType(json, "an object");
        decodeObject(json, record);
    }

    // For hand-written coders that read a few keys themselves and the rest from the list.
    // The fields are read in the order of the list, so that the first failing one in that
    // order is the one named.
    void decodeObject(const QJsonObject &object, R &record) const
    {
        std::array<qsizetype, count> positions;
        m_locator.locate(object, positions.data());
        decodeEach(object.constBegin(), positions, record, std::make_index_sequence<count>{});
    }

    // The same over a parsed object (a JsonView that isObject()).
    void decodeObject(const JsonView &object, R &record) const
    {
        std::array<JsonView, count> values;
        m_locator.locate(object, values.data());
        decodeEach(values, record, std::make_index_sequence<count>{});
    }

    QJsonObject encode(const R &record) const
    {
        QJsonObject object;
        std::apply([&](const auto &...field) { (field.encode(record, object), ...); }, m_fields);
        return object;
    }

private:
    static constexpr std::size_t count = sizeof...(Fields);

    template<std::size_t... I>
    void decodeEach(QJsonObject::const_iterator begin, const std::array<qsizetype, count> &positions, R &record,
                    std::index_sequence<I...>) const
    {
        (std::get<I>(m_fields).decodeFrom(
             positions[I] < 0 ? QJsonValue(QJsonValue::Undefined) : QJsonValue(*(begin + positions[I])), record),
         ...);
    }

    template<std::size_t... I>
    void decodeEach(const std::array<JsonView, count> &values, R &record, std::index_sequence<I...>) const
    {
        (std::get<I>(m_fields).decodeFrom(values[I], record), ...);
    }

    std::tuple<Fields...> m_fields;
    coding_detail::KeyLocator m_locator;
};

template<class R, class... Fields>
RecordFields<R, Fields...> recordFields(Fields... fields)
{
    return RecordFields<R, Fields...>(std::move(fields)...);
}

} // namespace talvo

// Defines the decodeJson and encodeJson that a record declares in its header from its field
// list, inside the record's namespace.
#define TALVO_JSON_FROM_FIELDS(Type, fieldList)                                                                        \
    void decodeJson(const QJsonValue &json, Type &value) { (fieldList).decode(json, value); }                          \
    void decodeJson(const JsonView &json, Type &value) { (fieldList).decode(json, value); }                            \
    QJsonValue encodeJson(const Type &value) { return (fieldList).encode(value); }
