/*
 * Builds the unfolded body of one tool step in the transcript, and paints the blinking caret.
 * ToolDetail's constructor does the work once: a step with diffs shows a block per file, any other
 * step its command, its input lines and the end of its output, and a result line may close either.
 * Block text takes a fixed path: redact, cut with keptForBlock, turn redaction marks into coloured
 * tags, then hand text and format ranges to a CodeBlock. Formats travel beside the text as ranges,
 * so each piece that is joined on must shift its ranges by what stands before it.
 */
#include "ui/pages/transcript/tooldetail.h"

#include "core/records/characters.h"
#include "core/records/transcript/transcriptwords.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/textblock.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace talvo {

namespace {

// Both limits hold for one block, not for the whole step: a diff of three files may keep 5000
// lines of each. The second counts UTF-16 units, as QString::size() does.
constexpr qsizetype keptLines = 5000;
constexpr qsizetype keptCharacters = 200000;
constexpr int padX = 12, padY = 10, lineGap = 4;

QTextCharFormat tagFormat()
{
    QTextCharFormat format;
    format.setFont(systemFont(11));
    format.setForeground(Palette::link);
    QColor fill = Palette::blue;
    fill.setAlphaF(0.16);
    format.setBackground(fill);
    return format;
}

// Ranges count from the start of their own piece, so they move by the length already there: after
// the two units of "$ ", a tag that began at 3 begins at 5. The offset has to be read before the
// text grows.
void appendStyled(StyledText &into, const StyledText &piece)
{
    const int offset = int(into.text.size());
    into.text += piece.text;
    for (QTextLayout::FormatRange range : piece.formats) {
        range.start += offset;
        into.formats.append(range);
    }
}

} // namespace

// Each mark loses its brackets and gains a space on either side, which the tag's fill covers as
// padding. "[vault: db]" becomes " vault: db ", 11 units both times, so the text keeps its length.
StyledText tagRedactions(const QString &text)
{
    // The name inside a mark can hold neither "]" nor a line feed. A mark therefore stays within
    // one line, and diffText can split a patch into lines first without breaking one.
    static const QRegularExpression mark(QStringLiteral("\\[(vault|redacted): [^\\]\\n]+\\]"));
    StyledText out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = mark.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out.text += QStringView(text).sliced(from, match.capturedStart() - from);
        const QString tag = u' ' + match.captured().mid(1, match.capturedLength() - 2) + u' ';
        // The range starts at the length of the output so far, so it must be added before the
        // tag's text is.
        out.formats.append({int(out.text.size()), int(tag.size()), tagFormat()});
        out.text += tag;
        from = match.capturedEnd();
    }
    out.text += QStringView(text).sliced(from);
    return out;
}

// Colours a patch line by line: hunk headers muted, added lines green, removed lines red, the rest
// left without a line format. The line feeds taken out by the split go back between lines, not
// after the last one.
StyledText diffText(const QString &patch)
{
    StyledText out;
    const QStringList lines = patch.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        StyledText styled = tagRedactions(line);
        std::optional<QColor> text, fill;
        if (line.startsWith(u"@@")) {
            text = Palette::textTertiary;
        } else if (line.startsWith(u'+') && !line.startsWith(u"+++")) {
            // The file header lines "+++" and "---" are kept out of this case and the next, so
            // they stay uncoloured instead of passing for changes.
            text = Palette::green;
            fill = Palette::green;
        } else if (line.startsWith(u'-') && !line.startsWith(u"---")) {
            text = Palette::errorText;
            fill = Palette::errorText;
        }
        if (text) {
            if (fill)
                fill->setAlphaF(0.08);
            // The line's colour goes over its tags too; a tag keeps its font.
            QTextCharFormat format;
            format.setForeground(*text);
            if (fill)
                format.setBackground(*fill);
            // The line's range comes first and the tags after it. CodeBlock merges ranges in this
            // order and a later one wins where both set a property, so the tag's font survives.
            QList<QTextLayout::FormatRange> ranges{{0, int(styled.text.size()), format}};
            for (QTextLayout::FormatRange tag : styled.formats) {
                tag.format.setForeground(*text);
                if (fill)
                    tag.format.setBackground(*fill);
                ranges.append(tag);
            }
            styled.formats = ranges;
        }
        appendStyled(out, styled);
        if (i + 1 < lines.size())
            out.text += u'\n';
    }
    return out;
}

// Returns the text whole with an empty sentence when it is within both limits, otherwise the kept
// end and a sentence saying how much of it shows. Whole lines are tried first; a cut inside a line
// is the fallback when the search finds no line feed to cut at.
KeptText keptForBlock(const QString &text, KeepEnd end)
{
    // A line feed that ends the text closes its last line; it starts no line of its own.
    const bool closed = text.endsWith(u'\n');
    // "a\nb" and "a\nb\n" both count as 2 lines, and an empty text as 1.
    const qsizetype lines = text.count(u'\n') + (closed ? 0 : 1);
    if (lines <= keptLines && text.size() <= keptCharacters)
        return {text, {}};
    const QLocale locale;
    const QStringView all(text);
    // The cut falls on a line feed, so that every line shown is whole and counted right. The
    // search reads only the units that could be kept, and the one just outside them: a line
    // feed there makes the first or last kept line whole.
    qsizetype found = 0;
    if (end == KeepEnd::head) {
        const QStringView window = all.first(std::min(text.size(), keptCharacters + 1));
        qsizetype cut = -1;
        // Each pass moves the cut to the next line feed, so found is the number of whole lines
        // before it. With 6000 lines of "a\n" it stops at the 5000th line feed, index 9999, and
        // the 9999 units before it are kept.
        for (qsizetype at = 0; found < keptLines && (at = window.indexOf(u'\n', at)) >= 0; ++at) {
            cut = at;
            ++found;
        }
        if (found > 0) {
            // A carriage return before the line feed belongs to the line break, not the line.
            const qsizetype keep = cut > 0 && text.at(cut - 1) == u'\r' ? cut - 1 : cut;
            return {text.first(keep),
                    QObject::tr("Only the first %1 of %2 lines are shown.")
                        .arg(locale.toString(found), locale.toString(lines))};
        }
    } else {
        const qsizetype from = std::max<qsizetype>(0, text.size() - keptCharacters - 1);
        const QStringView window = all.sliced(from);
        // Becomes the index just after the earliest line feed accepted, which is where the kept
        // text begins.
        qsizetype start = window.size();
        // A line feed at the window's very start ends the search: lastIndexOf reads a negative
        // start as "from the end" and would count the same line feeds again.
        for (qsizetype at = window.size() - (closed ? 2 : 1);
             found < keptLines && at >= 0 && (at = window.lastIndexOf(u'\n', at)) >= 0; --at) {
            start = at + 1;
            ++found;
        }
        if (text.size() <= keptCharacters && found < keptLines) {
            start = 0; // the first line is whole too
            ++found;
        }
        if (found > 0)
            return {window.sliced(start).toString(),
                    QObject::tr("Only the last %1 of %2 lines are shown.")
                        .arg(locale.toString(found), locale.toString(lines))};
    }
    // One line longer than all that is kept: it is cut between characters, and the sentence
    // says how much of it shows. The line break that closes it is no character of the line.
    QStringView line = all;
    if (closed)
        line.chop(line.endsWith(u"\r\n") ? 2 : 1);
    const QString kept = end == KeepEnd::head ? headUnits(line.toString(), keptCharacters)
                                              : tailUnits(line.toString(), keptCharacters);
    // Counts characters rather than units: a surrogate pair is two units, and leaving out its low
    // half makes it count once.
    const auto scalars = [](QStringView units) {
        return units.size()
            - std::count_if(units.begin(), units.end(), [](QChar unit) { return unit.isLowSurrogate(); });
    };
    const QString shown = locale.toString(scalars(kept)), whole = locale.toString(scalars(line));
    return {kept,
            end == KeepEnd::head ? QObject::tr("Only the first %1 of %2 characters are shown.").arg(shown, whole)
                                 : QObject::tr("Only the last %1 of %2 characters are shown.").arg(shown, whole)};
}

// Matches anywhere in the key and in any case, so "accessToken" is a secret key and "max_tokens"
// is one too.
bool isSecretKey(const QString &key)
{
    const QString lower = key.toLower();
    for (const char16_t *word : {u"token", u"secret", u"password", u"authorization"})
        if (lower.contains(QStringView(word)))
            return true;
    return false;
}

CodeBlock::CodeBlock(const StyledText &text, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(false);
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::NoFrame);
    setFont(fontFor(FontRole::code));
    setFocusPolicy(Qt::ClickFocus);
    // The viewport must not fill its background, and the base colour below is transparent for the
    // same reason: the rounded box is painted by the widget underneath and has to show through.
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Palette::textSecondary);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setViewportMargins(padX, padY, padX, padY);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Colours come as formats over the plain text, never as markup.
    setPlainText(text.text);
    QTextCursor cursor(document());
    for (const QTextLayout::FormatRange &range : text.formats) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        // Merging changes the properties the range sets and leaves the others, so overlapping
        // ranges add up in list order.
        cursor.mergeCharFormat(range.format);
    }
    // The extra room between lines, on every line at once.
    QTextBlockFormat spaced;
    spaced.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spaced);
    // Lines do not wrap here, so the line feeds alone give the number of rows. The scroll bar, the
    // height and the wheel all decide by this count.
    m_lines = int(text.text.count(u'\n') + 1);
    setVerticalScrollBarPolicy(m_lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CodeBlock::sizeHint() const { return {200, heightForWidth(width())}; }

// Up to maxLines the block is as tall as its text; beyond that it has a fixed height and scrolls
// inside. A document 54.2 px high without a sideways bar gives 55 + 20 + 2 = 77.
int CodeBlock::heightForWidth(int width) const
{
    // Text wider than the space between the side margins brings up the horizontal bar, whose
    // height is added so that it does not cover the last line.
    const bool sideways = document()->idealWidth() > width - 2 * padX;
    const int bar = sideways ? horizontalScrollBar()->sizeHint().height() : 0;
    if (m_lines > maxLines)
        return tallHeight;
    return int(std::ceil(document()->documentLayout()->documentSize().height())) + 2 * padY + bar + 2;
}

// A positive delta scrolls up. The block keeps the wheel while it can still move that way; a short
// block has nothing to scroll and passes each vertical turn on. A purely sideways turn goes to
// QTextEdit.
void CodeBlock::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const int dy = event->angleDelta().y();
    const bool atLimit = m_lines <= maxLines || (dy > 0 && bar->value() == bar->minimum())
        || (dy < 0 && bar->value() == bar->maximum());
    if (dy != 0 && atLimit) {
        event->ignore(); // the page scrolls on
        return;
    }
    QTextEdit::wheelEvent(event);
}

bool CodeBlock::event(QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        // The box under the margins and the text: the widget's own paint, not the viewport's.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::white10, 1));
        painter.setBrush(Palette::shade);
        // The 1 px pen is centred on the path, so half a pixel of inset keeps the whole outline
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        return true;
    }
    return QTextEdit::event(event);
}

ToolDetail::ToolDetail(const TranscriptEntry &entry, const TranscriptDetail &detail, const Leaks &leaks,
                       QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    setAttribute(Qt::WA_TranslucentBackground);

    const bool diffs = detail.diff && !detail.diff->isEmpty();
    // Worked out even when diffs are shown: the command then gets no block, but it still decides
    // below whether a result line is added.
    std::optional<QString> command = commandLine(detail);
    if (diffs) {
        for (const TranscriptDetail::FileDiff &file : *detail.diff) {
            if (detail.diff->size() >= 2 && file.path)
                addLabel(leaks.redact(*file.path), fontFor(FontRole::code), Palette::textSecondary, false);
            // Redaction runs on the whole patch before the cut. The other way round, the cut could
            // sever a match and leave a part that is no longer recognised.
            const KeptText kept = keptForBlock(leaks.redact(file.patch), KeepEnd::head);
            addBlock(diffText(kept.text), kept.cut);
        }
    } else {
        if (command) {
            const KeptText kept = keptForBlock(leaks.redact(*command), KeepEnd::head);
            StyledText text;
            QTextCharFormat prompt;
            prompt.setForeground(Palette::textTertiary);
            text.text = QStringLiteral("$ ");
            // The prompt goes in after the cut, so its two units count towards neither limit.
            text.formats.append({0, 2, prompt});
            appendStyled(text, tagRedactions(kept.text));
            addBlock(text, kept.cut);
        }
        // The values are masked in a copy, because the detail belongs to the caller and is const.
        TranscriptDetail shown = detail;
        if (shown.input)
            for (auto it = shown.input->begin(); it != shown.input->end(); ++it)
                if (isSecretKey(it.key()))
                    it.value() = QStringLiteral("••••••");
        for (const QString &line : inputLines(shown)) {
            QLabel *label = addLabel(QString(), fontFor(FontRole::body), Palette::textSecondary, true);
            // A label takes a single colour, so the tags keep their padded text here and lose
            // their formats.
            label->setText(tagRedactions(leaks.redact(line)).text);
        }
        if (detail.output && detail.output->text && !detail.output->text->isEmpty()) {
            // Output keeps its end, while patches and commands keep their beginning.
            const KeptText kept = keptForBlock(leaks.redact(*detail.output->text), KeepEnd::tail);
            addBlock(tagRedactions(kept.text), kept.cut);
        }
    }
    if (command || toolFilter(entry) == TranscriptEntry::Filter::commands) {
        if (const std::optional<QString> result = resultLine(entry, detail)) {
            // A failed exit keeps its own colour; the rest stays muted.
            const std::optional<qint64> exit = detail.output && detail.output->exit ? detail.output->exit : entry.exit;
            StyledText line{*result, {}};
            if (exit && *exit != 0) {
                QTextCharFormat red;
                red.setForeground(Palette::errorText);
                // The red range covers the leading "exit 127", 8 units. This relies on resultLine
                // putting the exit first, choosing it by the same rule and using the same
                // translated string.
                line.formats.append({0, int(tr("exit %1").arg(*exit).size()), red});
            }
            auto *block = new TextBlock(this);
            block->setFont(fontFor(FontRole::caption));
            block->setColor(Palette::textTertiary);
            block->setStyledText(line);
            block->setSelectable(true);
            m_column->addWidget(block);
        }
    }
}

// Joins the parts that are known, and returns nothing when there are none. The exit in the detail
// goes before the one in the entry.
std::optional<QString> ToolDetail::resultLine(const TranscriptEntry &entry, const TranscriptDetail &detail)
{
    QStringList parts;
    const std::optional<qint64> exit = detail.output && detail.output->exit ? detail.output->exit : entry.exit;
    if (exit)
        parts << tr("exit %1").arg(*exit);
    if (entry.seconds)
        parts << secondsText(*entry.seconds);
    if (detail.output && detail.output->text && detail.output->lines) {
        // Counts the lines of the output text held in the detail, before keptForBlock cuts it.
        // With 40 lines held of 900 this says "the last 40 of 900 lines"; the sentence under the
        // block speaks of the cut made for display, and both may appear.
        const qsizetype pieces = detail.output->text->count(u'\n') + 1;
        if (detail.output->truncated.value_or(false) || pieces < *detail.output->lines) {
            const QLocale locale;
            parts << tr("the last %1 of %2 lines").arg(locale.toString(pieces), locale.toString(*detail.output->lines));
        }
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("   "));
}

int ToolDetail::heightForWidth(int width) const
{
    // Without a wrapping line the layout has no height for a width: its hint is the height.
    const int height = m_column->heightForWidth(width);
    return height >= 0 ? height : m_column->sizeHint().height();
}

QLabel *ToolDetail::addLabel(const QString &text, const QFont &font, const QColor &color, bool wrap)
{
    auto *label = new QLabel(text, this);
    // Paths and input may contain something that looks like markup; as plain text it is shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    m_column->addWidget(label);
    return label;
}

// An empty cut means the text is whole, and no sentence follows the block.
void ToolDetail::addBlock(const StyledText &text, const QString &cut)
{
    m_column->addWidget(new CodeBlock(text, this));
    if (!cut.isEmpty())
        addLabel(cut, fontFor(FontRole::caption), Palette::textTertiary, true);
}

// The caret shows during even half seconds and hides during odd ones: at 700 ms it is hidden, at
// 1200 ms shown. With reduced motion it stays on. It rises 14 px from the given point.
void paintCaret(QPainter &painter, const QPointF &bottomLeft, qint64 clockMs, bool reduceMotion)
{
    if (!reduceMotion && (clockMs / 500) % 2 == 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::text);
    painter.drawRoundedRect(QRectF(bottomLeft.x(), bottomLeft.y() - 14, 7, 14), 1, 1);
    painter.restore();
}

} // namespace talvo
