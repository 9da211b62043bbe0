#include "core/records/coding/jsonview.h"

#include "core/platform/utf8text.h"
#include "core/records/coding/decodeerror.h"
#include "core/records/coding/keytable.h"

#include <QJsonArray>
#include <QJsonObject>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace talvo {

namespace sj = simdjson::dom;

// simdjson's elements and iterators are each a place on the document's tape: a pointer and an
// index. They are kept in a TapePlace as their bytes.
struct JsonViewAccess
{
    template<class T>
    static coding_detail::TapePlace place(const T &value)
    {
        static_assert(sizeof(T) == sizeof(coding_detail::TapePlace) && std::is_trivially_copyable_v<T>);
        coding_detail::TapePlace place;
        std::memcpy(place.bytes, &value, sizeof(T));
        return place;
    }

    template<class T>
    static T as(const coding_detail::TapePlace &place)
    {
        T value;
        std::memcpy(&value, place.bytes, sizeof(T));
        return value;
    }

    static JsonView view(const sj::element &element)
    {
        JsonView view;
        view.m_place = place(element);
        switch (element.type()) {
        case sj::element_type::NULL_VALUE:
            view.m_type = JsonView::Type::null;
            break;
        case sj::element_type::BOOL:
            view.m_type = JsonView::Type::boolean;
            break;
        case sj::element_type::INT64:
            view.m_type = JsonView::Type::integer;
            break;
        case sj::element_type::UINT64:
            view.m_type = JsonView::Type::bigInteger;
            break;
        case sj::element_type::DOUBLE:
            view.m_type = JsonView::Type::real;
            break;
        case sj::element_type::STRING:
            view.m_type = JsonView::Type::string;
            break;
        case sj::element_type::ARRAY:
            view.m_type = JsonView::Type::array;
            break;
        case sj::element_type::OBJECT:
            view.m_type = JsonView::Type::object;
            break;
        }
        return view;
    }

    static sj::element element(const JsonView &view) { return as<sj::element>(view.m_place); }

    template<class Iterator, class SimdIterator>
    static Iterator iterator(const SimdIterator &at)
    {
        Iterator iterator;
        iterator.m_place = place(at);
        return iterator;
    }

    template<class SimdIterator, class Iterator>
    static SimdIterator simd(const Iterator &iterator)
    {
        return as<SimdIterator>(iterator.m_place);
    }
};

namespace {

using Access = JsonViewAccess;

// simdjson reads the bytes after the input; the parser copies into a padded buffer itself.
constexpr bool copyToPaddedBuffer = true;

// Parsers kept per thread for the next document. A parser's buffers grow with the largest
// document it read; allocating them anew for each big answer costs more than parsing it, so
// one big parser is kept beside a few small ones.
constexpr std::size_t smallParserCapacity = 4 * 1024 * 1024;
constexpr std::size_t keptParserCapacity = 256 * 1024 * 1024;
constexpr std::size_t keptParsers = 4;

thread_local std::vector<std::unique_ptr<sj::parser>> spareParsers;

// Texts that repeat from record to record (agents, accounts, repositories, branches) are read
// into one shared copy: a small table per thread remembers the short texts it read last and
// hands out the same QString for the same bytes. That costs a reference count instead of an
// allocation, and thousands of records then share one "dev" instead of holding their own.
class RecentTexts
{
public:
    QString text(QByteArrayView bytes)
    {
        const auto size = std::size_t(bytes.size());
        if (size == 0 || size > longest)
            return textFromUtf8(bytes);
        Slot &slot = m_slots[place(bytes.data(), size)];
        if (slot.size == size && std::memcmp(slot.bytes, bytes.data(), size) == 0)
            return slot.text;
        slot.text = textFromUtf8(bytes);
        slot.size = quint8(size);
        std::memcpy(slot.bytes, bytes.data(), size);
        return slot.text;
    }

private:
    static constexpr std::size_t longest = 24;
    static constexpr std::size_t slotCount = 1024;

    struct Slot
    {
        QString text;
        char bytes[longest];
        quint8 size = 0;
    };

    // From the first and last eight bytes and the length.
    static std::size_t place(const char *bytes, std::size_t size)
    {
        quint64 head = 0, tail = 0;
        if (size >= 8) {
            std::memcpy(&head, bytes, 8);
            std::memcpy(&tail, bytes + size - 8, 8);
        } else {
            for (std::size_t i = 0; i < size; ++i)
                head = head << 8 | uchar(bytes[i]);
        }
        const quint64 mixed = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL)
            ^ (size * 0x165667B19E3779F9ULL);
        return std::size_t(mixed >> 54) & (slotCount - 1);
    }

    std::array<Slot, slotCount> m_slots;
};

thread_local RecentTexts recentTexts;

QString parseFailure(simdjson::error_code code)
{
    switch (code) {
    case simdjson::UTF8_ERROR:
        return QStringLiteral("it is not JSON (the text is not UTF-8)");
    case simdjson::DEPTH_ERROR:
        return QStringLiteral("it is not JSON (it nests too deeply)");
    case simdjson::EMPTY:
        return QStringLiteral("it is not JSON (it is empty)");
    case simdjson::NUMBER_ERROR:
        return QStringLiteral("it is not JSON (a number is out of range)");
    case simdjson::STRING_ERROR:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::UNCLOSED_STRING:
        return QStringLiteral("it is not JSON (a text is malformed)");
    case simdjson::MEMALLOC:
    case simdjson::CAPACITY:
        return QStringLiteral("it is too large");
    default:
        return QStringLiteral("it is not JSON");
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or -1.
int escapedUnit(QByteArrayView bytes, qsizetype at)
{
    if (at + 6 > bytes.size() || bytes[at] != '\\' || bytes[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(bytes[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The bytes with each escaped surrogate that has no partner ("\ud800" alone) replaced by an
// escaped U+FFFD, of the same length. The parser refuses lone surrogates, where the text they
// stand in should only lose that one character.
std::optional<QByteArray> withLoneSurrogatesReplaced(QByteArrayView bytes)
{
    QByteArray repaired;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\\')
            continue;
        const int unit = escapedUnit(bytes, i);
        if (unit < 0) {
            ++i; // an escape of one character, perhaps of a backslash
            continue;
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high) {
            const int next = escapedUnit(bytes, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                i += 11;
                continue;
            }
        }
        if (high || low) {
            if (repaired.isNull())
                repaired = bytes.toByteArray();
            repaired.replace(i, 6, "\\ufffd");
        }
        i += 5;
    }
    if (repaired.isNull())
        return std::nullopt;
    return repaired;
}

} // namespace

bool JsonView::toBool() const { return m_type == Type::boolean && Access::element(*this).get_bool().value_unsafe(); }

double JsonView::toDouble() const
{
    const sj::element element = Access::element(*this);
    switch (m_type) {
    case Type::integer:
        return double(element.get_int64().value_unsafe());
    case Type::bigInteger:
        return double(element.get_uint64().value_unsafe());
    case Type::real:
        return element.get_double().value_unsafe();
    default:
        return 0;
    }
}

std::optional<qint64> JsonView::toExactInteger() const
{
    const sj::element element = Access::element(*this);
    if (m_type == Type::integer)
        return element.get_int64().value_unsafe();
    if (m_type != Type::real)
        return std::nullopt;
    // Integral doubles such as 1.0 or 1e3 read as integers, as QJsonValue::toInteger has them.
    const double number = element.get_double().value_unsafe();
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
        return std::nullopt;
    return qint64(number);
}

QByteArrayView JsonView::utf8() const
{
    if (m_type != Type::string)
        return {};
    const std::string_view text = Access::element(*this).get_string().value_unsafe();
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

QString JsonView::toString() const { return recentTexts.text(utf8()); }

JsonView::Range<JsonView::ArrayIterator> JsonView::elements() const
{
    if (m_type != Type::array)
        return {};
    const sj::array array = Access::element(*this).get_array().value_unsafe();
    return {Access::iterator<ArrayIterator>(array.begin()), Access::iterator<ArrayIterator>(array.end())};
}

JsonView::Range<JsonView::ObjectIterator> JsonView::members() const
{
    if (m_type != Type::object)
        return {};
    const sj::object object = Access::element(*this).get_object().value_unsafe();
    return {Access::iterator<ObjectIterator>(object.begin()), Access::iterator<ObjectIterator>(object.end())};
}

qsizetype JsonView::size() const
{
    // The tape's own count saturates at 2^24 - 1; beyond it the elements are counted.
    constexpr std::size_t saturated = 0xFFFFFF;
    if (m_type == Type::array) {
        const std::size_t count = Access::element(*this).get_array().value_unsafe().size();
        if (count < saturated)
            return qsizetype(count);
    } else if (m_type == Type::object) {
        const std::size_t count = Access::element(*this).get_object().value_unsafe().size();
        if (count < saturated)
            return qsizetype(count);
    } else {
        return 0;
    }
    qsizetype count = 0;
    if (m_type == Type::array) {
        for (auto it = elements().begin(), end = elements().end(); it != end; ++it)
            ++count;
    } else {
        for (auto it = members().begin(), end = members().end(); it != end; ++it)
            ++count;
    }
    return count;
}

JsonView JsonView::member(QByteArrayView key) const
{
    JsonView found;
    for (const auto &member : members()) {
        if (member.key() == key)
            found = member.value();
    }
    return found;
}

void JsonView::findMembers(const coding_detail::KeyTable &keys, JsonView *values) const
{
    if (m_type != Type::object)
        return;
    // Straight over simdjson's iterator: this walk runs for every object a record reads.
    const sj::object object = Access::element(*this).get_object().value_unsafe();
    for (auto it = object.begin(), end = object.end(); it != end; ++it) {
        const int index = keys.find(it.key_c_str(), it.key_length());
        if (index >= 0)
            values[index] = Access::view(it.value());
    }
}

QJsonValue JsonView::toQJsonValue() const
{
    switch (m_type) {
    case Type::undefined:
        return QJsonValue(QJsonValue::Undefined);
    case Type::null:
        return QJsonValue(QJsonValue::Null);
    case Type::boolean:
        return toBool();
    case Type::integer:
        return qint64(Access::element(*this).get_int64().value_unsafe());
    case Type::bigInteger:
    case Type::real:
        return toDouble();
    case Type::string:
        return toString();
    case Type::array: {
        QJsonArray array;
        for (const JsonView element : elements())
            array.append(element.toQJsonValue());
        return array;
    }
    case Type::object: {
        // insert() replaces: of keys given twice the last wins, as QJsonDocument has it.
        QJsonObject object;
        for (const auto &member : members())
            object.insert(textFromUtf8(member.key()), member.value().toQJsonValue());
        return object;
    }
    }
    return {};
}

JsonView JsonView::ArrayIterator::operator*() const { return Access::view(*Access::simd<sj::array::iterator>(*this)); }

JsonView::ArrayIterator &JsonView::ArrayIterator::operator++()
{
    auto at = Access::simd<sj::array::iterator>(*this);
    ++at;
    m_place = Access::place(at);
    return *this;
}

bool JsonView::ArrayIterator::operator==(const ArrayIterator &other) const
{
    return Access::simd<sj::array::iterator>(*this) == Access::simd<sj::array::iterator>(other);
}

QByteArrayView JsonView::ObjectIterator::key() const
{
    const auto at = Access::simd<sj::object::iterator>(*this);
    return QByteArrayView(at.key_c_str(), qsizetype(at.key_length()));
}

JsonView JsonView::ObjectIterator::value() const
{
    return Access::view(Access::simd<sj::object::iterator>(*this).value());
}

JsonView::ObjectIterator &JsonView::ObjectIterator::operator++()
{
    auto at = Access::simd<sj::object::iterator>(*this);
    ++at;
    m_place = Access::place(at);
    return *this;
}

bool JsonView::ObjectIterator::operator==(const ObjectIterator &other) const
{
    return Access::simd<sj::object::iterator>(*this) == Access::simd<sj::object::iterator>(other);
}

struct JsonDocument::Parser
{
    std::unique_ptr<sj::parser> parser;

    Parser()
    {
        if (spareParsers.empty()) {
            parser = std::make_unique<sj::parser>();
        } else {
            parser = std::move(spareParsers.back());
            spareParsers.pop_back();
        }
    }
    ~Parser()
    {
        if (!parser || parser->capacity() > keptParserCapacity || spareParsers.size() >= keptParsers)
            return;
        const auto big = [](const std::unique_ptr<sj::parser> &p) { return p->capacity() > smallParserCapacity; };
        if (big(parser) && std::any_of(spareParsers.begin(), spareParsers.end(), big))
            return;
        spareParsers.push_back(std::move(parser));
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
};

JsonDocument::JsonDocument(QByteArrayView bytes)
    : m_parser(std::make_unique<Parser>())
{
    sj::parser &parser = *m_parser->parser;
    sj::element root;
    // An empty view may have no data at all; the parser copies from its pointer all the same.
    static constexpr char nothing[1] = {};
    const char *data = bytes.isEmpty() ? nothing : bytes.data();
    simdjson::error_code code = parser.parse(data, std::size_t(bytes.size()), copyToPaddedBuffer).get(root);
    if (code == simdjson::STRING_ERROR) {
        if (const auto repaired = withLoneSurrogatesReplaced(bytes))
            code = parser.parse(repaired->data(), std::size_t(repaired->size()), copyToPaddedBuffer).get(root);
    }
    if (code != simdjson::SUCCESS)
        throw DecodeError(parseFailure(code));
    m_root = Access::view(root);
}

JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument &&) noexcept = default;
JsonDocument &JsonDocument::operator=(JsonDocument &&) noexcept = default;

} // namespace talvo
