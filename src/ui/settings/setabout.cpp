#include "ui/settings/setabout.h"

#include "ui/design/metrics.h"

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

SetAbout::SetAbout(const QString &text, const QColor &color, QWidget *parent)
    : QLabel(parent)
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
