/*
 * Turns the runs of inlineMarkdown into one plain string and a list of formats that point into it
 * by start and length.
 */
#include "ui/design/styledmarkdown.h"

#include "core/records/conversation/saidmarkdown.h"
#include "ui/design/palette.h"

#include <QFont>
#include <QTextCharFormat>

namespace talvo {

StyledText styledMarkdown(const QString &text, const QFont &codeFont)
{
    StyledText styled;
    for (const StyledRun &run : inlineMarkdown(text)) {
        QTextCharFormat format;
        // Only what the run sets: the rest comes from the view's own font and colour.
        if (run.code)
            format.setFont(codeFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
        if (run.emphasis)
            format.setFontItalic(true);
        if (run.strong)
            format.setFontWeight(QFont::Bold);
        if (run.strikethrough)
            format.setFontStrikeOut(true);
        if (run.link) {
            format.setAnchor(true);
            format.setAnchorHref(run.link->toString());
            format.setForeground(Palette::link);
        }
        // The start is the length of the text so far, so the range is added before the run's own
        // text: after "see ", a bold "this" gets start 4 and length 4. A plain run adds text but
        // no range.
        if (format.propertyCount() > 0)
            styled.formats.append({int(styled.text.size()), int(run.text.size()), format});
        styled.text += run.text;
    }
    return styled;
}

} // namespace talvo
