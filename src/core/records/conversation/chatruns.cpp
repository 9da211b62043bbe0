/*
 * Turns conversation turns and jobs into what a chat shows: rows grouped into runs, chains of
 * follow-up jobs, and the titles, date lines and notes around them. The functions keep no state
 * between calls beyond constant word tables, and take the current time, locale and zone as
 * arguments. Text typed by the user goes through a separate check that returns either the trimmed
 * message or the reason it is refused.
 */
#include "core/records/conversation/chatruns.h"

#include "core/records/agentnames.h"
#include "core/records/api/runnerturn.h"
#include "core/records/characters.h"
#include "core/records/conversation/conversationtimes.h"
#include "core/records/job.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace talvo {

namespace ChatRuns {

namespace {

// Six days: within this a date line names the weekday instead of the date.
constexpr qint64 weekdaySpanSeconds = 518'400;

// A gap of exactly runGapSeconds already breaks the run, as does a change of sender.
bool runsOn(const Turn &earlier, const Turn &later)
{
    return earlier.who == later.who && earlier.date.secsTo(later.date) < runGapSeconds;
}

// Stable, so jobs created at the same moment keep the order they had in the list.
void sortByCreation(QList<Job> &jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.created < b.created; });
}

// The last non-empty part of "owner/name", or nothing for a text without a slash.
std::optional<QString> repositoryName(const QString &repo)
{
    // Skipping empty parts lets "owner/name/" still give "name"; an empty text or a bare "/"
    // leaves no parts at all.
    const QStringList parts = repo.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.last();
}

} // namespace

QList<Row> rows(const QList<Turn> &turns)
{
    QList<Row> list;
    list.reserve(turns.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        // Both flags ask the same question of neighbouring pairs, so one row's endsRun is always
        // the opposite of the next row's continues. A turn standing alone has continues false and
        // endsRun true.
        const bool continues = i > 0 && runsOn(turns[i - 1], turns[i]);
        const bool endsRun = i + 1 == turns.size() || !runsOn(turns[i], turns[i + 1]);
        list.append(Row{turns[i], continues, endsRun});
    }
    return list;
}

QList<Job> followUps(const QString &id, const QList<Job> &jobs)
{
    QList<Job> found;
    for (const Job &job : jobs) {
        if (job.followUpOf == id)
            found.append(job);
    }
    sortByCreation(found);
    return found;
}

// Depth first: each follow-up is directly followed by its own follow-ups, before its next sibling.
// An excluded job is skipped together with everything reached through it. `visited` is a copy
// holding the ids on the path down to this call, which ends the recursion when jobs name each
// other in a circle.
QList<Job> followUpChain(const QString &id, const QList<Job> &jobs, const QSet<QString> &excluding,
                         QSet<QString> visited)
{
    visited.insert(id);
    QList<Job> chain;
    for (const Job &job : followUps(id, jobs)) {
        if (excluding.contains(job.id) || visited.contains(job.id))
            continue;
        chain.append(job);
        chain += followUpChain(job.id, jobs, excluding, visited);
    }
    return chain;
}

QString promptTitle(const QString &kind, bool hasPlan)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("agentQuestion"), QStringLiteral("Question")},
        {QStringLiteral("permission"), QStringLiteral("Permission")},
        {QStringLiteral("review"), QStringLiteral("Out of reviews")},
        {QStringLiteral("limit"), QStringLiteral("Out of usage")},
        {QStringLiteral("start"), QStringLiteral("Start it?")},
        {QStringLiteral("github"), QStringLiteral("Start it?")},
        {QStringLiteral("merge"), QStringLiteral("Not merged")},
        {QStringLiteral("audit"), QStringLiteral("Issue audit")},
        {QStringLiteral("failure"), QStringLiteral("Talvo failure")},
        {QStringLiteral("confirm"), QStringLiteral("Confirm it?")},
        {QStringLiteral("review_request"), QStringLiteral("Review request")},
        {QStringLiteral("host_approval"), QStringLiteral("Approve on GitHub?")},
    };
    // Kept out of the table because its title also depends on hasPlan.
    if (kind == u"question")
        return hasPlan ? QStringLiteral("Plan") : QStringLiteral("Question");
    return titles.value(kind, QStringLiteral("Failed"));
}

QString dateHeader(const QDateTime &date, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    const QString time = hourMinuteText(date, locale, zone);
    // The day is taken in the reader's zone: 23:30 UTC is already the next day at UTC+2.
    const QDate day = date.toTimeZone(zone).date();
    if (day == now.toTimeZone(zone).date())
        return time;
    // Staying under six days keeps a weekday from meaning both today and a week ago. The distance
    // is absolute, so dates ahead of now are treated alike.
    if (std::abs(date.secsTo(now)) < weekdaySpanSeconds)
        return locale.toString(day, QStringLiteral("ddd")) + u' ' + time;
    return monthAndDayText(day, locale) + QStringLiteral(", ") + time;
}

QString followUpNote(const Job &job, const QString &macName)
{
    QString note = QStringLiteral("This one\u2019s finished, so I started a follow-up. ") + agentDisplayName(job.agent)
        + QStringLiteral(" has it");
    if (job.repo.contains(u'/')) {
        if (const auto name = repositoryName(job.repo))
            note += QStringLiteral(" in ") + *name;
    }
    note += QStringLiteral(" on ") + (macName.isEmpty() ? job.account : macName) + u'.';
    return note;
}

QString statusLine(const Job &job, WorkMark mark, const QString &accountName, const std::optional<QString> &macName)
{
    static const QHash<WorkMark, QString> words{
        {WorkMark::newWork, QStringLiteral("New")},     {WorkMark::needs, QStringLiteral("Needs you")},
        {WorkMark::working, QStringLiteral("Running")}, {WorkMark::queued, QStringLiteral("Queued")},
        {WorkMark::done, QStringLiteral("Done")},
    };
    QStringList parts{words.value(mark), agentDisplayName(job.agent), accountName};
    if (macName && !macName->isEmpty())
        parts.append(QStringLiteral("on ") + *macName + QStringLiteral("\u2019s Mac"));
    parts.append(repositoryName(job.repo).value_or(QString()));
    // Drops whatever came out empty, such as a missing repository, so that no separator stands
    // beside a gap.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace ChatRuns

std::variant<QString, MessageRefusal> messageToSend(const QString &text)
{
    // Trimmed before the checks, so a text of only spaces counts as empty and surrounding blanks
    // don't use up the limit.
    QString message = text.trimmed();
    if (message.isEmpty())
        return MessageRefusal::empty;
    if (hasMoreCharactersThan(message, messageLimit))
        return MessageRefusal::tooLong;
    return message;
}

} // namespace talvo
