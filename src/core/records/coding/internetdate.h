#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QStringView>

#include <optional>

namespace talvo {

enum class DateFraction { refused, allowed };

// Internet date-times as the runner writes them: "2026-03-01T09:30:00Z" or with an
// offset such as "+02:00". Whole seconds only unless `fraction` allows a "." and digits
// after the seconds (kept to the millisecond); a missing zone or any other form is
// refused. The result is in UTC.
std::optional<QDateTime> parseInternetDate(QStringView text, DateFraction fraction = DateFraction::refused);
// The same over UTF-8 bytes, as a parsed document holds them.
std::optional<QDateTime> parseInternetDate(QByteArrayView text, DateFraction fraction = DateFraction::refused);

// Whole-second UTC with a "Z", the one form the application writes.
QString formatInternetDate(const QDateTime &date);

} // namespace talvo
