/*
 * Turns a percent used into a bar, a tint and a spoken phrase. The fraction, the tint and the
 * whole percent all pass through held(), so they agree on odd input. The widget keeps the value as
 * given and derives the fill's width and colour from it at each paint.
 */
#include "ui/settings/setmeter.h"

#include "ui/design/palette.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

// The finite check is needed because std::clamp does not replace NaN. Thus 130 gives 100, -5 gives
// 0, and infinity gives 0 rather than a full bar.
double held(double used) { return std::isfinite(used) ? std::clamp(used, 0.0, 100.0) : 0.0; }

} // namespace

double meterFraction(double used) { return held(used) / 100; }

MeterTint meterTint(double used)
{
    // The share is compared unrounded and the bounds are strict: 90 is still a warning, while 90.4
    // is full although it reads as 90%.
    const double share = held(used);
    if (share > 90)
        return MeterTint::full;
    if (share > 80)
        return MeterTint::warning;
    return MeterTint::quiet;
}

int meterPercent(double used) { return int(std::round(held(used))); }

QString meterSpoken(double used) { return QCoreApplication::translate("SetMeter", "%1% used").arg(meterPercent(used)); }

QColor meterColor(MeterTint tint)
{
    switch (tint) {
    case MeterTint::full:
        return Palette::red;
    case MeterTint::warning:
        return Palette::yellow;
    case MeterTint::quiet:
        break;
    }
    return Palette::textSecondary;
}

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
    m_used = used;
    const QString spoken = meterSpoken(used);
    // Assistive technology hears only a changed phrase: going from 41.2 to 41.4 repaints the bar
    // but stays "41% used".
    if (spoken != accessibleName()) {
        setAccessibleName(spoken);
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

void SetMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), height);
    painter.setBrush(Palette::white08);
    painter.drawRoundedRect(track, height / 2.0, height / 2.0);
    // On a 280 px track, 25 fills 70 px. At 0 the empty track is all that is drawn.
    const qreal filled = track.width() * meterFraction(m_used);
    if (filled <= 0)
        return;
    // The fill is clipped to the track's capsule, so a thin fill keeps the track's round end.
    QPainterPath capsule;
    capsule.addRoundedRect(track, height / 2.0, height / 2.0);
    painter.setClipPath(capsule);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(0, 0, filled, height), height / 2.0, height / 2.0);
}

} // namespace talvo
