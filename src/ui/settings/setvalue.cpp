/*
 * Lays out a dot and a text label side by side, centred vertically. Neither the text nor the
 * connected flag has a field of its own: the label holds the one and the dot's hidden state the
 * other, so the getters read back from the child widgets.
 */
#include "ui/settings/setvalue.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace talvo {

namespace {

class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::green);
        painter.drawEllipse(rect());
    }
};

} // namespace

SetValue::SetValue(const QString &text, bool connected, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::setValueGap);
    m_dot = new Dot(this);
    m_dot->setVisible(connected);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    makeSetText(m_text, fontFor(FontRole::reading), Palette::textSecondary);
    m_text->setText(text);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
}

QString SetValue::text() const { return m_text->text(); }

void SetValue::setText(const QString &text) { m_text->setText(text); }

// Asks whether the dot was itself hidden, not whether it is on screen: isVisible() would be false
// for a connected value whenever a parent is hidden.
bool SetValue::isConnected() const { return !m_dot->isHidden(); }

void SetValue::setConnected(bool connected) { m_dot->setVisible(connected); }

} // namespace talvo
