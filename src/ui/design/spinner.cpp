/*
 * Paints a ring of spokes whose look depends only on the time passed in, and wraps it in a view of
 * fixed size. The view keeps its clock active only between show and hide, and paints with the
 * shared clock's time.
 */
#include "ui/design/spinner.h"

#include "ui/design/palette.h"

#include <QPainter>
#include <QRectF>

namespace talvo {

void paintSpinner(QPainter &painter, const QRectF &box, const QColor &color, qint64 nowMs)
{
    // Eight spokes, the brightest one turning once a second.
    constexpr int spokes = 8;
    // At 250 ms the lead is spoke 2, at 999 ms spoke 7, and then it starts over.
    const int lead = int((nowMs % 1000) * spokes / 1000);
    const qreal radius = std::min(box.width(), box.height()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    for (int i = 0; i < spokes; ++i) {
        QColor spoke = color;
        // Adding the count first keeps the remainder from going negative: with lead 1, spoke 3 is
        // 6 behind and gets 0.4 of the alpha.
        const int behind = (lead - i + spokes) % spokes;
        spoke.setAlphaF(color.alphaF() * float(1.0 - behind * 0.1));
        QPen pen(spoke, radius * 0.28, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / spokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
    painter.restore();
}

SpinnerView::SpinnerView(int side, const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_clock(this)
{
    setFixedSize(sizeHint());
    setAccessibleName(accessibleName);
}

void SpinnerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpinner(painter, QRectF(rect()), Palette::textSecondary, AnimationClock::shared().now());
}

void SpinnerView::showEvent(QShowEvent *event)
{
    m_clock.setActive(true);
    QWidget::showEvent(event);
}

void SpinnerView::hideEvent(QHideEvent *event)
{
    m_clock.setActive(false);
    QWidget::hideEvent(event);
}

} // namespace talvo
