#pragma once

// Inline Markdown as character formats: the runs of inlineMarkdown, with code spans in a
// font the caller chooses. Block syntax stays literal and white space stays as written.

#include <QList>
#include <QString>
#include <QTextLayout>

class QFont;

namespace talvo {

struct StyledText
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    bool operator==(const StyledText &) const = default;
};

StyledText styledMarkdown(const QString &text, const QFont &codeFont);

} // namespace talvo
