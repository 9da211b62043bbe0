#include "ui/settings/setmeter.h"

#include "ui/design/palette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace talvo {

SetMeter::SetMeter(double used, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(widest);
    setFixedHeight(height);
    setUsed(used);
}

void SetMeter::setUsed(double used)
{
    m_used = std::isnan(used) ? 0 : used;
    setAccessibleName(tr("%1% used").arg(qRound(std::clamp(m_used, 0.0, 100.0))));
    update();
}

QColor SetMeter::fillColor() const
{
    if (m_used > 90)
        return Palette::red;
    if (m_used > 80)
        return Palette::yellow;
    return Palette::textSecondary;
}

void SetMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), height);
    painter.setBrush(Palette::white08);
    painter.drawRoundedRect(track, height / 2.0, height / 2.0);
    const qreal filled = track.width() * std::clamp(m_used, 0.0, 100.0) / 100.0;
    if (filled <= 0)
        return;
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(0, 0, filled, height), height / 2.0, height / 2.0);
}

} // namespace talvo
