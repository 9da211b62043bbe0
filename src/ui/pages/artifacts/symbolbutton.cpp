/*
 * Draws a round button of fixed size with a symbol in its middle, and takes its look from the
 * pointer, pressed, enabled and focus states at each paint.
 */
#include "ui/pages/artifacts/symbolbutton.h"

#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>

namespace talvo {

SymbolButton::SymbolButton(const QString &symbol, const QString &label, int side, bool filled, QWidget *parent)
    : ControlButton(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_filled(filled)
{
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel in from each edge, which leaves room for the smoothed rim of the circle.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool lit = underMouse() || isDown();
    if (m_filled || lit) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit ? Palette::white14 : Palette::white08);
        painter.drawEllipse(box);
    }
    // A 30 pixel button gets a 12.6 pixel symbol; half of that is taken off the centre to find its
    // top left corner.
    const qreal symbol = m_side * 0.42;
    paintSymbol(painter, QRectF(box.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)), m_symbol,
                isEnabled() ? Palette::text : Palette::textTertiary);
    paintFocusRing(painter, box, box.height() / 2);
}

} // namespace talvo
