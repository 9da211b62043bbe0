/*
 * Finds links, code spans, references and paths in a text, and works out which words of an
 * arriving answer show at a given moment. tokens() gathers the matches of every pattern, sorts
 * them by start and keeps those that do not overlap. revealed() splits the text with words(),
 * times the pieces with revealTimes() and stops at the first word not yet due. Only the compiled
 * patterns, built on first use, outlive a call.
 */
#include "core/records/conversation/saidtokens.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace talvo::SaidTokens {

namespace {

// A word counts as due this much before its time, against rounding in the caller's clock.
constexpr double dueTolerance = 1e-9;

struct Pattern
{
    Kind kind;
    QRegularExpression expression;
};

// The position in this list is the rank tokens() gives a match, so reordering the entries changes
// which kind wins.
const std::array<Pattern, 4> &patterns()
{
    static const std::array<Pattern, 4> list = [] {
        const auto unicode = QRegularExpression::UseUnicodePropertiesOption;
        return std::array<Pattern, 4>{{
            {Kind::url,
             QRegularExpression(QStringLiteral("\\bhttps?://[^\\s<>\"'`]*[^\\s<>\"'`.,;:!?)\\]}]"), unicode)},
            {Kind::code, QRegularExpression(QStringLiteral("`[^`\\n]+`"), unicode)},
            // A reference starts only where a run of its characters starts: a start inside a
            // long run of "." or "-" would rescan the rest of the run, once per character.
            {Kind::ref,
             QRegularExpression(QStringLiteral("(?<![\\w#.-])(?:[\\w.-]+/)?(?:[\\w.-]+)?#\\d+(?!\\w)"), unicode)},
            {Kind::path,
             QRegularExpression(QStringLiteral("(?<![\\w.:/@-])(?:~/|\\.{1,2}/|/)?(?:[\\w@.-]+/)+[\\w@.-]+"), unicode)},
        }};
    }();
    return list;
}

const QRegularExpression &wordPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\S+\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

struct Candidate
{
    Token token;
    int order; // the pattern's place: breaks ties between equal starts
};

} // namespace

QList<Token> tokens(const QString &text)
{
    QList<Candidate> candidates;
    for (int order = 0; order < int(patterns().size()); ++order) {
        const Pattern &pattern = patterns()[order];
        auto matches = pattern.expression.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            qsizetype length = match.capturedLength();
            // A sentence's closing full stop is not part of the path.
            if (pattern.kind == Kind::path && match.capturedView().endsWith(u'.'))
                --length;
            candidates.append({Token{match.capturedStart(), length, pattern.kind}, order});
        }
    }
    // In "src/foo#12" the reference and the path "src/foo" both start at 0. The lower order puts
    // the reference first, and the loop below then drops the path, as it starts before the cursor,
    // now 10.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.token.start != b.token.start ? a.token.start < b.token.start : a.order < b.order;
    });
    QList<Token> kept;
    qsizetype cursor = 0;
    for (const Candidate &candidate : candidates) {
        const Token &token = candidate.token;
        // An overlapping match is dropped whole, not cut: a path inside a code span gives no
        // token. A start equal to the cursor is allowed, so tokens may touch.
        if (token.start < cursor || token.length <= 0 || token.start + token.length > text.size())
            continue;
        kept.append(token);
        cursor = token.start + token.length;
    }
    return kept;
}

// Joined again, the pieces give the text without its leading white space, so revealed() can
// rebuild the visible part by appending.
QStringList words(const QString &text)
{
    QStringList list;
    auto matches = wordPattern().globalMatch(text);
    while (matches.hasNext())
        list.append(matches.next().captured());
    return list;
}

QList<double> revealTimes(qsizetype count, const QList<double> &earliest)
{
    QList<double> times;
    times.reserve(count);
    double previous = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double time = std::max(earliest.value(i, 0.0), previous + wordGapSeconds);
        times.append(time);
        previous = time;
    }
    return times;
}

Revealed revealed(const QString &text, const QList<double> &earliest, double elapsed)
{
    const QStringList all = words(text);
    const QList<double> times = revealTimes(all.size(), earliest);
    Revealed shown;
    // Times strictly increase, so no word after the first undue one can be due.
    for (qsizetype i = 0; i < all.size() && times[i] <= elapsed + dueTolerance; ++i) {
        shown.text += all[i];
        // Later words have progressed less, so the entries in fading belong to the last visible
        // words, in order. At 0.155 elapsed, a word timed at 0.035 has 0.12 / 0.24 = 0.5.
        const double progress = std::min((elapsed - times[i]) / fadeSeconds, 1.0);
        if (progress < 1)
            shown.fading.append(progress);
    }
    return shown;
}

} // namespace talvo::SaidTokens
