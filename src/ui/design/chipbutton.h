#pragma once

// The chip of the window's small text buttons: one line of 13 px text on a 28 px capsule,
// lighter text and a raised fill while hovered, the raised fill while pressed. Disabled, it
// looks the same and takes no clicks. A control like the others: Tab, Space, Return, the ring.

#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

namespace talvo {

class ChipButton : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int chipHeight = 28;
    static constexpr int padding = 12;

    explicit ChipButton(const QString &title, QWidget *parent = nullptr);

    bool isHovering() const { return m_hover.isHovering(); }
    // The colours drawn now, part of the way through a hover change.
    QColor textColour() const;
    QColor fillColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    HoverFade m_hover{this};
};

} // namespace talvo
