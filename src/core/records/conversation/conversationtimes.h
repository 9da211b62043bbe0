#pragma once

// Clock times and ages of conversations and turns. Formats follow the locale and time
// zone given, which default to the user's current ones.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace talvo {

struct RunnerConversation;

// The hour and minute only, as the locale writes them ("3:15 PM", "15:15").
QString hourMinuteText(const QDateTime &date, const QLocale &locale = QLocale(),
                       const QTimeZone &zone = QTimeZone::systemTimeZone());

// The abbreviated month and the day of the month, in the order the locale writes dates
// ("Mar 9", "9 Mar").
QString monthAndDayText(const QDate &date, const QLocale &locale = QLocale());

// How long ago `from` was at `to`: "now" under a minute, then minutes ("5m", rounded),
// hours ("3h") and days ("2d"), each cut down to whole units.
QString shortAge(const QDateTime &from, const QDateTime &to);

// The earliest date there is: what a conversation without any date counts as.
QDateTime distantPast();

// When a conversation was last active: `lastActivity`, else `created`, else the distant past.
QDateTime activityDate(const RunnerConversation &conversation);

} // namespace talvo
