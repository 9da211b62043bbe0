/*
 * Paints a capsule button whose width follows its title and whose colours follow whether the
 * filter shows all. After construction the title and that flag change only through setShown.
 * sizeHint adds up the same paddings that paintEvent takes off again, so a chip at its hinted
 * width shows its whole title.
 */
#include "ui/pages/github/filterchip.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace talvo {

namespace {
constexpr int chevronSide = 9;
constexpr int chevronGap = 6;
} // namespace

FilterChip::FilterChip(const QString &name, QWidget *parent)
    : ControlButton(parent)
    , m_name(name)
    , m_title(name)
{
    setFont(fontFor(FontRole::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FilterChip::setShown(const QString &title, bool all)
{
    if (title == m_title && all == m_all)
        return;
    m_all = all;
    m_title = title;
    updateGeometry();
    update();
}

QSize FilterChip::sizeHint() const
{
    // Rounded up, because a cut fraction would leave the title too little room and elide it. A
    // title 40.2 px wide counts as 41, which makes the chip 10 + 41 + 6 + 9 + 10 = 76 px wide.
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_title)));
    return {padding + advance + chevronGap + chevronSide + padding, chipHeight};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px outline falls on whole pixels inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    if (m_all) {
        painter.setPen(QPen(Palette::white10, 1));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
    }
    painter.drawRoundedRect(shape, radius, radius);
    paintFocusRing(painter, QRectF(rect()), radius);
    const QColor colour = m_all ? Palette::textTertiary : Palette::text;
    painter.setFont(font());
    painter.setPen(colour);
    const int textWidth = width() - 2 * padding - chevronGap - chevronSide;
    const QRect textBox(padding, 0, textWidth, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, textWidth));
    paintSymbol(painter,
                QRectF(width() - padding - chevronSide, (height() - chevronSide) / 2.0, chevronSide, chevronSide),
                QStringLiteral("chevron.down"), colour);
}

} // namespace talvo
