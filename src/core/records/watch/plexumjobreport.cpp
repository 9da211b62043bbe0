/*
 * Turns the runner's JSON about one job's use of Plexum into a report, and the report into rows
 * for display. Decoding starts from an empty report, reads the table of lenient fields and then
 * looks for the saved sessions separately, because they can stand in two places. The rows are put
 * together from the lines that the report and its gaps word themselves, so a change of wording
 * there shows up in the rows too.
 */
#include "core/records/watch/plexumjobreport.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

using Report = PlexumJobReport;
using Gaps = PlexumJobReport::Gaps;
using Failure = PlexumJobReport::Gaps::Failure;

// Older runners report the saved sessions only inside "stamps".
struct Stamps
{
    std::optional<QList<QString>> sessions;
};

const auto failureFields = recordFields<Failure>(field("tool", &Failure::tool), field("error", &Failure::error));

// The four lists fall back to empty, while the last three members stay optional, because sendLine
// has to tell an absent value from a present one.
const auto gapsFields =
    recordFields<Gaps>(field("noResults", &Gaps::noResults).lenient().orDefault({}),
                       field("missing", &Gaps::missing).lenient().orDefault({}),
                       field("unknownFiles", &Gaps::unknownFiles).lenient().orDefault({}),
                       field("failed", &Gaps::failed).lenient().orDefault({}), field("sent", &Gaps::sent).lenient(),
                       field("session", &Gaps::session).lenient(), field("notSent", &Gaps::notSent).lenient());

const auto stampsFields = recordFields<Stamps>(field("sessions", &Stamps::sessions).lenient());

void decodeJson(const QJsonValue &json, Stamps &value) { stampsFields.decode(json, value); }
void decodeJson(const JsonView &json, Stamps &value) { stampsFields.decode(json, value); }

// "saved" is left out of this table because it has a second source. decodeReport reads it and
// encodeJson writes it, so a change to that key has to be made in both.
const auto reportFields = recordFields<Report>(
    field("connected", &Report::connected).lenient(), field("calls", &Report::calls).lenient().orDefault({}),
    field("context", &Report::context).lenient(), field("gaps", &Report::gaps).lenient(),
    field("unreachable", &Report::unreachable).lenient());

} // namespace

TALVO_JSON_FROM_FIELDS(Failure, failureFields)
TALVO_JSON_FROM_FIELDS(Gaps, gapsFields)

namespace {

// The object and its members, alike for Qt's JSON and parsed views.
QJsonObject objectOf(const QJsonValue &json) { return json.toObject(); }

const JsonView &objectOf(const JsonView &json) { return json; }

template<class Json>
void decodeReport(const Json &json, Report &value)
{
    // Clearing first means that a reused value keeps nothing of an earlier report, even when the
    // JSON is not an object.
    value = Report{};
    if (!json.isObject())
        return;
    // For Qt's JSON, objectOf returns a temporary, and the const reference keeps it alive until
    // the function ends. For a JsonView it refers to the argument itself.
    const auto &object = objectOf(json);
    reportFields.decodeObject(object, value);
    std::optional<QList<QString>> saved;
    try {
        // Qualified, or this namespace's own decodeJson would hide the list decoder.
        talvo::decodeJson(object[QLatin1StringView("saved")], saved);
    } catch (const DecodeError &) {
        // Whatever the failed decoding left behind is dropped, so that the fallback below is
        // tried.
        saved.reset();
    }
    // Only an absent list leads on to "stamps". An empty "saved" list is an answer and is kept.
    if (!saved) {
        try {
            saved = fromJson<Stamps>(object[QLatin1StringView("stamps")]).sessions;
        } catch (const DecodeError &) {
        }
    }
    // When both places fail, the report simply has no saved sessions.
    value.saved = saved.value_or(QList<QString>());
}

} // namespace

void decodeJson(const QJsonValue &json, Report &value) { decodeReport(json, value); }

void decodeJson(const JsonView &json, Report &value) { decodeReport(json, value); }

QJsonValue encodeJson(const Report &value)
{
    QJsonObject object = reportFields.encode(value);
    // Written even when empty, so sessions that were read from "stamps" come out under "saved".
    object.insert(QLatin1StringView("saved"), encodeJson(value.saved));
    return object;
}

QStringList PlexumJobReport::Gaps::lines() const
{
    QStringList lines;
    for (const QString &item : noResults)
        lines.append(QStringLiteral("No results: ") + item);
    for (const QString &item : missing)
        lines.append(QStringLiteral("Not in the graph: ") + item);
    for (const QString &item : unknownFiles)
        lines.append(QStringLiteral("A file it didn\u2019t know: ") + item);
    for (const Failure &failure : failed)
        lines.append(failure.tool + QStringLiteral(" failed: ") + failure.error);
    return lines;
}

std::optional<QString> PlexumJobReport::Gaps::sendLine() const
{
    // A reason for not sending goes before a sent date when both are present. The session is named
    // only together with a sent date: session "s1" then gives "Sent to Plexum as session s1".
    if (notSent)
        return QStringLiteral("Not sent to Plexum: ") + *notSent;
    if (sent)
        return QStringLiteral("Sent to Plexum") + (session ? QStringLiteral(" as session ") + *session : QString());
    return std::nullopt;
}

bool PlexumJobReport::Gaps::hasItems() const
{
    return !noResults.isEmpty() || !missing.isEmpty() || !unknownFiles.isEmpty() || !failed.isEmpty();
}

bool PlexumJobReport::isEmpty() const
{
    // An absent `context` counts like false here, and gaps that hold only sending details, without
    // any item, don't make the report worth showing.
    return calls.isEmpty() && saved.isEmpty() && context != true && !(gaps && gaps->hasItems()) && !unreachable;
}

QString PlexumJobReport::callsSummary() const
{
    qint64 total = 0;
    for (const qint64 count : calls)
        total += count;
    // This also covers tools listed with a count of zero. An absent `connected` does not equal
    // true, so it gets the plainer wording.
    if (total < 1)
        return connected == true ? QStringLiteral("Had Plexum, but didn\u2019t ask it anything")
                                 : QStringLiteral("Didn\u2019t ask Plexum");

    // The map can only be walked by tool name, so its pairs are copied to a list that can be
    // sorted by count.
    QList<std::pair<QString, qint64>> entries;
    for (auto it = calls.cbegin(); it != calls.cend(); ++it)
        entries.append({it.key(), it.value()});
    // Highest count first; equal counts by name (the map is already in name order).
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList written;
    for (const auto &[tool, count] : entries)
        written.append(tool + u' ' + QString::number(count));
    const QString times = total == 1 ? QStringLiteral("once") : QString::number(total) + QStringLiteral(" times");
    return QStringLiteral("Asked Plexum ") + times + QStringLiteral(": ") + written.join(QStringLiteral(", "));
}

QList<PlexumReportRow> plexumReportRows(const PlexumJobReport &report)
{
    using Kind = PlexumReportRow::Kind;
    QList<PlexumReportRow> rows;
    if (report.unreachable)
        rows.append({Kind::warning, *report.unreachable});
    rows.append({Kind::detail, report.callsSummary()});
    if (report.context == true)
        rows.append({Kind::detail, QStringLiteral("Plexum\u2019s context was ready before it started")});
    // This row and the headline are added for every report, so the result is never empty. Whether
    // the section is worth showing at all is what isEmpty answers.
    rows.append({Kind::detail,
                 report.saved.isEmpty() ? QStringLiteral("No session saved")
                                        : QStringLiteral("Session saved: ") + report.saved.join(QStringLiteral(", "))});
    // The sending line depends on the heading: without a single gap item, neither is shown, even
    // if `sent` or `notSent` is set.
    if (report.gaps && report.gaps->hasItems()) {
        rows.append({Kind::heading, QStringLiteral("Where the graph fell short")});
        for (const QString &line : report.gaps->lines())
            rows.append({Kind::gap, QStringLiteral("\u2022 ") + line});
        if (const auto line = report.gaps->sendLine())
            rows.append({Kind::sendLine, *line});
    }
    return rows;
}

} // namespace talvo
