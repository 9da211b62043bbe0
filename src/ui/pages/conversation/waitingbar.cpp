/*
 * Draws a capsule-shaped button with a dot, a count of waiting things and its key hint, and lets
 * the key press it from elsewhere on the page. The shortcut belongs to shortcutScope and is on
 * only between the bar's show and hide events, so it clicks nothing while the bar is hidden.
 */
#include "ui/pages/conversation/waitingbar.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <cmath>

namespace talvo {

namespace {

constexpr int padding = 16;
constexpr int dot = 6;

} // namespace

WaitingBar::WaitingBar(QWidget *shortcutScope, QWidget *parent)
    : ControlButton(parent)
    , m_shortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), shortcutScope))
{
    // Fires while the scope or a widget inside it has the focus, not just the bar itself.
    m_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_shortcut->setEnabled(false);
    connect(m_shortcut, &QShortcut::activated, this, &QAbstractButton::click);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString WaitingBar::hint() { return tr("Ctrl+J"); }

// Changes the words only; showing or hiding the bar at a given count is left to its owner.
void WaitingBar::setCount(qsizetype count)
{
    if (count == m_count)
        return;
    m_count = count;
    setText(tr("%1 waiting for you").arg(count));
    spokenNameChanged();
    updateGeometry();
    update();
}

// Adds up the same pieces that paintEvent() lays out: 16 + 6 + 16 is 38 pixels, plus two gaps and
// both texts, rounded up so that the hint is not cut.
QSize WaitingBar::sizeHint() const
{
    const qreal words = QFontMetricsF(fontFor(FontRole::body)).horizontalAdvance(text());
    const qreal keys = QFontMetricsF(fontFor(FontRole::caption)).horizontalAdvance(hint());
    return {int(std::ceil(padding * 2 + dot + Metrics::gap * 2 + words + keys)), height};
}

void WaitingBar::showEvent(QShowEvent *event)
{
    ControlButton::showEvent(event);
    m_shortcut->setEnabled(true);
}

void WaitingBar::hideEvent(QHideEvent *event)
{
    m_shortcut->setEnabled(false);
    ControlButton::hideEvent(event);
}

void WaitingBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, underMouse() ? Palette::raised : Palette::card);
    qreal x = padding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::orange);
    painter.drawEllipse(QRectF(x, (height - dot) / 2.0, dot, dot));
    x += dot + Metrics::gap;
    const QFont words = fontFor(FontRole::body);
    painter.setFont(words);
    painter.setPen(Palette::textSecondary);
    const qreal wordsWidth = QFontMetricsF(words).horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, wordsWidth + 1, height), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += wordsWidth + Metrics::gap;
    painter.setFont(fontFor(FontRole::caption));
    painter.setPen(Palette::textTertiary);
    painter.drawText(QRectF(x, 0, width() - x, height), Qt::AlignLeft | Qt::AlignVCenter, hint());
    paintFocusRing(painter, box, box.height() / 2);
}

} // namespace talvo
