#pragma once

// The window's small symbol button: a 14 px symbol centred in a square, a rounded hover fill
// that eases in and out, an on state. A control like the others: Space and Return click it, the keyboard's focus
// draws the ring. Its name (and tooltip) come from its caller. Without an action it is only a
// label (as a menu's) and takes no focus.

#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"

#include <functional>

namespace talvo {

class IconButton : public ControlButton
{
    Q_OBJECT
public:
    IconButton(QString symbol, bool rotated, bool on, int size, std::function<void()> action = {},
               QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool isHovering() const { return m_hover.isHovering(); }
    // The accessible name and the tooltip, escaped for the tooltip's rich text.
    void setName(const QString &name);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    bool m_rotated;
    bool m_on;
    int m_size;
    HoverFade m_hover{this};
};

} // namespace talvo
