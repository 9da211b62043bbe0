#include "ui/composer/boxicon.h"

#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvo {

BoxIcon::BoxIcon(const QString &symbol, const QColor &color, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_color(color)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    setAccessibleName(label);
    setToolTip(label);
}

void BoxIcon::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void BoxIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFace(painter);
}

void paintBoxIconFace(QPainter &painter, const QAbstractButton &button, const QString &symbol, const QColor &color,
                      qreal scale, qreal opacity)
{
    constexpr int side = BoxIcon::side;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0, 0, side, side);
    const bool lit = button.isEnabled() && (button.underMouse() || button.isDown());
    if (lit && opacity > 0.5) {
        QPainterPath square;
        square.addRoundedRect(face, 8, 8);
        painter.fillPath(square, Palette::white06);
    }
    if (button.hasFocus() && button.focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(Palette::blue, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), 8, 8);
    }
    QColor colour = lit ? Palette::text : color;
    if (!button.isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.5f);
    painter.setOpacity(opacity);
    painter.translate(face.center());
    painter.scale(scale, scale);
    painter.translate(-face.center());
    const qreal inset = (side - BoxIcon::symbolSize) / 2.0;
    paintSymbol(painter, face.adjusted(inset, inset, -inset, -inset), symbol, colour);
    painter.restore();
}

} // namespace talvo
