/*
 * Writes times, dates and ages as short texts, the first two after the locale's own short formats.
 */
#include "core/records/timetext.h"

#include <QRegularExpression>

#include <cmath>

namespace talvo {

QString hourMinuteText(const QDateTime &date, const QLocale &locale, const QTimeZone &zone)
{
    // Some locales' short form shows seconds too; they go with the separator before them.
    static const QRegularExpression seconds(QStringLiteral("\\W?s+(\\W?z+)?"));
    // "h:mm:ss AP" becomes "h:mm AP".
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(date.toTimeZone(zone).time(), format);
}

QString monthAndDayText(const QDate &date, const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Only the order of day and month is taken from the locale: "dd/MM/yyyy" leads to "d MMM",
    // "M/d/yy" to "MMM d".
    const qsizetype day = format.indexOf(u'd');
    const bool dayFirst = day >= 0 && day < format.indexOf(u'M');
    return locale.toString(date, dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
}

QString shortAge(const QDateTime &from, const QDateTime &to)
{
    const double minutes = double(from.msecsTo(to)) / 60'000.0;
    // Also catches a `to` that lies before `from`.
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < 60)
        return QString::number(qint64(std::round(minutes))) + u'm';
    // Hours and days are cut, not rounded: 119 minutes give "1h".
    if (minutes < 1440)
        return QString::number(qint64(minutes / 60)) + u'h';
    return QString::number(qint64(minutes / 1440)) + u'd';
}

QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

} // namespace talvo
