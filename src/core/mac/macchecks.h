#pragma once

#include "core/runner/runner.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace talvo {

class Settings;

// This computer's runner of build checks: the feed asks it, after each connect, on a
// queued check and every ten minutes, to take the runner's next check. It runs one check
// at a time, and only while the user has turned checks on.
class MacChecks : public QObject
{
    Q_OBJECT
public:
    // Takes and runs the runner's next check for this computer.
    using CheckRun = std::function<QCoro::Task<>(Runner runner)>;

    explicit MacChecks(Settings &settings, QObject *parent = nullptr);

    void setRun(CheckRun run);

    bool busy() const { return m_busy; }

    // Starts the next check when checks are on and none is running; returns at once.
    void runNext(const Runner &runner);

Q_SIGNALS:
    void busyChanged();

private:
    QCoro::Task<> runOne(Runner runner);
    void setBusy(bool busy);

    Settings &m_settings;
    CheckRun m_run;
    bool m_busy = false;
};

} // namespace talvo
