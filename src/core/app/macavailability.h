#pragma once

#include <QDBusConnection>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace talvo {

class Settings;

// Keeps this computer from idling into sleep while the runner needs it: while work that
// needs it runs, or while the user wants it available for the runner on this computer and
// it is on mains power. Holds at most one idle inhibitor. Main thread.
class MacAvailability : public QObject
{
    Q_OBJECT
public:
    enum class State { available, sleepingSoon };

    // How the inhibitor is taken and released and how power is read; tests install fakes.
    struct Functions
    {
        // Takes an inhibitor; nothing when it was refused.
        std::function<QCoro::Task<std::optional<int>>()> take;
        std::function<void(int inhibitor)> release;
        std::function<bool()> onMains;
        // Starts telling `availability` of power changes through powerSourceChanged().
        std::function<void(MacAvailability *availability)> watch;
    };

    // logind's idle inhibitor and UPower (else the kernel's supplies) on the bus `bus` gives,
    // which is asked for once the availability starts or takes an inhibitor.
    static Functions systemFunctions(std::function<QDBusConnection()> bus = &QDBusConnection::systemBus);
    static const QString reason;

    // Reads the stored choices and the power source; takes nothing before start().
    MacAvailability(Functions functions, Settings &settings, QObject *parent = nullptr);
    ~MacAvailability() override;

    State state() const { return m_state; }
    bool preventingSleep() const { return m_preventingSleep; }
    bool keepAvailable() const { return m_keepAvailable; }
    bool powerConnected() const { return m_powerConnected; }
    bool runningJobs() const { return m_runningJobs; }
    bool runnerEnabled() const { return m_runnerEnabled; }
    bool wants() const;

    // Starts the power watch and takes the inhibitor when wanted; a second call does nothing.
    void start();
    // The user's switch: stored even when unchanged, which ends following runnerEnabled.
    void setKeepAvailable(bool on);
    void setRunnerEnabled(bool on);
    void setRunningJobs(bool on);
    // Takes or releases the inhibitor so that it is held exactly while wanted.
    void apply();

public Q_SLOTS:
    void powerSourceChanged();

Q_SIGNALS:
    void stateChanged();
    void preventingSleepChanged();
    void keepAvailableChanged();
    void powerConnectedChanged();
    void runningJobsChanged();
    void runnerEnabledChanged();

private:
    QCoro::Task<> take();
    void setState(State state);
    void setPreventingSleep(bool preventing);
    void setKeepAvailableValue(bool on);
    void setPowerConnected(bool connected);

    Functions m_functions;
    Settings &m_settings;
    State m_state = State::sleepingSoon;
    bool m_preventingSleep = false;
    bool m_keepAvailable = false;
    bool m_powerConnected = true;
    bool m_runningJobs = false;
    bool m_runnerEnabled = false;
    std::optional<int> m_inhibitor;
    bool m_taking = false;
    bool m_started = false;
};

} // namespace talvo
