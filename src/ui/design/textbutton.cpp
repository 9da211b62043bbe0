/*
 * Draws a text button by hand and sizes it to fit. sizeHint() and paintEvent() measure the words
 * in the same way, so the trailing symbol lands in the room reserved for it. The symbol's angle is
 * m_turn, which setTurn() either sets at once or lets m_turning drive, with a repaint for each new
 * value.
 */
#include "ui/design/textbutton.h"

#include "core/platform/reducemotion.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>

#include <cmath>

namespace talvo {

namespace {

constexpr int symbolGap = Metrics::tightGap;
constexpr QMargins padding = Metrics::focusPadding;

} // namespace

TextButton::TextButton(const QString &title, const QFont &font, const QColor &color, QWidget *parent)
    : ControlButton(parent)
    , m_color(color)
{
    setText(title);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Motion::change().applyTo(m_turning);
    connect(&m_turning, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_turn = value.toReal();
        update();
    });
}

void TextButton::setTrailingSymbol(const QString &name, int size)
{
    m_symbol = name;
    m_symbolSize = size;
    updateGeometry();
}

void TextButton::setTurn(qreal degrees, bool animated)
{
    // A turn still under way would overwrite the angle set below with its next value.
    m_turning.stop();
    if (!animated || ReduceMotion::shared().isOn() || !isVisible()) {
        m_turn = degrees;
        update();
        return;
    }
    // Starts from the angle on screen: a turn reversed at 40 of 90 degrees goes back from 40
    // without a jump.
    m_turning.setStartValue(m_turn);
    m_turning.setEndValue(degrees);
    m_turning.start();
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so that a fraction of a pixel never cuts the last letter: 40.2 takes 41.
    int width = int(std::ceil(metrics.horizontalAdvance(text())));
    if (!m_symbol.isEmpty())
        width += symbolGap + m_symbolSize;
    return QSize(width, int(std::ceil(metrics.height()))).grownBy(padding);
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), Metrics::focusRadius);
    QColor colour = m_color;
    // Disabled comes first, so the pointer cannot brighten a button that does nothing.
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * Metrics::disabledOpacity);
    else if ((underMouse() || showsFocusRing()) && m_color != Palette::link)
        colour = Palette::textSecondary; // a link keeps its colour, even one made under the pointer
    painter.setFont(font());
    painter.setPen(colour);
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    const QRect words = rect().marginsRemoved(padding);
    painter.drawText(QRect(words.left(), words.top(), textWidth, words.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (m_symbol.isEmpty())
        return;
    const QRectF box(words.left() + textWidth + symbolGap, (height() - m_symbolSize) / 2.0, m_symbolSize, m_symbolSize);
    painter.save();
    // The origin moves to the symbol's centre, so that it turns in place rather than around the
    // button's corner.
    painter.translate(box.center());
    painter.rotate(m_turn);
    paintSymbol(painter, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), m_symbol, colour);
    painter.restore();
}

} // namespace talvo
