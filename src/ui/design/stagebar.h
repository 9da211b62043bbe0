#pragma once

// A job's stages as one thin bar: a 3 px segment per stage, done and current white, failed
// red, the rest a faint track. The current stage of a running job pulses on the shared clock
// while the bar is on screen; a job that needs the user shows it steady in orange.

#include "core/records/job.h"
#include "core/records/jobstages.h"
#include "ui/design/animationclock.h"
#include "ui/design/onscreen.h"
#include "ui/design/ownground.h"

#include <QWidget>

namespace talvo {

class StageBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int thickness = 3;
    static constexpr int spacing = 3;

    StageBar(const Job &job, bool needs, QWidget *parent = nullptr);

    void setJob(const Job &job, bool needs);
    void setGround(Ground ground) { m_ground.set(std::move(ground)); }
    const JobStages &stages() const { return m_stages; }
    bool isPulsing() const { return m_clock.isActive(); }

    // The colour of one segment, before the pulse's opacity.
    static QColor fill(JobStage::State state, bool needs);
    // The pulsing segment's opacity `ms` into its pulse: 1.0 to 0.35 and back, 0.8 s each way.
    static qreal pulseOpacity(qint64 ms);

    QSize sizeHint() const override { return {120, thickness}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool pulses() const;
    void followClock();
    QRectF segment(qsizetype index) const;
    // What a frame changes: the current segment, not the rest of the bar.
    QRect pulsingRect() const;

    JobStages m_stages;
    bool m_running = false;
    bool m_needs = false;
    qint64 m_startedAt = 0;
    ClockSubscription m_clock{this, AnimationClock::Rate::frame, [this] { update(pulsingRect()); }};
    OnScreenWatch m_onScreen{this, [this] { followClock(); }};
    OwnGround m_ground{this};
};

} // namespace talvo
