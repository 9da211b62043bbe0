#pragma once

// Clock times and ages as the user reads them. Formats follow the locale and time zone given,
// which default to the user's current ones.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace talvo {

// The hour and minute only, as the locale writes them ("3:15 PM", "15:15").
QString hourMinuteText(const QDateTime &date, const QLocale &locale = QLocale(),
                       const QTimeZone &zone = QTimeZone::systemTimeZone());

// The abbreviated month and the day of the month, in the order the locale writes dates
// ("Mar 9", "9 Mar").
QString monthAndDayText(const QDate &date, const QLocale &locale = QLocale());

// How long ago `from` was at `to`: "now" under a minute, then minutes ("5m", rounded),
// hours ("3h") and days ("2d"), each cut down to whole units.
QString shortAge(const QDateTime &from, const QDateTime &to);

// The earliest date there is: what a record without any date counts as.
QDateTime distantPast();

} // namespace talvo
