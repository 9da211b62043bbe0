#pragma once

// A hover that eases in and out: its progress runs from 0 (away) to 1 (hovered) on the hover
// curve, and jumps while reduce motion is on or the widget is hidden. Each step repaints the
// widget.

#include <QVariantAnimation>

class QWidget;

namespace talvo {

class HoverFade
{
public:
    explicit HoverFade(QWidget *widget);
    HoverFade(const HoverFade &) = delete;
    HoverFade &operator=(const HoverFade &) = delete;

    bool isHovering() const { return m_hovering; }
    qreal progress() const { return m_progress; }
    void setHovering(bool hovering);

private:
    QWidget *m_widget;
    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};

} // namespace talvo
