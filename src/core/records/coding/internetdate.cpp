/*
 * Turns internet date text into a UTC QDateTime and back. Both parse overloads end in the byte
 * version: the UTF-16 one first narrows its text to ASCII. That version checks length, layout,
 * digits and ranges before it does any arithmetic, and text that fails a check gives an empty
 * optional.
 */
#include "core/records/coding/internetdate.h"

#include <QDate>
#include <QVarLengthArray>

namespace talvo {

namespace {

// Reads exactly `count` ASCII digits at `at`; -1 when any is not a digit.
int digits(QByteArrayView text, qsizetype at, int count)
{
    // There is no bounds check here: the caller must have made sure that `at + count` lies within
    // the text. A result is otherwise zero or more, so -1 cannot be mistaken for a number.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseInternetDate(QByteArrayView text, DateFraction fraction)
{
    // YYYY-MM-DDTHH:MM:SS[.fff…] then Z or ±HH:MM. The fraction's digits are read where they
    // stand; the zone follows them.
    if (text.size() < 20)
        return std::nullopt;
    int milliseconds = 0;
    // Index 19 is the first place after the seconds, which the length check above guarantees to
    // exist. With fractions refused, a "." stays here and fails as a zone.
    qsizetype zone = 19;
    if (fraction == DateFraction::allowed && text.size() > 20 && text[19] == '.') {
        qsizetype end = 20;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == 20)
            return std::nullopt;
        // Exactly three places are read, padded with zeros or cut without rounding: ".5" goes 5,
        // 50, 500, and ".1239" gives 123.
        for (qsizetype i = 20; i < 23; ++i)
            milliseconds = milliseconds * 10 + (i < end ? text[i] - '0' : 0);
        zone = end;
    }
    // This is 0 when the fraction's digits run to the end of the text, so a missing zone is
    // refused here too.
    const qsizetype zoneSize = text.size() - zone;
    if (zoneSize != 1 && zoneSize != 6)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // A leap second written as 60 is refused, and so is hour 24.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // QDate knows the month lengths and leap years, so 30 February fails here, as does year 0.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    qint64 offsetSeconds = 0;
    if (zoneSize == 1) {
        if (text[zone] != 'Z')
            return std::nullopt;
    } else {
        const char sign = text[zone];
        if ((sign != '+' && sign != '-') || text[zone + 3] != ':')
            return std::nullopt;
        const int offsetHours = digits(text, zone + 1, 2), offsetMinutes = digits(text, zone + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The offset is local time minus UTC and is therefore subtracted below: 09:30 at +02:00
        // gives 7200 seconds and becomes 07:30 UTC.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    }

    constexpr qint64 unixEpochJulianDay = 2440588;
    const qint64 seconds =
        (date.toJulianDay() - unixEpochJulianDay) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + milliseconds, Qt::UTC);
}

std::optional<QDateTime> parseInternetDate(QStringView text, DateFraction fraction)
{
    // A date is ASCII throughout: any other character already refuses it.
    QVarLengthArray<char, 64> ascii(text.size());
    // Each UTF-16 unit becomes one byte, so all positions stay the same for the byte parser.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F)
            return std::nullopt;
        ascii[i] = char(c);
    }
    return parseInternetDate(QByteArrayView(ascii.data(), ascii.size()), fraction);
}

QString formatInternetDate(const QDateTime &date)
{
    // The conversion has to come before the fields are taken, since the text ends in a fixed "Z".
    // Milliseconds are dropped, not rounded.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

} // namespace talvo
