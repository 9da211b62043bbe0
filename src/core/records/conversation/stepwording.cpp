/*
 * Turns the steps of a turn into display text. wording() chooses the line for one step by its tool
 * name and falls back to the step's own text, then its detail. summary() counts the steps for each
 * tool, makes a phrase from each count with phrase() or a fixed text, and joins them, with the
 * failures at the end. The functions share no state except the constant list of known tools.
 */
#include "core/records/conversation/stepwording.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace talvo::StepWords {

namespace {

// summary() puts a step whose tool is not listed here under "took a step". A tool that gets its
// own phrase there must be listed here too, or its calls are counted twice.
const QList<QString> &knownTools()
{
    static const QList<QString> tools{
        QStringLiteral("read"),      QStringLiteral("search"),         QStringLiteral("web_search"),
        QStringLiteral("web_fetch"), QStringLiteral("bash"),           QStringLiteral("write"),
        QStringLiteral("agent"),     QStringLiteral("talvo_dispatch"),
    };
    return tools;
}

// Treats a blank detail like an absent one, so wording() needs to test only the optional.
std::optional<QString> trimmedDetail(const TurnStep &step)
{
    if (!step.detail)
        return std::nullopt;
    const QString detail = step.detail->trimmed();
    if (detail.isEmpty())
        return std::nullopt;
    return detail;
}

bool isCallOf(const TurnStep &step, const QString &tool) { return step.action == u"tool" && step.tool == tool; }

} // namespace

// Goes by the tool name alone, while the counts in summary() also require the action "tool".
Line wording(const TurnStep &step)
{
    const std::optional<QString> d = trimmedDetail(step);
    const QString tool = step.tool.value_or(QString());
    if (tool == u"read")
        return {QStringLiteral("Reading"), d};
    if (tool == u"search")
        return {QStringLiteral("Searching for"), d};
    // The query is quoted inside the words, so the line has no separate object.
    if (tool == u"web_search")
        return {d ? QStringLiteral("Searching the web for \u201c") + *d + QStringLiteral("\u201d")
                  : QStringLiteral("Searching the web"),
                std::nullopt};
    if (tool == u"web_fetch") {
        if (!d)
            return {QStringLiteral("Reading"), std::nullopt};
        const QUrl url(*d, QUrl::StrictMode);
        const QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
        return {QStringLiteral("Reading"), host.isEmpty() ? *d : host};
    }
    if (tool == u"bash")
        return {QStringLiteral("Running"), d};
    if (tool == u"write")
        return {QStringLiteral("Writing"), d};
    if (tool == u"agent")
        return {QStringLiteral("Asking a helper agent"), std::nullopt};
    if (tool == u"talvo_dispatch")
        return {QStringLiteral("Starting a job"), std::nullopt};
    if (tool == u"talvo_inbox")
        return {QStringLiteral("Checking the inbox"), std::nullopt};
    if (!step.text.isEmpty())
        return {step.text, std::nullopt};
    // Last resort for an unlisted tool without text: the detail becomes the words themselves.
    return {d.value_or(QStringLiteral("Working")), std::nullopt};
}

// The singular form replaces the number entirely: one search gives "searched the code", two give
// "searched 2 times".
std::optional<QString> phrase(qsizetype count, const QString &verb, const QString &one, const QString &many)
{
    if (count <= 0)
        return std::nullopt;
    if (count == 1)
        return verb + u' ' + one;
    return verb + u' ' + QString::number(count) + u' ' + many;
}

// A step counts once at most, however many entries of the list it could match.
qsizetype count(const QList<TurnStep> &steps, const QList<QString> &tools)
{
    return std::count_if(steps.cbegin(), steps.cend(), [&](const TurnStep &step) {
        return std::any_of(tools.cbegin(), tools.cend(), [&](const QString &tool) { return isCallOf(step, tool); });
    });
}

// Two reads and one failed "talvo_inbox" call give "Read 2 files, took a step · 1 failed": the
// inbox tool is not a known one, and a failed step is also counted in its phrase.
QString summary(const QList<TurnStep> &steps)
{
    const qsizetype others = std::count_if(steps.cbegin(), steps.cend(), [](const TurnStep &step) {
        return !(step.action == u"tool" && step.tool && knownTools().contains(*step.tool));
    });
    // For phrases that leave the number out: one web search and five read the same.
    const auto fixed = [](qsizetype n, const QString &words) { return n > 0 ? std::optional(words) : std::nullopt; };
    // The order here is the order in the sentence, whatever order the steps ran in.
    const std::optional<QString> phrases[] = {
        phrase(count(steps, {QStringLiteral("read")}), QStringLiteral("read"), QStringLiteral("a file"),
               QStringLiteral("files")),
        phrase(count(steps, {QStringLiteral("search")}), QStringLiteral("searched"), QStringLiteral("the code"),
               QStringLiteral("times")),
        fixed(count(steps, {QStringLiteral("web_search"), QStringLiteral("web_fetch")}),
              QStringLiteral("searched the web")),
        phrase(count(steps, {QStringLiteral("bash")}), QStringLiteral("ran"), QStringLiteral("a command"),
               QStringLiteral("commands")),
        phrase(count(steps, {QStringLiteral("write")}), QStringLiteral("wrote"), QStringLiteral("a file"),
               QStringLiteral("files")),
        fixed(count(steps, {QStringLiteral("agent")}), QStringLiteral("asked a helper agent")),
        phrase(count(steps, {QStringLiteral("talvo_dispatch")}), QStringLiteral("started"), QStringLiteral("a job"),
               QStringLiteral("jobs")),
        phrase(others, QStringLiteral("took"), QStringLiteral("a step"), QStringLiteral("steps")),
    };
    QStringList parts;
    for (const std::optional<QString> &part : phrases) {
        if (part)
            parts.append(*part);
    }
    QString text = parts.join(QStringLiteral(", "));
    // Each step falls under some phrase, so the text is empty only when there are no steps;
    // indexing its first character would then be out of range.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    const qsizetype failed = std::count_if(steps.cbegin(), steps.cend(),
                                           [](const TurnStep &step) { return step.state == TurnStep::State::failed; });
    if (failed > 0)
        text += QStringLiteral(" \u00b7 ") + QString::number(failed) + QStringLiteral(" failed");
    return text;
}

bool settled(const QList<TurnStep> &steps, bool words)
{
    // Failed steps do not hold this back, and an empty list counts as settled.
    return words || std::none_of(steps.cbegin(), steps.cend(), [](const TurnStep &step) {
               return step.state == TurnStep::State::running;
           });
}

QList<TurnStep> recent(const QList<TurnStep> &steps)
{
    // The size check keeps the start position from going negative. With six steps, the slice
    // starts at index 2.
    return steps.size() <= recentCount ? steps : steps.sliced(steps.size() - recentCount);
}

} // namespace talvo::StepWords
