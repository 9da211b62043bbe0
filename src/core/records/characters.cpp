/*
 * Counts, cuts, compares and searches text by units that suit each use. The functions that count
 * characters walk from the start with graphemeEnd, so their cost grows with the distance walked,
 * while headUnits and tailUnits look only at the two units around the cut. Comparing and searching
 * work on normalized copies and leave their arguments as they are.
 */
#include "core/records/characters.h"

#include "core/records/graphemes.h"

#include <algorithm>

namespace talvo {

namespace {

// The UTF-16 offset just after the first `count` characters, or text.size() when the
// text is shorter.
qsizetype offsetAfter(const QString &text, qsizetype count)
{
    // A count of zero or less gives 0. The walk relies on graphemeEnd moving forward at each step.
    qsizetype offset = 0;
    for (qsizetype seen = 0; seen < count && offset < text.size(); ++seen)
        offset = graphemeEnd(text, offset);
    return offset;
}

} // namespace

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype offset = 0; offset < text.size(); offset = graphemeEnd(text, offset))
        ++count;
    return count;
}

QString leadingCharacters(const QString &text, qsizetype count) { return text.left(offsetAfter(text, count)); }

QString headUnits(const QString &text, qsizetype count)
{
    // "a" and an emoji make three units; a count of 2 falls inside the pair and becomes 1, leaving
    // "a". The range tests come first because at() needs a valid index.
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate() && text.at(count).isLowSurrogate())
        --count;
    return text.left(count);
}

QString tailUnits(const QString &text, qsizetype count)
{
    qsizetype from = std::max<qsizetype>(0, text.size() - count);
    // Here the cut moves forward, so the tail gets shorter and never exceeds the count.
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
        ++from;
    return text.mid(from);
}

bool hasMoreCharactersThan(const QString &text, qsizetype count) { return offsetAfter(text, count) < text.size(); }

QString upperFirst(const QString &text)
{
    const qsizetype first = offsetAfter(text, 1);
    // Upper-casing can lengthen the text, as "ß" becomes "SS", so the parts are joined anew.
    return text.left(first).toUpper() + text.mid(first);
}

std::optional<QString> trimmedNonBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> firstLine(const QString &text)
{
    qsizetype start = 0;
    // The loop runs one past the last unit so that a final piece without a line feed is found:
    // "\n\nab" gives "ab" at i = 4.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // A line feed right after a carriage return belongs to that one character.
        const bool lineFeed = i < text.size() && text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r');
        if (i == text.size() || lineFeed) {
            if (i > start)
                return text.sliced(start, i - start);
            start = i + 1;
        }
    }
    return std::nullopt;
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
        --last;
    return text.sliced(first, last - first).toString();
}

int compareByCodePoint(const QString &first, const QString &second)
{
    // UTF-16 units put U+FF21 after U+1F600, whose surrogates start at 0xD83D: scalars don't.
    const QList<uint> a = first.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = second.normalized(QString::NormalizationForm_C).toUcs4();
    const auto [left, right] = std::mismatch(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    // If either side has ended, one text begins with the other and the shorter sorts first, "ab"
    // before "abc".
    if (left != a.cend() && right != b.cend())
        return *left < *right ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

namespace {

QString foldedForSearch(const QString &text)
{
    // This splits "É" into "E" and an accent that the loop drops. It also unfolds compatibility
    // forms, so the ligature "ﬁ" matches "fi".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

} // namespace

bool containsForSearch(const QString &text, const QString &query)
{
    // A query that folds to nothing, such as a lone combining accent, is found in every text.
    return foldedForSearch(text).contains(foldedForSearch(query));
}

} // namespace talvo
