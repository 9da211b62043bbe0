/*
 * Draws and measures one step of a trail as a button. The flag given at construction decides the
 * width policy, whether it can be clicked, its spoken role and its colours. Enter and leave events
 * drive a fade, whose progress the painting reads for both the fill and the text colour.
 */
#include "ui/window/crumb.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>

#include <cmath>

namespace talvo {

namespace {

constexpr qreal fillRadius = 6;

} // namespace

Crumb::Crumb(const QString &title, bool here, std::function<void()> action, QWidget *parent)
    : ControlButton(parent)
    , m_here(here)
{
    setText(title);
    setFont(fontFor(FontRole::body));
    // The crumb on show gives way first; the others keep their width.
    setSizePolicy(here ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A disabled button emits no clicked, so an action given to the crumb on show never runs.
    setEnabled(!here);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void Crumb::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    spokenNameChanged();
}

QAccessible::Role Crumb::accessibleRole() const { return m_here ? QAccessible::Heading : QAccessible::Button; }

QSize Crumb::sizeHint() const
{
    // Rounded up so that a fractional advance still fits: 57.3 px becomes 58, and 6 px on either
    // side make 70. An advance of 230 gives 242, which the crumb on show asks for and the others
    // cut to 200.
    const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 * padding;
    return {m_here ? natural : std::min(natural, widest), crumbHeight};
}

QSize Crumb::minimumSizeHint() const
{
    if (!m_here)
        return sizeHint();
    // Room for an ellipsis and a letter or two.
    return {std::min(sizeHint().width(), 2 * padding + QFontMetrics(font()).averageCharWidth() * 4), crumbHeight};
}

QColor Crumb::textColour() const
{
    if (m_here)
        return Palette::textSecondary;
    return m_hover.mix(Palette::textTertiary, Palette::text);
}

void Crumb::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    if (!m_here)
        m_hover.setHovering(true);
}

void Crumb::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void Crumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_here && m_hover.progress() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hover.mix(Qt::transparent, Palette::white06));
        painter.drawRoundedRect(shape, fillRadius, fillRadius);
    }
    paintFocusRing(painter, QRectF(rect()), fillRadius + 1);
    painter.setFont(font());
    painter.setPen(textColour());
    // Takes off the padding that sizeHint() added, so a crumb held at 200 px elides its text to
    // 188.
    const QRect textBox = rect().adjusted(padding, 0, -padding, 0);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace talvo
