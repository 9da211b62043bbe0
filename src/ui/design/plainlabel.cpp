/*
 * Builds a label that shows its text literally, with the font set on the widget and the colour in
 * its own palette.
 */
#include "ui/design/plainlabel.h"

#include <QLabel>

namespace talvo {

QLabel *makePlainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace talvo
