#pragma once

// A coding agent's logo at the size of the surrounding text, in the space an asterisk of
// that font takes; an agent without a logo shows the asterisk itself.

#include <QWidget>

#include <optional>

namespace talvo {

struct AgentLogo
{
    QString image; // asset name
    qreal scale = 1.0;

    bool operator==(const AgentLogo &) const = default;
};

// "claude", "codex" and "cursor", exactly as the runner spells them.
std::optional<AgentLogo> agentLogo(const QString &agent);

// The square an asterisk of `font` takes.
qreal agentMarkSide(const QFont &font);

// Draws the mark into `box`; the fallback asterisk takes `color`.
void paintAgentMark(QPainter &painter, const QRectF &box, const QString &agent, const QColor &color);

class AgentMark : public QWidget
{
    Q_OBJECT
public:
    explicit AgentMark(const QString &agent, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_agent;
};

} // namespace talvo
