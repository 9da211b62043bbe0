/*
 * Turns the reasons of focus events into one flag, and strokes the ring; paint() is static and
 * does not read the flag, so whether to draw is left to its caller.
 */
#include "ui/design/focusring.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>

namespace talvo {

void FocusRing::focusIn(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break; // the focus comes back as it left
    case Qt::MouseFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        m_fromKeyboard = false;
        break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        m_fromKeyboard = true;
        break;
    }
}

// The flag must outlast these two reasons, because focusIn() leaves it untouched when the focus
// returns with them.
void FocusRing::focusOut(Qt::FocusReason reason)
{
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_fromKeyboard = false;
}

void FocusRing::paint(QPainter &painter, const QRectF &box, qreal radius)
{
    // A pen is centred on its path: a ring 2 wide with radius 8 follows a path inset by 1 with
    // radius 7.
    constexpr qreal half = Metrics::focusRingWidth / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::focusRing, Metrics::focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
    painter.restore();
}

} // namespace talvo
