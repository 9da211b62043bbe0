/*
 * Draws a symbol button from two states: the on state, which the caller sets, and the hover fade,
 * which the enter and leave events start. Both meet in paintEvent, which lays down the fill, then
 * the focus ring, then the symbol. Clicks run the action given at construction.
 */
#include "ui/design/iconbutton.h"

#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>

namespace talvo {

namespace {

constexpr qreal symbolSide = 14;
constexpr qreal hoverRadius = 8;

} // namespace

IconButton::IconButton(QString symbol, bool rotated, bool on, int size, std::function<void()> action, QWidget *parent)
    : ControlButton(parent)
    , m_symbol(std::move(symbol))
    , m_rotated(rotated)
    , m_on(on)
    , m_size(size)
{
    setFixedSize(size, size);
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    } else {
        // With nothing to run, the button gives up the focus and the cursor a control would have,
        // so it reads as a label.
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
    }
}

void IconButton::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void IconButton::setName(const QString &name)
{
    setAccessibleName(name);
    setToolTip(name.toHtmlEscaped());
    spokenNameChanged();
}

void IconButton::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void IconButton::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pixel is kept free on each side: a size of 28 gives a fill of 26. The ring follows the
    // full rectangle, so its radius is one larger.
    const QRectF square = QRectF(rect()).adjusted(1, 1, -1, -1);
    // On: the selected fill and the brighter grey, hovered or not; else both ease with the hover.
    const qreal hot = m_on || isDown() ? 1.0 : m_hover.progress();
    const QColor fill = m_on ? Palette::white10 : partly(Palette::white06, hot);
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(square, hoverRadius, hoverRadius);
    }
    paintFocusRing(painter, QRectF(rect()), hoverRadius + 1);
    const QColor colour = m_on ? Palette::textSecondary : m_hover.mix(Palette::textTertiary, Palette::textSecondary);
    QRectF box(0, 0, symbolSide, symbolSide);
    box.moveCenter(QRectF(rect()).center());
    // The turn is made about the symbol's centre, or the box would swing away round the widget's
    // corner. It comes last because it would turn later drawing too.
    if (m_rotated) {
        painter.translate(box.center());
        painter.rotate(90);
        painter.translate(-box.center());
    }
    paintSymbol(painter, box, m_symbol, colour);
}

} // namespace talvo
