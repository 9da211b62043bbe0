/*
 * Draws a capsule button with up to two status dots before its label, sized to fit exactly that.
 * setGroup() takes in new state for the constructor and for later updates alike. dotsWidth()
 * reserves the room that paintEvent() then uses up dot by dot, so the two must change together.
 */
#include "ui/pages/home/homechip.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"

#include <QPainter>

#include <cmath>

namespace talvo {

namespace {

constexpr int dotGap = 4;
constexpr int labelGap = 8;

} // namespace

HomeChip::HomeChip(const SidebarSections::Group &group, std::function<void()> action, QWidget *parent)
    : ControlButton(parent)
{
    setFont(systemFont(14));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Calling an empty std::function throws, so a chip without an action gets no connection.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    setGroup(group);
}

void HomeChip::setGroup(const SidebarSections::Group &group)
{
    m_group = group;
    setAccessibleName(group.label);
    // The dots speak by colour alone; this puts them into words for a screen reader, as "New,
    // Needs you" when both show.
    QStringList marks;
    if (group.fresh)
        marks.append(tr("New"));
    if (group.needs >= 1)
        marks.append(tr("Needs you"));
    setAccessibleDescription(marks.join(QStringLiteral(", ")));
    // The size policy is fixed, so a new label or dot changes the width only once the layout asks
    // for sizeHint() again.
    updateGeometry();
    update();
}

int HomeChip::dotsWidth() const
{
    const int dots = (m_group.fresh ? 1 : 0) + (m_group.needs >= 1 ? 1 : 0);
    // One dot takes 6 + 8 = 14 pixels, two take 12 + 4 + 8 = 24, and none takes no gap either.
    return dots == 0 ? 0 : dots * dot + (dots - 1) * dotGap + labelGap;
}

QSize HomeChip::sizeHint() const
{
    // Rounded up, so a fractional text width doesn't lose its last pixel: 50.2 becomes 51, and
    // with one dot the chip is 32 + 14 + 51 = 97 wide.
    const int label = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_group.label)));
    return {2 * inset + dotsWidth() + label, chipHeight};
}

void HomeChip::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void HomeChip::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void HomeChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is left free on each side: at height 34 the capsule is 32 high with radius 16, and
    // the focus ring gets 17.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = shape.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hover.mix(Palette::white08, Palette::white12));
    painter.drawRoundedRect(shape, radius, radius);
    paintFocusRing(painter, QRectF(rect()), radius + 1);

    qreal x = inset;
    const qreal middle = height() / 2.0;
    const auto paintDot = [&](const QColor &colour) {
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, middle - dot / 2.0, dot, dot));
        x += dot + dotGap;
    };
    if (m_group.fresh)
        paintDot(Palette::blue);
    if (m_group.needs >= 1)
        paintDot(Palette::orange);
    // The last dot already moved x on by dotGap, so only the rest of labelGap is added: with one
    // dot, 16 + 10 + 4 = 30, which equals inset + dotsWidth().
    if (dotsWidth() > 0)
        x += labelGap - dotGap;
    painter.setFont(font());
    painter.setPen(m_hover.mix(Palette::textSecondary, Palette::text));
    painter.drawText(QRectF(x, 0, width() - inset - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     m_group.label);
}

} // namespace talvo
