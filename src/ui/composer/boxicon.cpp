/*
 * Paints a box button's face and repaints it when its symbol or colour changes. A paint event goes
 * through paintFace(), which works out from the pointer, the press and the opacity whether the
 * face is lit, hands the drawing to paintBoxFace() and adds the focus ring last. paintBoxFace() is
 * a free function that keeps no state, so widgets that aren't a BoxIcon can draw the same face.
 */
#include "ui/composer/boxicon.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace talvo {

BoxIcon::BoxIcon(const QString &symbol, const QColor &color, const QString &label, QWidget *parent)
    : ControlButton(parent)
    , m_symbol(symbol)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A tool of the box, as Qt's tool buttons are: a click leaves the typing where it was.
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
}

void BoxIcon::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void BoxIcon::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void BoxIcon::setLabel(const QString &label)
{
    // The accessible name doubles as the stored label, so setting the same one again announces
    // nothing.
    if (label == accessibleName())
        return;
    setAccessibleName(label);
    setToolTip(label);
    spokenNameChanged();
}

void BoxIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFace(painter);
}

void BoxIcon::paintFace(QPainter &painter, const QString &symbol, const QColor &color, qreal scale, qreal opacity) const
{
    // A face shrinking away is no longer lit, nor ringed.
    const bool shown = opacity > 0.5;
    const QRectF face(rect());
    paintBoxFace(painter, face, symbol, color, shown && (underMouse() || isDown()), isEnabled(), scale, opacity);
    if (shown)
        paintFocusRing(painter, face, radius);
}

void paintBoxFace(QPainter &painter, const QRectF &face, const QString &symbol, const QColor &color, bool lit,
                  bool enabled, qreal scale, qreal opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    lit = lit && enabled;
    // Filled before the transform and the opacity are set, so the square keeps its full size and
    // strength while the symbol shrinks or fades.
    if (lit) {
        QPainterPath square;
        square.addRoundedRect(face, BoxIcon::radius, BoxIcon::radius);
        painter.fillPath(square, Palette::white06);
    }
    QColor colour = lit ? Palette::text : color;
    if (!enabled)
        colour.setAlphaF(colour.alphaF() * Metrics::disabledOpacity);
    painter.setOpacity(opacity);
    // Moving the origin to the centre and back makes the symbol shrink towards the middle of the
    // face, not its top left corner.
    painter.translate(face.center());
    painter.scale(scale, scale);
    painter.translate(-face.center());
    // Half of 16 is 8, so in a 32 px face centred on 16 the symbol spans 8 to 24.
    constexpr qreal half = BoxIcon::symbolSize / 2.0;
    const QPointF centre = face.center();
    paintSymbol(painter, QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half), symbol, colour);
    painter.restore();
}

} // namespace talvo
