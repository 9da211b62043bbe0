#pragma once

// Read-only views into JSON parsed by simdjson. A JsonDocument owns one parse; a JsonView is
// one value inside it (a few bytes, copied freely) and stays valid while its document lives.
// The record coding decodes from views straight into records, with no QJsonValue in between;
// a coder that still reads QJsonValue gets one made from the view when it is called.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace talvo {

namespace coding_detail {

// A place on a parsed document's tape, opaque outside jsonview.cpp.
struct alignas(8) TapePlace
{
    unsigned char bytes[16] = {};
};

class KeyTable;

} // namespace coding_detail

class JsonView
{
public:
    enum class Type : unsigned char { undefined, null, boolean, integer, bigInteger, real, string, array, object };

    class ArrayIterator;
    class ObjectIterator;
    template<class Iterator>
    struct Range
    {
        Iterator first;
        Iterator last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };

    // An undefined value: what a missing key reads as.
    JsonView() = default;

    Type type() const noexcept { return m_type; }
    bool isUndefined() const noexcept { return m_type == Type::undefined; }
    bool isNull() const noexcept { return m_type == Type::null; }
    bool isBool() const noexcept { return m_type == Type::boolean; }
    // Any number, as QJsonValue::isDouble() has it.
    bool isDouble() const noexcept
    {
        return m_type == Type::integer || m_type == Type::bigInteger || m_type == Type::real;
    }
    bool isString() const noexcept { return m_type == Type::string; }
    bool isArray() const noexcept { return m_type == Type::array; }
    bool isObject() const noexcept { return m_type == Type::object; }

    bool toBool() const;
    double toDouble() const;
    // The number when it is integral and fits in 64 bits (as QJsonValue::toInteger reads it).
    std::optional<qint64> toExactInteger() const;
    // A string's UTF-8 bytes (valid UTF-8: the parse checked it), viewing the document.
    QByteArrayView utf8() const;
    QString toString() const;

    // The elements of an array or the members of an object; empty for anything else.
    Range<ArrayIterator> elements() const;
    Range<ObjectIterator> members() const;
    // The number of elements or members.
    qsizetype size() const;
    // An object's member of this key (the last, when it is given twice); undefined when
    // there is none or this is no object.
    JsonView member(QByteArrayView key) const;
    // The same, read as Qt's JSON values read a member, so code can serve both.
    JsonView operator[](QLatin1StringView key) const { return member(QByteArrayView(key.data(), key.size())); }
    // For each key of the table, at its place in `values`: its member in this object (the
    // last, when it is given twice). Keys the object lacks leave their value as it was. One
    // walk over the object, for the field lists.
    void findMembers(const coding_detail::KeyTable &keys, JsonView *values) const;

    // The same value as a QJsonValue, for coders written against Qt's JSON classes.
    QJsonValue toQJsonValue() const;
    operator QJsonValue() const { return toQJsonValue(); }

private:
    friend struct JsonViewAccess;
    coding_detail::TapePlace m_place;
    Type m_type = Type::undefined;
};

class JsonView::ArrayIterator
{
public:
    JsonView operator*() const;
    ArrayIterator &operator++();
    bool operator==(const ArrayIterator &other) const;

private:
    friend struct JsonViewAccess;
    coding_detail::TapePlace m_place;
};

class JsonView::ObjectIterator
{
public:
    // The member's key as the UTF-8 bytes of the document.
    QByteArrayView key() const;
    JsonView value() const;
    ObjectIterator &operator*() { return *this; }
    ObjectIterator &operator++();
    bool operator==(const ObjectIterator &other) const;

private:
    friend struct JsonViewAccess;
    coding_detail::TapePlace m_place;
};

// One parsed document. Any JSON value may stand at the top, a bare null included. Bytes that
// are not one whole JSON value (trailing bytes, invalid UTF-8, nesting deeper than 1,024)
// throw a DecodeError. Parsers are reused per thread, so parsing a document while another is
// alive is fine.
class JsonDocument
{
public:
    explicit JsonDocument(QByteArrayView bytes);
    ~JsonDocument();
    JsonDocument(JsonDocument &&) noexcept;
    JsonDocument &operator=(JsonDocument &&) noexcept;

    JsonView root() const { return m_root; }

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
    JsonView m_root;
};

} // namespace talvo
