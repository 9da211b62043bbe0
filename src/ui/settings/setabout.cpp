#include "ui/settings/setabout.h"

#include "ui/design/heading.h"
#include "ui/design/metrics.h"

#include <QEvent>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace talvo {

void makeSetText(QLabel *label, const QFont &font, const QColor &color)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    label->setPalette(colours);
    // Selected by the mouse, copied after a click; no Tab stop, no caret.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    markAsSelectableText(label);
}

SetText::~SetText() = default;

int SetText::heightForWidth(int width) const
{
    if (text() != m_text || contentsMargins() != m_margins) {
        m_text = text();
        m_margins = contentsMargins();
        m_known[0] = m_known[1] = Known();
        m_measure.reset();
    }
    for (const Known &known : m_known)
        if (known.width == width)
            return known.height;
    const int height = measure(width);
    m_known[m_next] = {width, height};
    m_next = 1 - m_next;
    return height;
}

// The kit's labels are wrapping plain text without a frame, margin or indent: their height is
// that of the same text in a document laid out as QLabel lays out its own, margins added. Any
// other label is left to QLabel.
int SetText::measure(int width) const
{
    if (textFormat() != Qt::PlainText || !wordWrap() || margin() != 0 || frameWidth() != 0 || indent() > 0)
        return QLabel::heightForWidth(width);
    if (!m_measure) {
        m_measure = std::make_unique<QTextDocument>();
        m_measure->setUndoRedoEnabled(false);
        m_measure->setDocumentMargin(0);
        m_measure->setDefaultFont(font());
        QTextOption option = m_measure->defaultTextOption();
        option.setWrapMode(QTextOption::WordWrap);
        m_measure->setDefaultTextOption(option);
        m_measure->setPlainText(m_text);
    }
    const QMargins margins = contentsMargins();
    const int inner = std::max(width, minimumWidth()) - margins.left() - margins.right();
    m_measure->setTextWidth(std::max(inner, 0));
    const int height = int(std::ceil(m_measure->size().height())) + margins.top() + margins.bottom();
    return std::max(height, minimumHeight());
}

void SetText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_known[0] = m_known[1] = Known();
        m_measure.reset();
    }
    QLabel::changeEvent(event);
}

SetAbout::SetAbout(const QString &text, const QColor &color, QWidget *parent)
    : SetText(parent)
{
    makeSetText(this, fontFor(FontRole::caption), color);
    setWordWrap(true);
    setText(text);
}

void SetAbout::setColor(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

} // namespace talvo
