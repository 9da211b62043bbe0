/*
 * Sizes the button to its title and paints it in one pass: Pill's fill first, then the label over
 * it, in Pill's font and colour.
 */
#include "ui/design/pillbutton.h"

#include <QPainter>

#include <cmath>

namespace talvo {

namespace {

constexpr int buttonPadding = Metrics::pillPadding;

} // namespace

PillButton::PillButton(const QString &title, bool primary, bool danger, bool quiet, QWidget *parent)
    : Pill(parent)
    , m_primary(primary)
    , m_danger(danger)
    , m_quiet(quiet)
{
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PillButton::sizeHint() const
{
    // Rounded up, since a fraction of a pixel lost here could elide a title that should fit.
    const int advance = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text())));
    return {advance + 2 * buttonPadding, fixedHeight};
}

// Leaves 24 px for the label, whatever the title's length.
QSize PillButton::minimumSizeHint() const { return {2 * buttonPadding + 24, fixedHeight}; }

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF shape(rect());
    // Half the height as radius makes the ends full semicircles.
    paintFill(painter, shape, shape.height() / 2);
    painter.setFont(labelFont());
    painter.setPen(labelColour());
    const QRect textBox = rect().adjusted(buttonPadding, 0, -buttonPadding, 0);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace talvo
