#pragma once

// The 12 px badge before a work item: a blue dot for new work, an orange dot for work that
// needs the user, a pulsing dot for work in progress, a check for finished work and nothing
// for queued work. The frame is 12 px whatever the dot.

#include "core/records/workmark.h"
#include "ui/design/animationclock.h"
#include "ui/design/ownground.h"

#include <QWidget>

class QPainter;

namespace talvo {

class WorkMarkView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 12;

    WorkMarkView(WorkMark mark, qreal dot, QWidget *parent = nullptr);

    WorkMark mark() const { return m_mark; }
    void setMark(WorkMark mark);
    void setGround(Ground ground) { m_ground.set(std::move(ground)); }

    // The working dot's opacity at a time on the shared clock: 0.2 to 1.0 and back, 0.8 s
    // each way, eased in and out; still at 0.8 with reduce motion on.
    static qreal pulseOpacity(qint64 sinceStartMs, bool reduceMotion);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followClock();

    WorkMark m_mark;
    qreal m_dot;
    qint64 m_shownAt = 0;
    ClockSubscription m_clock{this};
    OwnGround m_ground{this};
};

// The mark centred in `frame`, its dot `dot` wide; the working dot at the opacity `pulse`.
// For rows painted by a delegate, which have no clock of their own.
void paintWorkMark(QPainter &painter, const QRectF &frame, WorkMark mark, qreal dot, qreal pulse = 0.8);

// The label assistive technology reads for a mark ("New", "Needs you", …).
QString workMarkLabel(WorkMark mark);

} // namespace talvo
