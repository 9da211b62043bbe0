/*
 * Draws a checkable button as a capsule with a sliding thumb and keeps apart the checked state,
 * where the thumb is bound (m_aim) and where it is drawn now (m_position). A click ends in
 * nextCheckState(), which flips the button or only asks its owner. A change of the checked state
 * reaches slide() through checkStateSet() or setOn(), and the animation then feeds m_position,
 * from which paintEvent() derives colours and place.
 */
#include "ui/settings/setswitch.h"

#include "core/platform/reducemotion.h"
#include "ui/design/hoverfade.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"

#include <QEvent>
#include <QPainter>
#include <QSignalBlocker>

namespace talvo {

namespace {

constexpr qreal thumb = 14;
constexpr qreal offX = 2; // the thumb's left edge when off
// The track's 32 less the thumb's 14 and the same gap of 2; at position 0.5 the thumb's left edge
// is at 2 + 14 × 0.5 = 9.
constexpr qreal onX = 16;

} // namespace

SetSwitch::SetSwitch(const QString &title, QWidget *parent)
    : ControlButton(parent)
{
    setCheckable(true);
    setText(title);
    setFixedSize(size);
    Motion::toggle().applyTo(m_slide);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
}

void SetSwitch::setOn(bool on)
{
    // Silences the switch's own signals, toggled() among them; m_slide is a separate object, so
    // its valueChanged still moves the thumb.
    const QSignalBlocker quiet(this);
    setChecked(on);
    // Qt skips checkStateSet() while it handles a click: an owner that answers requested() at
    // once would leave the thumb where the click found it.
    if (m_aim != on)
        slide();
}

void SetSwitch::nextCheckState()
{
    if (m_bound)
        ControlButton::nextCheckState();
    else
        Q_EMIT requested(!isChecked());
}

void SetSwitch::checkStateSet()
{
    ControlButton::checkStateSet();
    slide();
}

void SetSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    ControlButton::changeEvent(event);
}

void SetSwitch::slide()
{
    m_aim = isChecked();
    const qreal target = m_aim ? 1 : 0;
    m_slide.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    // Starts from where the thumb is drawn, so a switch turned back at 0.4 runs from 0.4 to 0
    // without a jump.
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(target);
    m_slide.start();
}

void SetSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(Metrics::setDisabledOpacity);
    const QRectF track(0, 0, size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(easedColor(Palette::white14, Palette::text, m_position));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal x = offX + (onX - offX) * m_position;
    painter.setBrush(easedColor(Palette::textSecondary, Palette::window, m_position));
    painter.drawEllipse(QRectF(x, (track.height() - thumb) / 2, thumb, thumb));
    if (showsFocusRing()) {
        painter.setOpacity(1);
        paintFocusRing(painter, track, track.height() / 2);
    }
}

} // namespace talvo
