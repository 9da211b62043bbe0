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
//     void decodeJson(const QJsonValue &json, Job &job) { jobFields.decode(json, job); }
//     QJsonValue encodeJson(const Job &job) { return jobFields.encode(job); }
//
// Keys that a record does not name are ignored when decoding and never written.

#include "core/records/coding/json.h"

#include <tuple>
#include <type_traits>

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

    void decodeValue(const QJsonValue &json, M &target) const
    {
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
        M &target = record.*member;
        const auto found = object.constFind(key);
        if (found != object.constEnd()) {
            const QJsonValue json = *found;
            if (!json.isNull()) {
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
    {
    }

    void decode(const QJsonValue &json, R &record) const
    {
        if (!json.isObject())
            throwWrongType(json, "an object");
        decodeObject(json.toObject(), record);
    }

    // For hand-written coders that read a few keys themselves and the rest from the list.
    void decodeObject(const QJsonObject &object, R &record) const
    {
        std::apply([&](const auto &...field) { (field.decode(object, record), ...); }, m_fields);
    }

    QJsonObject encode(const R &record) const
    {
        QJsonObject object;
        std::apply([&](const auto &...field) { (field.encode(record, object), ...); }, m_fields);
        return object;
    }

private:
    std::tuple<Fields...> m_fields;
};

template<class R, class... Fields>
RecordFields<R, Fields...> recordFields(Fields... fields)
{
    return RecordFields<R, Fields...>(std::move(fields)...);
}

} // namespace talvo
