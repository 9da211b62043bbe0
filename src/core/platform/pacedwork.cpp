#include "core/platform/pacedwork.h"

#include <algorithm>

namespace talvo {

PacedWork::PacedWork(std::function<void()> work, QObject *parent)
    : QObject(parent)
    , m_work(std::move(work))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PacedWork::runNow);
}

void PacedWork::ask()
{
    if (m_timer.isActive())
        return;
    qint64 waitMs = 0;
    // A run of d leaves d / share - d of rest; a run under a millisecond leaves none.
    if (m_sinceRun.isValid() && m_lastCostNs >= 1'000'000) {
        const qint64 restNs = qint64(double(m_lastCostNs) * (1.0 / share - 1.0));
        waitMs = std::max<qint64>(0, (restNs - m_sinceRun.nsecsElapsed()) / 1'000'000);
    }
    m_timer.start(int(waitMs));
}

void PacedWork::runNow()
{
    m_timer.stop();
    QElapsedTimer cost;
    cost.start();
    m_work();
    m_lastCostNs = cost.nsecsElapsed();
    m_sinceRun.start();
}

} // namespace talvo
