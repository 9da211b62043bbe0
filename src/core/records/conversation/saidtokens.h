#pragma once

// The text side of showing what an agent or the assistant says: links, code spans, issue
// and pull-request references and file paths found in the text, and the word-by-word
// reveal of an answer that is still arriving.

#include <QList>
#include <QString>
#include <QStringList>

namespace talvo {

namespace SaidTokens {

enum class Kind { url, code, ref, path };

struct Token
{
    qsizetype start = 0; // in UTF-16 units of the text
    qsizetype length = 0;
    Kind kind = Kind::url;
    bool operator==(const Token &) const = default;
};

// What of an arriving answer shows at one moment.
struct Revealed
{
    QString text; // the visible words
    QList<double> fading; // the progress, below 1, of the visible words still fading in
    bool operator==(const Revealed &) const = default;
};

// Each word shows at least this long after the one before it; a word fades in over
// `fadeSeconds`.
inline constexpr double wordGapSeconds = 0.035;
inline constexpr double fadeSeconds = 0.24;

// The tokens in text order, none overlapping another: where two would overlap, the one
// that starts first wins (for the same start: a link, code, a reference, a path).
QList<Token> tokens(const QString &text);

// Each run of non-white characters with the white space after it; white space before the
// first word belongs to none.
QStringList words(const QString &text);

// One reveal time per word, in seconds: each at its earliest time (0 when `earliest` has
// none for it) but never sooner than `wordGapSeconds` after the word before.
QList<double> revealTimes(qsizetype count, const QList<double> &earliest);

// The words visible `elapsed` seconds after the reveal began, and how far the newest of
// them have faded in.
Revealed revealed(const QString &text, const QList<double> &earliest, double elapsed);

} // namespace SaidTokens

} // namespace talvo
