/*
 * Styles agent text by spreading its formats to one per character, changing stretches of that list
 * and folding it back into ranges. styledSaid() starts from the Markdown styling, marks the code
 * spans, then styles the tokens found in the rendered text where no code or link is yet.
 * fadedSaid() takes such a result and must come after it, because it dims the colours already
 * chosen. saidBlocks() only splits text, before any styling.
 */
#include "ui/design/saidstyle.h"

#include "core/records/conversation/saidmarkdown.h"
#include "core/records/conversation/saidtokens.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QTextCharFormat>
#include <QUrl>

#include <algorithm>

namespace talvo {

namespace {

// Code spans carry this mark, so that later steps can tell them from other styled runs.
constexpr int codeProperty = QTextFormat::UserProperty + 1;

// One format per character: the easy form to change ranges in. Back to ranges at the end.
QList<QTextCharFormat> perCharacter(const StyledText &text)
{
    QList<QTextCharFormat> formats(text.text.size());
    for (const QTextLayout::FormatRange &range : text.formats)
        for (int i = range.start; i < range.start + range.length && i < formats.size(); ++i)
            formats[i].merge(range.format);
    return formats;
}

// Joins equal neighbours and skips characters without any property: formats A, A, none, B become
// (0, 2, A) and (3, 1, B).
QList<QTextLayout::FormatRange> ranges(const QList<QTextCharFormat> &formats)
{
    QList<QTextLayout::FormatRange> result;
    for (int i = 0; i < formats.size();) {
        int end = i + 1;
        while (end < formats.size() && formats[end] == formats[i])
            ++end;
        if (formats[i].propertyCount() > 0)
            result.append({i, end - i, formats[i]});
        i = end;
    }
    return result;
}

QTextCharFormat codeFormat()
{
    QTextCharFormat format;
    format.setFont(fontFor(FontRole::inlineCode), QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setForeground(Palette::coral);
    format.setBackground(Palette::white08);
    format.setProperty(codeProperty, true);
    return format;
}

void styleRangeAsCode(QList<QTextCharFormat> &formats, qsizetype start, qsizetype length)
{
    static const QTextCharFormat code = codeFormat();
    for (qsizetype i = start; i < start + length && i < formats.size(); ++i)
        formats[i].merge(code);
}

QColor times(QColor color, double opacity)
{
    // Multiplies with the alpha the colour already has, so a half-transparent colour at opacity
    // 0.4 ends at 0.2.
    color.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

} // namespace

void styleAsCode(StyledText &text, qsizetype start, qsizetype length)
{
    QList<QTextCharFormat> formats = perCharacter(text);
    styleRangeAsCode(formats, start, length);
    text.formats = ranges(formats);
}

StyledText styledSaid(const QString &said)
{
    StyledText styled = styledMarkdown(said, fontFor(FontRole::inlineCode));
    QList<QTextCharFormat> formats = perCharacter(styled);
    // Counts along styled.text, so the runs' texts joined end to end must be that same text, or
    // the code look lands on the wrong characters.
    qsizetype at = 0;
    for (const StyledRun &run : inlineMarkdown(said)) {
        if (run.code)
            styleRangeAsCode(formats, at, run.text.size());
        at += run.text.size();
    }

    // Tokens are looked for in the rendered text, not in the Markdown source, so their offsets
    // index `formats` directly.
    for (const SaidTokens::Token &token : SaidTokens::tokens(styled.text)) {
        bool taken = false;
        // A single character in code or in a link is enough to skip the whole token, also when an
        // earlier token of this loop put it there.
        for (qsizetype i = token.start; i < token.start + token.length; ++i)
            taken = taken || formats[i].hasProperty(codeProperty) || formats[i].isAnchor();
        if (taken)
            continue;
        const qsizetype end = token.start + token.length;
        switch (token.kind) {
        case SaidTokens::Kind::url: {
            const QUrl url(styled.text.mid(token.start, token.length), QUrl::StrictMode);
            // Without a scheme and a host the text still gets the link colour, but no target to
            // click.
            const bool parses = url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
            for (qsizetype i = token.start; i < end; ++i) {
                formats[i].setForeground(Palette::link);
                if (parses) {
                    formats[i].setAnchor(true);
                    formats[i].setAnchorHref(url.toString());
                }
            }
            break;
        }
        case SaidTokens::Kind::ref:
            for (qsizetype i = token.start; i < end; ++i)
                formats[i].setForeground(Palette::link);
            break;
        case SaidTokens::Kind::code:
        case SaidTokens::Kind::path:
            styleRangeAsCode(formats, token.start, token.length);
            break;
        }
    }
    // Runs last, so that code inside a link shows the link colour and not the coral that the code
    // look gave it.
    for (QTextCharFormat &format : formats)
        if (format.isAnchor())
            format.setForeground(Palette::link);
    styled.formats = ranges(formats);
    return styled;
}

QList<QStringList> saidBlocks(const QString &text, bool plain)
{
    // Returned before any splitting, so even empty plain text gives one block with one line.
    if (plain)
        return {QStringList{text}};
    QList<QStringList> blocks;
    for (QString piece : text.split(QStringLiteral("\n\n"))) {
        // Extra newlines stay at a piece's edges: "a\n\n\nb" splits into "a" and "\nb". Four in a
        // row leave an empty piece between them, which is dropped below.
        while (piece.startsWith(u'\n'))
            piece.remove(0, 1);
        while (piece.endsWith(u'\n'))
            piece.chop(1);
        if (!piece.isEmpty())
            blocks.append(piece.split(u'\n'));
    }
    return blocks;
}

// Walks back from the end of the text, one word per entry: "one two three" with 0.6 and 0.2 dims
// "three" to 0.2 and "two" to 0.6 and leaves "one" alone.
StyledText fadedSaid(const StyledText &text, const QList<double> &fading, const QColor &color)
{
    if (fading.isEmpty())
        return text;
    QList<QTextCharFormat> formats = perCharacter(text);
    qsizetype at = text.text.size();
    for (qsizetype k = fading.size() - 1; k >= 0; --k) {
        while (at > 0 && text.text.at(at - 1).isSpace())
            --at;
        // More entries than words: the surplus opacities at the front of the list go unused.
        if (at == 0)
            break;
        const qsizetype end = at;
        while (at > 0 && !text.text.at(at - 1).isSpace())
            --at;
        for (qsizetype i = at; i < end; ++i) {
            QTextCharFormat &format = formats[i];
            const QColor own = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : color;
            format.setForeground(times(own, fading[k]));
            // The background fades along with the text, or a code span's box would stand at full
            // strength around a dim word.
            if (format.hasProperty(QTextFormat::BackgroundBrush))
                format.setBackground(times(format.background().color(), fading[k]));
        }
    }
    StyledText faded = text;
    faded.formats = ranges(formats);
    return faded;
}

} // namespace talvo
