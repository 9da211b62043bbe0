#pragma once

#include "core/records/maccheck.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace talvo {

class Settings;

// This computer's runner of build checks: the feed asks it, after each connect, on a
// queued check and every ten minutes, to take the runner's next check. It runs one check
// at a time, and only while the user has turned checks on and this computer can run them.
class MacChecks : public QObject
{
    Q_OBJECT
public:
    // Takes and runs the runner's next checks for this computer, in place of the own loop.
    using CheckRun = std::function<QCoro::Task<>(Runner runner)>;
    // Runs one check with the commits the runner sent for it, if any.
    using RunCheck = std::function<QCoro::Task<MacCheck::Report>(MacCheck check, std::optional<QByteArray> bundle)>;

    explicit MacChecks(Settings &settings, QObject *parent = nullptr);

    // Whether this computer has the build tools checks run. Off until switched on: a
    // runner must never hand this computer checks it cannot build.
    void setCapable(bool capable) { m_capable = capable; }
    bool isCapable() const { return m_capable; }

    // Replaces the whole loop; it then runs whether or not the computer is capable.
    void setRun(CheckRun run);
    // Replaces how the own loop runs one check.
    void setRunCheck(RunCheck run);
    // Replaces the host name the computer's name is taken from (none: the system's).
    void setHostName(std::optional<QString> hostName) { m_hostName = std::move(hostName); }

    bool busy() const { return m_busy; }
    // The check being run right now.
    const std::optional<MacCheck> &current() const { return m_current; }

    // Starts taking checks when they are on and none is running; returns at once.
    void runNext(const Runner &runner);

    // The name the runner knows this computer by: the host name less one ".local".
    static QString macName(const QString &hostName);

Q_SIGNALS:
    void busyChanged();
    void currentChanged();

private:
    QCoro::Task<> runChecks(Runner runner);
    // Runs one check and sends its report; whether to ask for the next one.
    QCoro::Task<bool> runOne(Runner runner, MacCheck check, std::optional<QString> &refused);
    bool takesMerge() const;
    bool takesApple() const;
    void setBusy(bool busy);
    void setCurrent(std::optional<MacCheck> check);

    Settings &m_settings;
    CheckRun m_loop;
    RunCheck m_run;
    std::optional<QString> m_hostName;
    std::optional<MacCheck> m_current;
    bool m_capable = false;
    bool m_busy = false;
};

} // namespace talvo
