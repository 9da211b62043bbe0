/*
 * Turns a text edit into a label that tells layouts its height for a width. A change of text,
 * spacing or font drops the stored measures and has the layout ask again; the next question
 * measures afresh and stores the answer. Link clicks are put together from a press and a release
 * on the same anchor.
 */
#include "ui/design/textblock.h"

#include "ui/design/styledmarkdown.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace talvo {

TextBlock::TextBlock(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setViewportMargins(0, 0, 0, 0);
    // Without a margin the text wraps at the full width of the widget, the width that
    // heightForWidth is asked about.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setCursor(Qt::ArrowCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document(), &QTextDocument::contentsChanged, this, &TextBlock::forgetMeasures);
}

void TextBlock::setText(const QString &text)
{
    // Forgets the styled text, or setting that same text again later would be skipped as
    // unchanged.
    m_styled.reset();
    setPlainText(text);
    // The spacing is a format on the text's blocks, so new text needs it applied again.
    applyLineSpacing();
}

void TextBlock::setStyledText(const StyledText &text)
{
    if (m_styled == text)
        return;
    m_styled = text;
    setPlainText(text.text);
    QTextCursor cursor(document());
    for (const QTextLayout::FormatRange &range : text.formats) {
        cursor.setPosition(range.start);
        // Selects the range by its two ends: start 3 and length 4 select from position 3 to 7.
        // Merging keeps properties the range does not set, so overlapping ranges add up.
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
    applyLineSpacing();
}

void TextBlock::setLineSpacing(qreal spacing)
{
    m_lineSpacing = spacing;
    applyLineSpacing();
}

void TextBlock::setColor(const QColor &color)
{
    // Starts from the current palette so that its other roles stay as they are.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void TextBlock::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TextBlock::applyLineSpacing()
{
    QTextCursor cursor(document());
    // Covers the whole document, since a block format reaches only the blocks in the selection.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    forgetMeasures();
}

void TextBlock::forgetMeasures()
{
    m_heights.clear();
    // -1 marks the width as not measured, because 0 is a real answer for empty text.
    m_idealWidth = -1;
    updateGeometry();
}

int TextBlock::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.constEnd())
        return *known;
    int height = 0;
    // Both must match, as the shown layout answers only for its own width and font.
    if (document()->textWidth() == qreal(width) && document()->defaultFont() == font()) {
        // Asked at the width shown: the shown layout answers, laid out once.
        height = int(std::ceil(document()->size().height()));
    } else {
        // Laid out at the asked width on a copy, so that asking never disturbs what is shown.
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        copy->setTextWidth(width);
        // Rounded up so that the last line is not cut: a height of 40.2 becomes 41.
        height = int(std::ceil(copy->size().height()));
    }
    // Keeps the store small while a window is being resized: with 17 widths held, the next new one
    // empties it first.
    if (m_heights.size() > 16)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize TextBlock::sizeHint() const
{
    if (m_idealWidth < 0) {
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        copy->setTextWidth(-1); // unwrapped: the widest line
        m_idealWidth = int(std::ceil(copy->idealWidth()));
    }
    // The height is taken at the unwrapped width, so the hint describes the text with no line
    // wrapped.
    return {m_idealWidth, heightForWidth(m_idealWidth)};
}

// Layouts ask heightForWidth for the real height; the minimum is one line, so that a
// minimum taken before the width is known never asks for the height of a narrow column.
QSize TextBlock::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void TextBlock::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The new width may wrap the text differently. The layout is asked again only if the height is
    // wrong, so a fitting size does not set off another pass.
    const int wanted = heightForWidth(width());
    if (wanted != height())
        updateGeometry();
}

void TextBlock::wheelEvent(QWheelEvent *event) { event->ignore(); }

void TextBlock::mousePressEvent(QMouseEvent *event)
{
    // Remembers the link under a left press for the release to compare; another button clears it.
    m_pressedLink = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    QTextEdit::mousePressEvent(event);
}

void TextBlock::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    // A link shows it takes a click only where someone hears it.
    if (isSignalConnected(QMetaMethod::fromSignal(&TextBlock::linkActivated))) {
        // Over a link the hand wins; elsewhere the cursor goes back to the one setSelectable
        // chose.
        const bool onLink = !anchorAt(event->position().toPoint()).isEmpty();
        const bool selectable = textInteractionFlags() & Qt::TextSelectableByMouse;
        viewport()->setCursor(onLink ? Qt::PointingHandCursor : selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    }
}

void TextBlock::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    // Taking the link empties the member, so one press gives at most one click.
    const QString link = std::exchange(m_pressedLink, QString());
    // A drag that selected text, or one that ended on a different link, is not a click.
    if (event->button() == Qt::LeftButton && !link.isEmpty() && !textCursor().hasSelection()
        && anchorAt(event->position().toPoint()) == link)
        Q_EMIT linkActivated(QUrl(link));
}

void TextBlock::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // A new font changes the measures though the text stays the same.
    if (event->type() == QEvent::FontChange)
        forgetMeasures();
}

} // namespace talvo
