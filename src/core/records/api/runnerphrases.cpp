/*
 * Builds short English phrases from usage shares, jobs and dates. Each job goes through
 * JobsSummary::add, which raises a counter for every heading it matches, and text() then words the
 * counters in the same heading order; jobsSummary runs both over a whole list. Counts and headings
 * are linked only by index, so the table in summaryHeadings fixes both what is counted and how the
 * sentence is ordered.
 */
#include "core/records/api/runnerphrases.h"

#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/maccheckrules.h"
#include "core/records/timetext.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace talvo {

namespace {

// Six days: from this far ahead the phrase names the date instead of the weekday.
constexpr qint64 weekdaySpanSeconds = 518'400;

// The share as a whole percentage, halves away from zero; none when it cannot be one.
std::optional<qint64> percent(double share)
{
    // A share is a fraction of one: 0.125 becomes 12.5 and rounds to 13.
    const double value = std::round(share * 100);
    // 2^63 as a double; anything at or beyond it (or not a number) does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The range is tested before the cast because converting a double that does not fit qint64 is
    // undefined. The lower bound itself, -2^63, does fit, hence the strict comparison on that
    // side.
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return std::nullopt;
    return qint64(value);
}

struct Heading
{
    std::function<bool(const Job &)> counts;
    const char *singular;
    const char *plural;
};

} // namespace

QString usageLine(bool signedIn, std::optional<double> fiveHour, std::optional<double> sevenDay)
{
    // Being signed out wins over any shares passed along with it.
    if (!signedIn)
        return QStringLiteral("Signed out");
    QStringList parts;
    const std::pair<const char *, std::optional<double>> shares[] = {{"5h ", fiveHour}, {"week ", sevenDay}};
    for (const auto &[label, share] : shares) {
        if (!share)
            continue;
        if (const auto value = percent(*share))
            parts.append(QLatin1StringView(label) + QString::number(*value) + u'%');
    }
    // Reached with no parts when both shares are absent or neither can be written as a percentage.
    if (parts.isEmpty())
        return QStringLiteral("No usage yet");
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<QString> jobCountPhrase(qint64 count, const QString &singular, const QString &plural)
{
    if (count == 0)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 job ") + singular;
    return QString::number(count) + QStringLiteral(" jobs ") + plural;
}

namespace {

using Headings = std::array<Heading, JobsSummary::headings>;

const Headings &summaryHeadings()
{
    // The order here is the order of the phrases in the summary. A seventh entry needs a larger
    // JobsSummary::headings to compile; a larger `headings` without a new entry compiles but
    // leaves an empty `counts`, which throws when add() calls it.
    static const Headings headings{{
        {readyToPublish, "is ready to publish", "are ready to publish"},
        {[](const Job &job) { return job.status == Job::Status::failed; }, "failed", "failed"},
        {[](const Job &job) { return job.status == Job::Status::interrupted; }, "needs you", "need you"},
        {reviewNeedsYou, "needs your review", "need your review"},
        {readyToRepublish, "wasn't published", "weren't published"},
        {macCheckNeedsYou, "wasn't merged", "weren't merged"},
    }};
    return headings;
}

} // namespace

void JobsSummary::add(const Job &job)
{
    // A job that fails this test is not counted, even if one of the headings would match it.
    if (!needsYou(job))
        return;
    const Headings &headings = summaryHeadings();
    for (std::size_t at = 0; at < m_counts.size(); ++at) {
        // There is no break after a match, so a job that fits two headings is counted under both
        // and the numbers can add up to more than the jobs.
        if (headings[at].counts(job))
            ++m_counts[at];
    }
}

std::optional<QString> JobsSummary::text() const
{
    const Headings &headings = summaryHeadings();
    QStringList phrases;
    for (std::size_t at = 0; at < m_counts.size(); ++at) {
        const Heading &heading = headings[at];
        if (auto phrase =
                jobCountPhrase(m_counts[at], QString::fromUtf8(heading.singular), QString::fromUtf8(heading.plural)))
            phrases.append(*phrase);
    }
    if (phrases.isEmpty())
        return std::nullopt;
    return phrases.join(QStringLiteral(", "));
}

std::optional<QString> jobsSummary(const QList<Job> &jobs)
{
    JobsSummary summary;
    for (const Job &job : jobs)
        summary.add(job);
    return summary.text();
}

// Today and tomorrow are compared as calendar dates in `zone`, not as elapsed time: at 11:30 PM,
// an event 45 minutes away is "tomorrow". The weekday limit uses elapsed seconds instead. From
// Monday 10:00, Sunday 9:00 is 514,800 seconds ahead and gets its weekday, while Sunday 10:00 is
// exactly 518,400 and gets its date.
QString dayPhrase(const QDateTime &date, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    const QString at = QStringLiteral(" at ") + hourMinuteText(date, locale, zone);
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("today") + at;
    if (day == today.addDays(1))
        return QStringLiteral("tomorrow") + at;
    // A weekday names a day of the coming week: a day gone by takes its date, not next week's name.
    if (day < today || now.secsTo(date) >= weekdaySpanSeconds)
        return monthAndDayText(day, locale) + at;
    return locale.toString(day, QStringLiteral("dddd")) + at;
}

} // namespace talvo
