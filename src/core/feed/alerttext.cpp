// The text rules of notifications: cutting, blank lines, hidden characters and whether a
// text shows whole in a banner.
#include "core/feed/alert.h"

#include "core/records/characters.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTextLayout>

#include <algorithm>

namespace talvo {

namespace {

// A banner shows at most three lines of 13.5-point text in a 260-point column.
constexpr qreal bannerPointSize = 13.5;
constexpr qreal bannerWidth = 260;
constexpr int bannerLines = 3;

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// White space for the blank test: the tab and the space separators.
bool isBlank(QStringView piece)
{
    return std::all_of(piece.begin(), piece.end(),
                       [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

// Laid out at 72 dots per inch a point is one device-independent pixel, whatever the screen.
const QPaintDevice &pointDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(72 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// Lines of the banner font in the banner's column, counting no further than `enough`.
// A word wider than the column breaks where it must, as a banner breaks it.
int bannerLineCount(const QString &text, int enough)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, Alert::bannerFont(), &pointDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        int paragraphLines = 0;
        while (lines + paragraphLines < enough) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(bannerWidth);
            ++paragraphLines;
        }
        layout.endLayout();
        lines += std::max(paragraphLines, 1);
        if (lines >= enough)
            break;
    }
    return lines;
}

// Without a GUI application there is no font database to measure with (asking for a font
// aborts the process), so a core-only host counts characters of an average width instead.
int estimatedLineCount(const QString &text, int enough)
{
    constexpr qsizetype charactersPerLine = 36; // 260 points of 13.5-point text
    int lines = 0;
    for (const QStringView paragraph : QStringView(text).split(u'\n')) {
        int paragraphLines = 1;
        qsizetype used = 0;
        for (const QStringView word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (used > 0 && used + 1 + word.size() <= charactersPerLine) {
                used += 1 + word.size();
                continue;
            }
            if (used > 0)
                ++paragraphLines;
            // On a line of its own; a word wider than the column breaks where it must.
            paragraphLines += int((word.size() - 1) / charactersPerLine);
            used = (word.size() - 1) % charactersPerLine + 1;
            if (lines + paragraphLines >= enough)
                break;
        }
        lines += paragraphLines;
        if (lines >= enough)
            break;
    }
    return lines;
}

bool canMeasureFonts() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

} // namespace

QString Alert::spoken() const
{
    QList<QString> parts;
    for (const QString &part : {title, subtitle, body}) {
        const QString words = withoutBlankLines(part).replace(u'\n', u' ').trimmed();
        if (words.isEmpty())
            continue;
        // Each part ends as a sentence, so that a screen reader pauses between them.
        const QChar last = words.back();
        const bool ends = last.isPunct() && last != u':' && last != u',';
        parts.append(ends ? words : words + u'.');
    }
    return parts.join(u' ');
}

QString Alert::truncated(const QString &text, qsizetype limit)
{
    const QString trimmed = text.trimmed();
    if (!hasMoreCharactersThan(trimmed, limit))
        return trimmed;
    return leadingCharacters(trimmed, limit - 1) + QChar(0x2026);
}

QString Alert::withoutBlankLines(const QString &text)
{
    QList<QString> kept;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        const QStringView piece = QStringView(text).sliced(start, i - start);
        if (!piece.isEmpty() && !isBlank(piece))
            kept.append(piece.toString());
        start = i + 1;
    }
    return kept.join(u'\n');
}

bool Alert::hasHiddenCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return true; // half of a pair shows as nothing readable
        }
        switch (QChar::category(c)) {
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Format:
            return true;
        case QChar::Other_Control:
            if (c != u'\t' && c != u'\n')
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool Alert::fitsBanner(const QString &text)
{
    if (hasHiddenCharacters(text))
        return false;
    const int enough = bannerLines + 1;
    return (canMeasureFonts() ? bannerLineCount(text, enough) : estimatedLineCount(text, enough)) <= bannerLines;
}

const QFont &Alert::bannerFont()
{
    static const QFont font = [] {
        QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        system.setPointSizeF(bannerPointSize);
        return system;
    }();
    return font;
}

} // namespace talvo
