/*
 * One painting routine serves both the widget and the icon. The widget paints straight onto
 * itself, while the icon paints a rounded ground and then the mark into a separate pixmap for each
 * size.
 */
#include "ui/design/talvomark.h"

#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace talvo {

namespace {

constexpr QColor markLight(241, 241, 238);
constexpr QColor markDark(13, 13, 14);

} // namespace

void paintTalvoMark(QPainter &painter, const QRectF &square)
{
    // Only the width sets the unit: a square 48 wide gives 2, so the head starts at (3, 12) and is
    // 42 by 33.
    const qreal u = square.width() / 24;
    const auto at = [&](qreal x, qreal y) { return square.topLeft() + QPointF(x * u, y * u); };
    const auto box = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(at(x, y), QSizeF(w * u, h * u)); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath ears;
    ears.addPolygon(QPolygonF({at(5, 6.6), at(7.9, 3.6), at(8.9, 6.6)}));
    ears.closeSubpath();
    ears.addPolygon(QPolygonF({at(19, 6.6), at(16.1, 3.6), at(15.1, 6.6)}));
    ears.closeSubpath();
    painter.setBrush(markLight);
    // The stroke is centred on the outline, so it grows the ears by 0.6 units outwards and its
    // round joins soften their tips.
    QPen earStroke(markLight, 1.2 * u, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    earStroke.setMiterLimit(10);
    painter.setPen(Qt::NoPen);
    painter.drawPath(ears);
    painter.strokePath(ears, earStroke);

    // Its top edge at 6 lies above the ears' base at 6.6, so that no gap shows between them.
    painter.drawRoundedRect(box(1.5, 6, 21, 16.5), 5 * u, 5 * u);

    painter.setBrush(markDark);
    // The radius is half the width of 2.8, which turns the ends into half circles.
    painter.drawRoundedRect(box(6, 10.6, 2.8, 5), 1.4 * u, 1.4 * u);
    painter.drawRoundedRect(box(14.6, 10.6, 2.8, 5), 1.4 * u, 1.4 * u);
    painter.restore();
}

QIcon talvoIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::raised);
        const qreal corner = side * 0.225;
        painter.drawRoundedRect(QRectF(0, 0, side, side), corner, corner);
        // At 64 the inset is 10.24 and the top 8.19. The shapes sit slightly low in their grid,
        // and the smaller top offset lifts them.
        const qreal inset = side * 0.16;
        paintTalvoMark(painter, QRectF(inset, inset * 0.8, side - 2 * inset, side - 2 * inset));
        // Painting ends before the pixmap is handed on, since a pixmap should not be copied while
        // a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TalvoMark::TalvoMark(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    // Rounded up so that a fractional size is not clipped: 18.5 gets a 19-pixel widget.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize TalvoMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void TalvoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTalvoMark(painter, QRectF(0, 0, m_size, m_size));
}

} // namespace talvo
