#pragma once

// Inline Markdown as styled runs of plain data: emphasis, strong text, code spans,
// struck-through text and links. Block syntax (headings, lists, quotes, fences) is not
// read, and white space, line breaks included, stays as written.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

struct Turn;

struct StyledRun
{
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<QUrl> link; // http, https or mailto only; other targets stay plain text
    bool operator==(const StyledRun &) const = default;
};

// The runs of `text`, neighbours of the same style joined.
QList<StyledRun> inlineMarkdown(const QString &text);

// An assistant turn's details as styled runs; none for a user turn or a turn without details.
std::optional<QList<StyledRun>> saidMarkdown(const Turn &turn);

} // namespace talvo
