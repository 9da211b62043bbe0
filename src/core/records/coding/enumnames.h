#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace talvo {

template<class E>
struct EnumEntry
{
    E value;
    const char *raw;
};

// Specialised next to each enumeration that crosses the wire:
//     template<> struct EnumNames<Job::Status> {
//         static constexpr EnumEntry<Job::Status> entries[] = {{Job::Status::queued, "queued"}, ...};
//     };
// A specialisation may add `static constexpr E fallback`, the value that any other text reads as.
template<class E>
struct EnumNames;

template<class E>
concept CodedEnum = std::is_enum_v<E> && requires
{
    EnumNames<E>::entries;
};

template<class E>
concept EnumWithFallback = CodedEnum<E> && requires
{
    EnumNames<E>::fallback;
};

template<CodedEnum E>
QLatin1StringView rawValue(E value)
{
    for (const auto &entry : EnumNames<E>::entries) {
        if (entry.value == value)
            return QLatin1StringView(entry.raw);
    }
    return {};
}

// Exact match, letter case included; no fallback applied.
template<CodedEnum E>
std::optional<E> enumFromRaw(QStringView raw)
{
    for (const auto &entry : EnumNames<E>::entries) {
        if (raw == QLatin1StringView(entry.raw))
            return entry.value;
    }
    return std::nullopt;
}

// The same over a value's UTF-8 bytes, as a parsed document holds them.
template<CodedEnum E>
std::optional<E> enumFromUtf8(QByteArrayView raw)
{
    for (const auto &entry : EnumNames<E>::entries) {
        if (raw == QByteArrayView(entry.raw))
            return entry.value;
    }
    return std::nullopt;
}

// Every value in the order of its table, for the records that offer the list of all cases.
template<CodedEnum E>
constexpr auto allCases()
{
    constexpr std::size_t count = std::size(EnumNames<E>::entries);
    std::array<E, count> values{};
    for (std::size_t i = 0; i < count; ++i)
        values[i] = EnumNames<E>::entries[i].value;
    return values;
}

} // namespace talvo
