#pragma once

// The small square stop control over a live task's card. It draws itself and reports a click;
// its owner decides what stopping means. It brightens only under the pointer itself, not
// under its owner's.

#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

namespace talvo {

class StopButton : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int side = 22;

    explicit StopButton(QWidget *parent = nullptr);

    bool isHovering() const { return m_hover.isHovering(); }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    HoverFade m_hover{this};
};

} // namespace talvo
