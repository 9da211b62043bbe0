#pragma once

// A read-only card for one routine: its name and the queued mark, its repository and
// schedule, and when it next starts. It makes no runner call; whoever places it hands it the
// routine and the clock. Assistive technology reads it as one element.

#include "core/records/api/routine.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;

namespace talvo {

class UpcomingRoutineCard : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit UpcomingRoutineCard(RunnerRoutine routine, Clock now = {}, QWidget *parent = nullptr);

    void setRoutine(const RunnerRoutine &routine);
    const RunnerRoutine &routine() const { return m_routine; }
    // The "Starts …" line; empty while the routine is paused or has no next run.
    QString startsText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void present();

    RunnerRoutine m_routine;
    Clock m_now;
    QLabel *m_name;
    QLabel *m_where;
    QLabel *m_starts;
};

} // namespace talvo
