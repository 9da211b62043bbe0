#pragma once

// The choices of a settings select or segmented control, and the words that stand for a
// selection. Pure: no widgets.

#include <QList>
#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>

namespace talvo {

template<typename T>
struct SetOption
{
    T value;
    QString label;

    bool operator==(const SetOption &) const = default;
};

// The options with each value once: the first of a repeated value stays, the rest go, since
// a value is what names an item of the menu.
template<typename T>
QList<SetOption<T>> uniqueOptions(const QList<SetOption<T>> &options)
{
    QList<SetOption<T>> unique;
    unique.reserve(options.size());
    for (const SetOption<T> &option : options) {
        bool seen = false;
        for (const SetOption<T> &kept : unique)
            seen = seen || kept.value == option.value;
        if (!seen)
            unique.append(option);
    }
    return unique;
}

// A value's own words, for a selection that no option names: an empty optional is "—", text
// is itself, a number its digits, an enumeration its raw value where it has one.
template<typename T>
QString valueText(const T &value)
{
    if constexpr (requires {
                      value.has_value();
                      *value;
                  }) {
        return value ? valueText(*value) : QStringLiteral("—");
    } else if constexpr (std::is_convertible_v<T, QString>) {
        return QString(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else if constexpr (requires { rawValue(value); }) {
        const auto raw = rawValue(value);
        if constexpr (std::is_convertible_v<decltype(raw), QString>)
            return QString(raw);
        else
            return QString::fromUtf8(raw);
    } else if constexpr (std::is_enum_v<T>) {
        return QString::number(std::underlying_type_t<T>(value));
    } else {
        static_assert(std::is_enum_v<T>, "a select's value needs words of its own");
        return {};
    }
}

// The label of the first option whose value is `selection`, else the selection's own words.
template<typename T>
QString selectionLabel(const T &selection, const QList<SetOption<T>> &options)
{
    for (const SetOption<T> &option : options)
        if (option.value == selection)
            return option.label;
    return valueText(selection);
}

} // namespace talvo
