#include "ui/settings/setabout.h"

#include "ui/design/metrics.h"

#include <QEvent>

namespace talvo {

void makeSetText(QLabel *label, const QFont &font, const QColor &color)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    label->setPalette(colours);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keyboard selection makes a label a Tab stop; a click still gives it the keys.
    label->setFocusPolicy(Qt::ClickFocus);
}

int SetText::heightForWidth(int width) const
{
    if (text() != m_text || contentsMargins() != m_margins) {
        m_text = text();
        m_margins = contentsMargins();
        m_known[0] = m_known[1] = Known();
    }
    for (const Known &known : m_known)
        if (known.width == width)
            return known.height;
    const int height = QLabel::heightForWidth(width);
    m_known[m_next] = {width, height};
    m_next = 1 - m_next;
    return height;
}

void SetText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_known[0] = m_known[1] = Known();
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
