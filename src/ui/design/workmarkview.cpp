/*
 * Draws the badge of a work item and keeps the clock subscription active only while there is a
 * pulse to show. Changes of mark, visibility and the reduce motion setting lead to the
 * subscription being switched on or off. paintEvent() turns the shared clock's time into an
 * opacity and leaves the drawing to paintWorkMark(), which needs no widget.
 */
#include "ui/design/workmarkview.h"

#include "core/platform/reducemotion.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QEasingCurve>
#include <QPainter>

namespace talvo {

namespace {

constexpr qint64 markPulseHalf = 800; // milliseconds from dim to bright

} // namespace

QString workMarkLabel(WorkMark mark)
{
    // done leaves the switch for the return at the end, so a value outside the enumerators gets a
    // label too.
    switch (mark) {
    case WorkMark::newWork:
        return WorkMarkView::tr("New");
    case WorkMark::needs:
        return WorkMarkView::tr("Needs you");
    case WorkMark::working:
        return WorkMarkView::tr("Working");
    case WorkMark::queued:
        return WorkMarkView::tr("Queued");
    case WorkMark::done:
        break;
    }
    return WorkMarkView::tr("Done");
}

WorkMarkView::WorkMarkView(WorkMark mark, qreal dot, QWidget *parent)
    : QWidget(parent)
    , m_mark(mark)
    , m_dot(dot)
{
    setFixedSize(side, side);
    setAccessibleName(workMarkLabel(mark));
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        followClock();
        update();
    });
}

void WorkMarkView::setMark(WorkMark mark)
{
    if (mark == m_mark)
        return;
    m_mark = mark;
    setAccessibleName(workMarkLabel(mark));
    followClock();
    update();
}

qreal WorkMarkView::pulseOpacity(qint64 sinceStartMs, bool reduceMotion)
{
    if (reduceMotion)
        return 0.8;
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    // Folds the time into one cycle of 1600 ms. At 400 ms rising is 0.5, which eases to 0.5 and
    // gives 0.6; at 1200 ms the falling half gives (1600 - 1200) / 800 = 0.5 and the same 0.6.
    const qint64 phase = sinceStartMs % (2 * markPulseHalf);
    const qreal rising = phase < markPulseHalf ? qreal(phase) / markPulseHalf
                                               : qreal(2 * markPulseHalf - phase) / markPulseHalf;
    return 0.2 + 0.8 * easing.valueForProgress(rising);
}

void WorkMarkView::followClock()
{
    const bool pulsing = isVisible() && m_mark == WorkMark::working && !ReduceMotion::shared().isOn();
    // The start is taken only when the clock goes from idle to active, so a pulse begins at its
    // dim end and a repeated call doesn't make it jump back.
    if (pulsing && !m_clock.isActive())
        m_shownAt = AnimationClock::shared().now();
    m_clock.setActive(pulsing);
}

void WorkMarkView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followClock();
}

void WorkMarkView::hideEvent(QHideEvent *event)
{
    m_clock.setActive(false);
    QWidget::hideEvent(event);
}

void WorkMarkView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_ground.fill(painter, event->region());
    // An idle clock stands for every reason not to pulse, and the opacity is then 0.8 whatever
    // m_shownAt holds.
    const bool still = !m_clock.isActive();
    paintWorkMark(painter, QRectF(rect()), m_mark, m_dot,
                  pulseOpacity(AnimationClock::shared().now() - m_shownAt, still));
}

void paintWorkMark(QPainter &painter, const QRectF &frame, WorkMark mark, qreal dotSize, qreal pulse)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF dot(0, 0, dotSize, dotSize);
    dot.moveCenter(frame.center());
    painter.setPen(Qt::NoPen);
    switch (mark) {
    case WorkMark::newWork:
        painter.setBrush(Palette::blue);
        painter.drawEllipse(dot);
        break;
    case WorkMark::needs:
        painter.setBrush(Palette::orange);
        painter.drawEllipse(dot);
        break;
    case WorkMark::working:
        // Multiplied into the painter's own opacity: on a painter already at 0.5, a pulse of 0.8
        // draws at 0.4. The restore() at the end undoes it.
        painter.setOpacity(painter.opacity() * pulse);
        painter.setBrush(Palette::white75);
        painter.drawEllipse(dot);
        break;
    case WorkMark::queued:
        break;
    case WorkMark::done: {
        // The check is 9 by 9 whatever dotSize is.
        QRectF check(0, 0, 9, 9);
        check.moveCenter(frame.center());
        paintSymbol(painter, check, QStringLiteral("checkmark"), Palette::white40);
        break;
    }
    }
    painter.restore();
}

} // namespace talvo
