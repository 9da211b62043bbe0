/*
 * Paints one capsule per stage and fades the current one while the clock subscription is active.
 * setJob stores what painting needs and followClock then decides whether the clock runs; a show, a
 * change seen by m_onScreen and a change of the reduce motion setting lead to the same decision. A
 * tick repaints just pulsingRect, and paintEvent turns the time since m_startedAt into an opacity.
 */
#include "ui/design/stagebar.h"

#include "core/platform/reducemotion.h"
#include "ui/design/palette.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace talvo {

namespace {

constexpr qint64 stagePulseHalf = 800; // milliseconds each way

} // namespace

StageBar::StageBar(const Job &job, bool needs, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness);
    setJob(job, needs);
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] {
        followClock();
        update();
    });
}

void StageBar::setJob(const Job &job, bool needs)
{
    m_stages = talvo::stages(job);
    m_running = job.status == Job::Status::running;
    m_needs = needs;
    setAccessibleName(tr("Stage %1 of %2").arg(m_stages.position).arg(m_stages.count));
    followClock();
    update();
}

QColor StageBar::fill(JobStage::State state, bool needs)
{
    switch (state) {
    case JobStage::State::done:
        return Palette::white55;
    case JobStage::State::current:
        return needs ? Palette::orange : Palette::white55;
    case JobStage::State::failed:
        return Palette::errorText;
    case JobStage::State::upcoming:
    case JobStage::State::skipped:
        break;
    }
    return Palette::white08;
}

// One pulse takes 1600 ms. At 400 ms falling is 0.5, which the curve leaves at 0.5, so the opacity
// is 1 - 0.65 * 0.5 = 0.675; at 800 ms it is 0.35, and at 1200 ms it is 0.675 again.
qreal StageBar::pulseOpacity(qint64 ms)
{
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    const qint64 phase = ms % (2 * stagePulseHalf);
    const qreal falling = phase < stagePulseHalf ? qreal(phase) / stagePulseHalf
                                                 : qreal(2 * stagePulseHalf - phase) / stagePulseHalf;
    return 1.0 - 0.65 * easing.valueForProgress(falling);
}

bool StageBar::pulses() const
{
    if (!m_running || m_needs || ReduceMotion::shared().isOn())
        return false;
    return std::any_of(m_stages.stages.cbegin(), m_stages.stages.cend(),
                       [](const JobStage &stage) { return stage.state == JobStage::State::current; });
}

void StageBar::followClock()
{
    const bool moving = isOnScreen(this) && pulses();
    // The start time is taken only when the clock goes from stopped to running. A setJob in the
    // middle of a pulse therefore carries on without a jump, and a new pulse begins at full
    // opacity.
    if (moving && !m_clock.isActive())
        m_startedAt = AnimationClock::shared().now();
    m_clock.setActive(moving);
}

void StageBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen.follow();
    followClock();
}

void StageBar::hideEvent(QHideEvent *event)
{
    m_clock.setActive(false);
    QWidget::hideEvent(event);
}

QRectF StageBar::segment(qsizetype index) const
{
    const qsizetype count = m_stages.stages.size();
    // Four stages in 120 px get (120 - 3 * 3) / 4 = 27.75 px each, 30.75 px from one start to the
    // next. The callers loop over the stages, so count is at least 1 here.
    const qreal width = (qreal(this->width()) - spacing * (count - 1)) / count;
    return {index * (width + spacing), (height() - thickness) / 2.0, width, qreal(thickness)};
}

QRect StageBar::pulsingRect() const
{
    // The extra pixel on each side covers the antialiased edge, and paintEvent tests with the same
    // margin. Without a current stage the result is empty.
    QRect moving;
    for (qsizetype i = 0; i < m_stages.stages.size(); ++i)
        if (m_stages.stages.at(i).state == JobStage::State::current)
            moving |= segment(i).toAlignedRect().adjusted(-1, -1, 1, 1);
    return moving.intersected(rect());
}

void StageBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_ground.fill(painter, event->region());
    const qsizetype count = m_stages.stages.size();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal pulse = m_clock.isActive() ? pulseOpacity(AnimationClock::shared().now() - m_startedAt) : 1.0;
    for (qsizetype i = 0; i < count; ++i) {
        // A frame repaints the current segment: the others are not laid out again for it.
        if (!event->region().intersects(segment(i).toAlignedRect().adjusted(-1, -1, 1, 1)))
            continue;
        const JobStage &stage = m_stages.stages.at(i);
        QColor colour = fill(stage.state, m_needs);
        // Scales the colour's own alpha instead of replacing it, so a translucent colour keeps its
        // strength at the top of the pulse.
        if (stage.state == JobStage::State::current && m_clock.isActive())
            colour.setAlphaF(colour.alphaF() * pulse);
        QPainterPath capsule;
        capsule.addRoundedRect(segment(i), thickness / 2.0, thickness / 2.0);
        painter.fillPath(capsule, colour);
    }
}

} // namespace talvo
