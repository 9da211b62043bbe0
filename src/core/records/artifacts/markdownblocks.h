#pragma once

// A markdown artifact cut into the few blocks its page shows natively: headings of one to six
// "#" signs, code between "```" fences, and paragraphs between blank lines. Lists, quotes,
// tables and emphasis stay in the paragraphs as written.

#include <QList>
#include <QString>

namespace talvo {

struct MarkdownBlock
{
    enum class Kind { heading, code, text };

    Kind kind = Kind::text;
    int level = 0; // 1 to 6 for a heading
    QString text; // a heading's title, the code, or the paragraph trimmed

    bool operator==(const MarkdownBlock &) const = default;
};

struct MarkdownBlocks
{
    // The most that is cut into blocks; what comes after is one plain text block.
    static constexpr qsizetype maxBlocks = 2000;
    static constexpr qsizetype maxCharacters = 2 * 1024 * 1024;

    QList<MarkdownBlock> blocks;
    bool cut = false; // the last block is the rest of a long document, as written

    // Never fails. "\r\n" ends a line as "\n" does.
    static MarkdownBlocks parse(const QString &markdown);

    bool operator==(const MarkdownBlocks &) const = default;
};

} // namespace talvo
