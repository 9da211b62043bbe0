#pragma once

// The job's permission mode as a small chip that opens a menu of the five modes, the current
// one checked. Picking one, the current one included, asks for it; the chip shows a mode only
// once the runner holds it.

#include "core/records/api/runnermode.h"

#include <QList>
#include <QToolButton>

class QAction;
class QActionGroup;

namespace talvo {

class ModeMenu : public QToolButton
{
    Q_OBJECT
public:
    explicit ModeMenu(QWidget *parent = nullptr);

    void update(RunnerMode current, bool busy);
    RunnerMode current() const { return m_current; }
    QList<QAction *> modeActions() const { return m_actions; }

Q_SIGNALS:
    void picked(talvo::RunnerMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    RunnerMode m_current = RunnerMode::ask;
    QActionGroup *m_group;
    QList<QAction *> m_actions;
};

} // namespace talvo
