#pragma once

// A hover that eases in and out: its progress runs from 0 (away) to 1 (hovered) on the hover
// curve, and jumps while reduce motion is on or the widget is hidden. Each step repaints the
// widget.

#include <QColor>
#include <QVariantAnimation>

class QWidget;

namespace talvo {

// `cold` `t` of the way (0 … 1) to `hot`, every channel alike, alpha included.
QColor easedColor(const QColor &cold, const QColor &hot, qreal t);
// `colour` at `t` (0 … 1) of its own alpha: a fill that fades in.
QColor partly(QColor colour, qreal t);

class HoverFade
{
public:
    explicit HoverFade(QWidget *widget);
    HoverFade(const HoverFade &) = delete;
    HoverFade &operator=(const HoverFade &) = delete;

    bool isHovering() const { return m_hovering; }
    qreal progress() const { return m_progress; }
    void setHovering(bool hovering);
    // `cold` as far on the way to `hot` as the fade has come.
    QColor mix(const QColor &cold, const QColor &hot) const { return easedColor(cold, hot, m_progress); }
    // `fill` as far faded in as the hover has come.
    QColor fill(const QColor &fill) const { return partly(fill, m_progress); }

private:
    QWidget *m_widget;
    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};

} // namespace talvo
