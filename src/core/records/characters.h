#pragma once

// Text as the user sees it: lengths and cuts count user-perceived characters (extended
// grapheme clusters), never bytes or UTF-16 code units, so an emoji or a letter with a
// combining mark is never split.

#include <QString>

#include <optional>

namespace talvo {

// How many characters text has.
qsizetype characterCount(const QString &text);

// The first `count` characters of text, or all of it when it has no more.
QString leadingCharacters(const QString &text, qsizetype count);

// The first or last `count` UTF-16 units of text, one fewer where the cut would split a surrogate
// pair: for caps on size, which must stay cheap on huge texts and never leave half a character.
QString headUnits(const QString &text, qsizetype count);
QString tailUnits(const QString &text, qsizetype count);

// Whether text has more than `count` characters; reads no further than it must.
bool hasMoreCharactersThan(const QString &text, qsizetype count);

// Text with its first character upper-cased and the rest unchanged.
QString upperFirst(const QString &text);

// The first of the pieces between line feeds that is not empty, or nothing when there is
// none. A carriage return and line feed pair is one character that is not a line feed, so
// it does not split.
std::optional<QString> firstLine(const QString &text);

// Text without the spaces and tabs at either end; other white space stays.
QString trimSpacesAndTabs(QStringView text);

// Text without white space at either end; nothing when nothing else is left.
std::optional<QString> trimmedNonBlank(const std::optional<QString> &text);

// Orders texts by their Unicode scalar values after canonical composition, the same on every
// machine whatever its locale: negative, zero or positive.
int compareByCodePoint(const QString &first, const QString &second);

// Whether text holds query the way a search box matches: ignoring case and accents, so "e"
// finds "É".
bool containsForSearch(const QString &text, const QString &query);

} // namespace talvo
