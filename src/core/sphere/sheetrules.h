#pragma once

// The pure rules of the workspace sheets: e-mail tags, their flow, the address name of a new
// workspace and the short form of a link.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvo {

// The most addresses one sheet invites at a time: each opens a mail window.
inline constexpr qsizetype mostInvitedAddresses = 50;

// Whether the whole text is one e-mail address: a run, "@", a run, ".", a run, where no run
// holds white space, "@", "," or ";".
bool isEmail(const QString &text);

// The lower-cased domain of `address` that may be offered to the whole team: none for no
// address, text without "@", the large webmail providers and GitHub's no-reply domain.
std::optional<QString> teamDomain(const std::optional<QString> &address);

// The user's own address: the GitHub account's unless it hides it, else git's global
// "user.email" (asked without prompts, for at most 10 seconds). Never fails.
QCoro::Task<std::optional<QString>> ownEmail();
// The second step alone, for tests.
QCoro::Task<std::optional<QString>> gitGlobalEmail();

// Whether a user-perceived character separates addresses: one that holds a space, comma,
// semicolon, line feed or tab. "\r\n" and a comma with a combining mark on it separate too, so
// that no tag ever holds a separator; a lone carriage return does not.
bool isTagSeparator(QStringView grapheme);
bool holdsTagSeparator(const QString &text);

// `tags` with the pieces of `draft` split at separators appended, leaving out a piece equal,
// ignoring case, to a tag already held or added by the same commit.
QStringList commitDraft(QStringList tags, const QString &draft);
// `tags` without every entry equal to `tag` (case-sensitive).
QStringList removeTag(QStringList tags, const QString &tag);
// The tags that are not addresses, in order.
QStringList badTags(const QStringList &tags);

// The addresses a sheet sends to: the tags, then the draft trimmed of spaces and tabs unless
// it is empty or equals a tag ignoring case.
QStringList sheetAddresses(const QStringList &tags, const QString &draft);

// One line of a flow of items: each item's index and left edge, the line's top, its width and
// the height of its tallest item.
struct FlowLine
{
    QList<QPair<int, int>> items;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FlowLine &) const = default;
};

// Items placed left to right in order, a new line when the next would pass `limit`; an item
// first on its line stays there, however wide. `spacing` is the gap on a line and between lines.
QList<FlowLine> flowLines(const QList<QSize> &sizes, int limit, int spacing);
// The height the lines take.
int flowHeight(const QList<FlowLine> &lines);

// A workspace's address name from its name: lower-cased, accents dropped, runs of ASCII
// letters and digits joined by "-", at most 30 characters.
QString sphereSlug(const QString &name);

// `text` cut to its first `count` user-perceived characters.
QString firstGraphemes(const QString &text, int count);
int graphemeCount(const QString &text);

// A link as shown: up to its "#", then "#…", so that its secret never shows.
QString shortLink(const QString &url);

} // namespace talvo
