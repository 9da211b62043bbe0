#pragma once

// The shared base of pills and capsule buttons: no system chrome, the pill colours of
// pillLook, a hover that eases between them, and a focus ring along the pill's edge.

#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"
#include "ui/design/pilllook.h"

namespace talvo {

class Pill : public ControlButton
{
    Q_OBJECT
public:
    bool isHovering() const { return m_hover.isHovering(); }
    // The colours drawn now, part of the way through a hover change.
    PillLook look() const;

protected:
    explicit Pill(QWidget *parent);

    virtual bool isPrimary() const = 0;
    virtual bool hasRedText() const = 0;
    virtual bool isQuiet() const = 0;

    QFont labelFont() const;
    // The fill of `shape`; with the focus, the ring along its edge and the fill shrunk inside.
    void paintFill(QPainter &painter, const QRectF &shape, qreal radius) const;
    // The label's colour now: dimmed while the pill looks disabled.
    QColor labelColour() const;
    // Whether the pill is drawn dimmed: while it is disabled, unless a subclass says otherwise.
    virtual bool looksDisabled() const { return !isEnabled(); }

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    HoverFade m_hover{this};
};

} // namespace talvo
