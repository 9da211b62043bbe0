/*
 * Cuts a check's report down to fixed sizes and settles whether it passed. boundedReport() sends
 * the steps through bounded() and shortens the failures, log and problem itself. Both rely on
 * firstLine() to keep the start of a text, while the log keeps its end through
 * trailingCharacters(). Several optional values that come out empty are made absent.
 */
#include "core/mac/checkreport.h"

#include "core/records/characters.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace talvo::maccheck {

namespace {

// Each text as its first line cut to `limit`, the empty ones dropped, at most `count` kept.
QList<QString> boundedLines(const QList<QString> &texts, qsizetype limit, qsizetype count)
{
    QList<QString> kept;
    for (const QString &text : texts) {
        // Only kept lines use up `count`; dropped empty ones don't.
        if (kept.size() == count)
            break;
        if (QString line = firstLine(text, limit); !line.isEmpty())
            kept.append(line);
    }
    return kept;
}

template<class Value>
std::optional<Value> unlessEmpty(Value value)
{
    return value.isEmpty() ? std::nullopt : std::optional<Value>(std::move(value));
}

} // namespace

QString firstLine(const QString &text, qsizetype limit)
{
    for (const QStringView piece : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts))
        return leadingCharacters(trimSpacesAndTabs(piece), limit);
    return {};
}

QString trailingCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    // Steps by grapheme, so a letter isn't parted from its accent. For "hello" and 2 the finder
    // moves to 4, then 3, giving "lo"; reaching 0 means the whole text fits.
    for (qsizetype seen = 0; seen < count; ++seen) {
        if (finder.toPreviousBoundary() <= 0)
            return text;
    }
    return text.sliced(finder.position());
}

MacCheck::Step bounded(const MacCheck::Step &step)
{
    // Starts blank, so a field that isn't copied below is lost from the report.
    MacCheck::Step held;
    held.name = firstLine(step.name, 100);
    held.passed = step.passed;
    held.seconds = std::max<qint64>(step.seconds, 0);
    if (step.failing) {
        QList<MacCheck::FailingTest> tests;
        for (const MacCheck::FailingTest &test : *step.failing) {
            if (tests.size() == 50)
                break;
            // simplified() turns line breaks into spaces, so a message of several lines is joined
            // into one instead of losing all but the first.
            MacCheck::FailingTest kept{firstLine(test.test, 300), leadingCharacters(test.message.simplified(), 500)};
            if (!kept.test.isEmpty())
                tests.append(kept);
        }
        held.failing = unlessEmpty(tests);
    }
    if (step.retried.value_or(false))
        held.retried = true;
    if (step.runtime)
        held.runtime = unlessEmpty(firstLine(*step.runtime, 60));
    if (step.buildErrors)
        held.buildErrors = unlessEmpty(boundedLines(*step.buildErrors, 300, 10));
    return held;
}

MacCheck::Report boundedReport(bool passed, const QList<MacCheck::Step> &steps, const QList<QString> &failures,
                               const std::optional<QString> &log, const std::optional<QString> &problem)
{
    MacCheck::Report report;
    for (const MacCheck::Step &step : steps.first(std::min<qsizetype>(steps.size(), 10)))
        report.steps.append(bounded(step));
    report.failures = boundedLines(failures, 300, 50);
    if (log)
        report.log = trailingCharacters(*log, 8000);
    if (problem)
        report.problem = unlessEmpty(firstLine(*problem, 500));
    // The caller's `passed` can only be lowered: no steps, a problem or a failed step among those
    // kept makes it false. The shortened problem is tested, so an empty one doesn't count.
    report.passed = passed && !report.steps.isEmpty() && !report.problem
        && std::all_of(report.steps.cbegin(), report.steps.cend(),
                       [](const MacCheck::Step &step) { return step.passed; });
    return report;
}

} // namespace talvo::maccheck
