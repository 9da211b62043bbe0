#pragma once

// The ring around a control that holds the keyboard's focus, and when it shows: while the
// keyboard or the application moved the focus there. The focus a window gives its first control
// when it opens shows no ring until the keyboard is used; leaving and coming back to the window,
// or closing a popup, brings the focus back as it left.

#include <Qt>

class QPainter;
class QRectF;

namespace talvo {

class FocusRing
{
public:
    void focusIn(Qt::FocusReason reason);
    void focusOut(Qt::FocusReason reason);
    bool fromKeyboard() const { return m_fromKeyboard; }

    // Draws the ring just inside `box`, its corners `radius` round.
    static void paint(QPainter &painter, const QRectF &box, qreal radius);

private:
    bool m_fromKeyboard = false;
};

} // namespace talvo
