/*
 * Paints an agent's logo, or an asterisk for an unknown agent, in a square sized from the font's
 * capitals. AgentMark takes both its size hint and its painted box from agentMarkSide, so layout
 * and drawing agree, while paintAgentMark also serves a caller with its own painter and box.
 */
#include "ui/design/agentmark.h"

#include "ui/design/symbols.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace talvo {

std::optional<AgentLogo> agentLogo(const QString &agent)
{
    if (agent == u"claude")
        return AgentLogo{QStringLiteral("Claude"), 1.0};
    if (agent == u"codex")
        return AgentLogo{QStringLiteral("OpenAI"), 1.8};
    if (agent == u"cursor")
        return AgentLogo{QStringLiteral("Cursor"), 1.0};
    return std::nullopt;
}

// Rounded up to a whole pixel: capitals of 9 pixels give 11.25, so a side of 12.
qreal agentMarkSide(const QFont &font)
{
    // A symbol is as tall as the font's capitals and a little more.
    return std::ceil(QFontMetricsF(font).capHeight() * 1.25);
}

void paintAgentMark(QPainter &painter, const QRectF &box, const QString &agent, const QColor &color)
{
    const auto logo = agentLogo(agent);
    if (!logo) {
        paintSymbol(painter, box, QStringLiteral("asterisk"), color);
        return;
    }
    // The scale changes the drawing only: a scaled logo overhangs its box.
    QRectF drawn(0, 0, box.width() * logo->scale, box.height() * logo->scale);
    // A 10-pixel box at scale 1.8 gives an 18-pixel drawing, so centring leaves 4 pixels over each
    // edge.
    drawn.moveCenter(box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintImage(painter, drawn, logo->image);
    painter.restore();
}

AgentMark::AgentMark(const QString &agent, QWidget *parent)
    : QWidget(parent)
    , m_agent(agent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(agent);
}

QSize AgentMark::sizeHint() const
{
    const int side = int(agentMarkSide(font()));
    return {side, side};
}

void AgentMark::changeEvent(QEvent *event)
{
    // The size hint depends on the font, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void AgentMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal side = agentMarkSide(font());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(rect()).center());
    paintAgentMark(painter, box, m_agent, palette().color(QPalette::WindowText));
}

} // namespace talvo
