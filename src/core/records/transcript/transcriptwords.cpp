/*
 * Turns transcript entries, check steps and plain numbers into short display text: summary parts,
 * badges, command lines, results, times, ranges, token counts and percentages. toolFilter()
 * decides what kind of work an entry did, and summaryParts() relies on it to split commands. The
 * time and percent functions bound their doubles before rounding, so NaN, infinity and huge values
 * still give text.
 */
#include "core/records/transcript/transcriptwords.h"

#include "core/records/characters.h"
#include "core/records/transcript/jobfacts.h"

#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>

namespace talvo {

namespace {

using Filter = TranscriptEntry::Filter;

// Far inside qint64, so that rounding and the sums after it never overflow.
constexpr double clampLimit = 1e17;

// NaN and infinity become 0 and the rest is clamped, because casting a double outside qint64's
// range is undefined.
double finiteOrZero(double value) { return std::isfinite(value) ? std::clamp(value, -clampLimit, clampLimit) : 0.0; }

// Rounded to a whole number, halves away from zero.
qint64 rounded(double value) { return qint64(std::round(finiteOrZero(value))); }

QString number(qint64 value) { return QString::number(value); }

QString lastPathComponent(const QString &path)
{
    QStringView view(path);
    // Trailing slashes go first, so "src/core/" gives "core". A lone "/" ends as an empty string,
    // which endsWithShorter() refuses as a cut.
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    const qsizetype slash = view.lastIndexOf(u'/');
    return (slash < 0 ? view : view.sliced(slash + 1)).toString();
}

// The cut when `summary` ends with `cut` and `cut` has fewer characters.
bool endsWithShorter(const QString &summary, const QString &cut)
{
    return !cut.isEmpty() && summary.endsWith(cut) && characterCount(cut) < characterCount(summary);
}

bool isOneOf(const QString &word, std::initializer_list<const char16_t *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char16_t *w) { return word == QStringView(w); });
}

} // namespace

bool looksFailed(const TranscriptEntry &entry) { return entry.state == u"failed" || entry.state == u"declined"; }

// Splits a summary into its leading words and their object. With file "src/main.cpp", both "Edit
// src/main.cpp" and "Edit main.cpp" give "Edit" and the full path. The cut must be shorter than
// the summary, so a summary that is just the file name stays whole.
SummaryParts summaryParts(const TranscriptEntry &entry)
{
    const QString summary = entry.summary.value_or(QString());
    if (entry.file && !entry.file->isEmpty()) {
        QString cut;
        if (endsWithShorter(summary, *entry.file))
            cut = *entry.file;
        else if (const QString last = lastPathComponent(*entry.file); endsWithShorter(summary, last))
            cut = last;
        if (!cut.isEmpty())
            return {trimSpacesAndTabs(QStringView(summary).chopped(cut.size())), *entry.file};
    }
    // With no file cut, a command splits at its first space: "npm run build" gives "npm" and "run
    // build".
    if (toolFilter(entry) == Filter::commands) {
        const qsizetype space = summary.indexOf(u' ');
        if (space >= 0)
            return {summary.left(space), summary.mid(space + 1)};
    }
    return {summary, std::nullopt};
}

std::optional<QString> badgeText(const TranscriptEntry &entry)
{
    // The order ranks the badges: a nonzero exit code hides a declined state, and both hide the
    // line counts. Exit 0 falls through.
    if (entry.exit && *entry.exit != 0)
        return QStringLiteral("exit ") + number(*entry.exit);
    if (entry.state == u"declined")
        return QStringLiteral("declined");
    if (entry.added || entry.removed)
        return QStringLiteral("+%1 \u2212%2").arg(entry.added.value_or(0)).arg(entry.removed.value_or(0));
    return std::nullopt;
}

std::optional<Filter> toolFilter(const TranscriptEntry &entry)
{
    // A set activity decides alone: an unknown word there gives no filter, even when the tool name
    // would match one.
    if (entry.activity) {
        const QString &a = *entry.activity;
        if (a == u"command" || a == u"test")
            return Filter::commands;
        if (a == u"edit")
            return Filter::edits;
        if (a == u"read" || a == u"search")
            return Filter::reads;
        if (a == u"plexum")
            return Filter::plexum;
        if (a == u"web")
            return Filter::web;
        return std::nullopt;
    }
    // Compared without case, without making a lowered copy: this runs for every entry counted.
    const QStringView tool = entry.tool ? QStringView(*entry.tool) : QStringView();
    const auto is = [&](std::initializer_list<const char16_t *> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char16_t *w) { return tool.compare(QStringView(w), Qt::CaseInsensitive) == 0; });
    };
    // Tested before the web prefix, so a tool named "web_plexum" counts as plexum.
    if (tool.contains(u"plexum", Qt::CaseInsensitive))
        return Filter::plexum;
    if (is({u"bash", u"shell", u"command"}))
        return Filter::commands;
    if (is({u"edit", u"write", u"multiedit", u"notebookedit", u"apply_patch"}))
        return Filter::edits;
    if (is({u"read", u"grep", u"glob", u"search", u"ls"}))
        return Filter::reads;
    if (tool.startsWith(u"web", Qt::CaseInsensitive))
        return Filter::web;
    return std::nullopt;
}

std::optional<QString> commandLine(const TranscriptDetail &detail)
{
    if (!detail.input || detail.input->isEmpty())
        return std::nullopt;
    const QJsonObject &input = *detail.input;
    // When "command" is present but not a string, "cmd" is not tried and there is no command line.
    const auto key = input.contains(u"command") ? QStringLiteral("command") : QStringLiteral("cmd");
    const QJsonValue value = input.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QStringList inputLines(const TranscriptDetail &detail)
{
    if (!detail.input)
        return {};
    QStringList keys = detail.input->keys();
    std::sort(keys.begin(), keys.end());
    QStringList lines;
    for (const QString &key : keys) {
        if (isOneOf(key,
                    {u"command", u"cmd", u"content", u"old_string", u"new_string", u"new_source", u"edits", u"patch"}))
            continue;
        lines << key + QStringLiteral(": ") + jsonValueText(detail.input->value(key));
    }
    return lines;
}

// A passed count goes before the plain verdict. With 12 passed of 40, a running step reads "12 of
// 40" and leaves failures out; finished with 3 failures it reads "12 passed, 3 failed". Without
// that count, a running or undecided step gives nothing.
std::optional<QString> resultText(const CheckStep &step)
{
    const bool running = step.running.value_or(false);
    if (step.tests && step.tests->passed) {
        const qint64 passed = *step.tests->passed;
        if (!running) {
            if (step.tests->failed && *step.tests->failed >= 1)
                return number(passed) + QStringLiteral(" passed, ") + number(*step.tests->failed)
                    + QStringLiteral(" failed");
            return number(passed) + QStringLiteral(" passed");
        }
        if (step.tests->total)
            return number(passed) + QStringLiteral(" of ") + number(*step.tests->total);
        return number(passed) + QStringLiteral(" passed");
    }
    if (running || !step.passed)
        return std::nullopt;
    return *step.passed ? QStringLiteral("passed") : QStringLiteral("failed");
}

QString secondsText(double seconds)
{
    const double value = finiteOrZero(seconds);
    if (value >= 10) {
        const qint64 whole = rounded(value);
        if (value < 60)
            return number(whole) + u's';
        return number(whole / 60) + QStringLiteral("m ") + number(whole % 60) + u's';
    }
    // Tenths as the product rounds: 9.95 is 99.5 tenths, so it reads 10s.
    const qint64 tenths = qint64(std::round(std::max(value, 0.0) * 10));
    if (tenths % 10 == 0)
        return number(tenths / 10) + u's';
    return number(tenths / 10) + u'.' + number(tenths % 10) + u's';
}

QString durationText(double seconds)
{
    const qint64 whole = rounded(seconds);
    if (whole < 0)
        return QStringLiteral("0s");
    if (whole <= 59)
        return number(whole) + u's';
    // Adding 30 rounds to the nearest minute. The hour test uses the same sum, so 3570 gives "1h
    // 0m" rather than "60m", and 5400 gives "1h 30m".
    const qint64 minutes = (whole + 30) / 60;
    if (whole + 30 >= 3600)
        return number((whole + 30) / 3600) + QStringLiteral("h ") + number(minutes % 60) + u'm';
    return number(minutes) + u'm';
}

QString shortDurationText(double seconds)
{
    const qint64 whole = rounded(seconds);
    if (whole < 0)
        return QStringLiteral("0s");
    if (whole <= 59)
        return number(whole) + u's';
    // Under five minutes the seconds stay exact: 125 gives "2m 5s", where durationText() gives
    // "2m".
    if (whole < 300) {
        const qint64 m = whole / 60, s = whole % 60;
        return s == 0 ? number(m) + u'm' : number(m) + QStringLiteral("m ") + number(s) + u's';
    }
    return durationText(seconds);
}

QString rangeText(qint64 low, qint64 high, const QString &unit)
{
    // Equal or reversed bounds collapse to the high one, giving "5s" rather than a range.
    if (low >= high)
        return number(high) + unit;
    return number(low) + u'\u2013' + number(high) + unit;
}

// The high end, raised to at least the low one, picks the unit for both. In minutes and hours it
// rounds up, and the low end is at least 1: 45 to 100 seconds gives "1–2m", 5000 to 9000 gives
// "1–3h".
QString spanText(double low, double high)
{
    const double lo = std::isfinite(low) && low > 0 ? std::min(low, clampLimit) : 0.0;
    const double hi = std::isfinite(high) ? std::max(lo, std::min(high, clampLimit)) : lo;
    if (hi < 60)
        return rangeText(rounded(lo), rounded(hi), QStringLiteral("s"));
    if (hi < 5400)
        return rangeText(std::max<qint64>(1, rounded(lo / 60)), std::max<qint64>(1, qint64(std::ceil(hi / 60))),
                         QStringLiteral("m"));
    return rangeText(std::max<qint64>(1, qint64(std::floor(lo / 3600))), qint64(std::ceil(hi / 3600)),
                     QStringLiteral("h"));
}

// 12345 gives "12k" and 2500000 gives "2.5M"; from ten million on the tenth is dropped.
QString tokensText(qint64 count)
{
    if (count <= 999)
        return number(count);
    if (count <= 999999)
        return number(rounded(double(count) / 1000)) + u'k';
    const double millions = double(count) / 1000000;
    if (millions < 10)
        return QString::number(millions, 'f', 1) + u'M'; // C digits, whatever the locale
    return number(rounded(millions)) + u'M';
}

QString percentText(double percent)
{
    const double value = finiteOrZero(percent);
    // Keeps a small share from reading as nothing: 0.4 gives "<1%", while 0 and NaN give "0%".
    if (value > 0 && value < 1)
        return QStringLiteral("<1%");
    return number(rounded(value)) + u'%';
}

} // namespace talvo
