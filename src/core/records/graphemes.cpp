/*
 * Finds where the character a reader sees ends in UTF-16 text, following Unicode's grapheme
 * cluster rules. breakOf() sorts each code point into a class, and graphemeEnd() walks on while
 * the classes on both sides of a boundary join. Pairs of classes settle most boundaries; emoji
 * sequences and flags also need the state kept in the loop. That state starts afresh at `from`, so
 * `from` has to be the start of a character, such as 0 or an earlier result.
 */
#include "core/records/graphemes.h"

#include <QChar>

namespace talvo {

namespace {

// The Grapheme_Cluster_Break classes the rules tell apart. Extend also stands for
// SpacingMark: both join the character before them, and the rules that tell them apart
// (emoji sequences) read only Extend, where a spacing mark never occurs.
enum class Break { other, cr, lf, control, extend, zwj, prepend, regional, l, v, t, lv, lvt, pictographic };

bool inScalars(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

bool isPrependScalar(char32_t c)
{
    return inScalars(c, 0x0600, 0x0605) || c == 0x06DD || c == 0x070F || inScalars(c, 0x0890, 0x0891) || c == 0x08E2
        || c == 0x0D4E || c == 0x110BD || c == 0x110CD || inScalars(c, 0x111C2, 0x111C3) || c == 0x1193F || c == 0x11941
        || c == 0x11A3A || inScalars(c, 0x11A84, 0x11A89) || c == 0x11D46;
}

// Extended_Pictographic, in the ranges emoji take.
bool isPictographicScalar(char32_t c)
{
    if (c < 0x2000)
        return c == 0x00A9 || c == 0x00AE;
    if (c < 0x1F000) {
        return c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || inScalars(c, 0x2194, 0x21AA)
            || inScalars(c, 0x231A, 0x23FF) || c == 0x24C2 || inScalars(c, 0x25AA, 0x25FE)
            || inScalars(c, 0x2600, 0x27BF) || inScalars(c, 0x2934, 0x2935) || inScalars(c, 0x2B05, 0x2B55)
            || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
    }
    // Regional indicators and skin tones lie inside this range but have classes of their own: a
    // skin tone extends the emoji before it, and regional indicators pair up into flags.
    return !inScalars(c, 0x1F1E6, 0x1F1FF) && !inScalars(c, 0x1F3FB, 0x1F3FF) && c <= 0x1FFFD;
}

// The order of the tests matters. CR, LF, the joiners, the tag characters and prepend scalars such
// as U+0600 are control or format characters by category, so the switch would call them control
// and split text around them. They are picked out first.
Break breakOf(char32_t c)
{
    if (c >= 0x20 && c < 0x7F)
        return Break::other;
    if (c == u'\r')
        return Break::cr;
    if (c == u'\n')
        return Break::lf;
    if (c == 0x200D)
        return Break::zwj;
    // Code points that extend the character before them though their category isn't a mark, such
    // as the halfwidth voicing marks, which are letters, and the skin tones, which are symbols.
    if (c == 0x200C || inScalars(c, 0xFF9E, 0xFF9F) || inScalars(c, 0x1F3FB, 0x1F3FF) || inScalars(c, 0xE0020, 0xE007F)
        || c == 0x0E33 || c == 0x0EB3)
        return Break::extend;
    if (isPrependScalar(c))
        return Break::prepend;
    if (inScalars(c, 0x1F1E6, 0x1F1FF))
        return Break::regional;
    if (inScalars(c, 0x1100, 0x115F) || inScalars(c, 0xA960, 0xA97C))
        return Break::l;
    if (inScalars(c, 0x1160, 0x11A7) || inScalars(c, 0xD7B0, 0xD7C6))
        return Break::v;
    if (inScalars(c, 0x11A8, 0x11FF) || inScalars(c, 0xD7CB, 0xD7FB))
        return Break::t;
    if (inScalars(c, 0xAC00, 0xD7A3))
        return (c - 0xAC00) % 28 == 0 ? Break::lv : Break::lvt;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return Break::extend;
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return Break::control;
    default:
        return isPictographicScalar(c) ? Break::pictographic : Break::other;
    }
}

// The scalar at `at` and how many units it takes; a lone surrogate is one unit.
std::pair<char32_t, qsizetype> scalarAtUnit(QStringView text, qsizetype at)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(first, text[at + 1]), 2};
    return {first.unicode(), 1};
}

} // namespace

qsizetype graphemeEnd(QStringView text, qsizetype from)
{
    if (from >= text.size())
        return text.size();
    auto [scalar, units] = scalarAtUnit(text, from);
    Break before = breakOf(scalar);
    qsizetype at = from + units;
    bool pictographicRun = before == Break::pictographic; // a pictograph, then only Extend so far
    bool joinedPictograph = false; // that run ended in a zero-width joiner
    int regionals = before == Break::regional ? 1 : 0;
    while (at < text.size()) {
        std::tie(scalar, units) = scalarAtUnit(text, at);
        const Break next = breakOf(scalar);
        bool joins = false;
        if (before == Break::cr)
            joins = next == Break::lf;
        else if (before == Break::lf || before == Break::control || next == Break::cr || next == Break::lf
                 || next == Break::control)
            joins = false;
        else if (before == Break::l)
            joins = next == Break::l || next == Break::v || next == Break::lv || next == Break::lvt;
        else if ((before == Break::lv || before == Break::v) && (next == Break::v || next == Break::t))
            joins = true;
        else if ((before == Break::lvt || before == Break::t) && next == Break::t)
            joins = true;
        // A second chance for pairs the Hangul rules didn't join, such as a syllable followed by a
        // combining mark. Line ends and controls are shut out again, or CR followed by a mark
        // would join here.
        if (!joins && before != Break::cr && before != Break::lf && before != Break::control && next != Break::cr
            && next != Break::lf && next != Break::control) {
            // The count covers the regional indicators up to `before`. Of four in a row, the
            // second joins at count 1, the third finds count 2 and starts a new character: two
            // flags.
            joins = next == Break::extend || next == Break::zwj || before == Break::prepend
                || (joinedPictograph && next == Break::pictographic)
                || (before == Break::regional && next == Break::regional && regionals % 2 == 1);
        }
        if (!joins)
            return at;
        // Has to be set before the next line overwrites pictographicRun. For pictograph, skin
        // tone, joiner, pictograph, the run lasts through the skin tone, the joiner sets this
        // flag, and the second pictograph joins and starts a new run. A second joiner in a row
        // finds the run ended and clears the flag.
        joinedPictograph = pictographicRun && next == Break::zwj;
        pictographicRun = (pictographicRun && next == Break::extend) || next == Break::pictographic;
        regionals = next == Break::regional ? regionals + 1 : 0;
        before = next;
        at += units;
    }
    return at;
}

} // namespace talvo
