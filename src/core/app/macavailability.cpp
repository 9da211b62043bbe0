/*
 * Holds an idle inhibitor while jobs run, or while the user's switch, the enabled runner and mains
 * power together call for it. Changes to these facts lead to apply(), which compares what wants()
 * says with what is held and then takes or releases. Taking waits for an answer, so m_taking
 * allows one request at a time and take() applies again once it is granted. Power changes are
 * followed only after start().
 */
#include "core/app/macavailability.h"

#include "core/platform/detachedtask.h"
#include "core/platform/idleinhibitor.h"
#include "core/platform/logger.h"
#include "core/platform/powersource.h"
#include "core/platform/settings.h"

#include <QPointer>

#include <memory>

namespace talvo {

namespace {
const QString keepAvailableKey = QStringLiteral("runner.keepAvailable");
const QString runnerOnThisMacKey = QStringLiteral("runnerOnThisMac");
} // namespace

const QString MacAvailability::reason = QStringLiteral("Talvo keeps this computer available for its runner");

MacAvailability::Functions MacAvailability::systemFunctions(std::function<QDBusConnection()> bus)
{
    // The functions share this one object, which lives as long as a copy of them does.
    auto power = std::make_shared<PowerSource>(bus);
    Functions functions;
    functions.take = [bus] { return takeIdleInhibitor(bus(), reason); };
    functions.release = releaseIdleInhibitor;
    functions.onMains = [power] { return power->onMains(); };
    functions.watch = [power](MacAvailability *availability) {
        // Connected before the source starts, so that no change is missed. The connection ends
        // with the availability object.
        QObject::connect(power.get(), &PowerSource::changed, availability, &MacAvailability::powerSourceChanged);
        power->start();
    };
    return functions;
}

MacAvailability::MacAvailability(Functions functions, Settings &settings, QObject *parent)
    : QObject(parent)
    , m_functions(std::move(functions))
    , m_settings(settings)
{
    m_runnerEnabled = m_settings.value(runnerOnThisMacKey).toBool();
    // A stored choice wins, even a stored false; without one the switch starts out equal to
    // m_runnerEnabled.
    m_keepAvailable = m_settings.contains(keepAvailableKey) ? m_settings.value(keepAvailableKey).toBool()
                                                            : m_runnerEnabled;
    m_powerConnected = m_functions.onMains();
}

MacAvailability::~MacAvailability()
{
    // A request still unanswered is not covered here; take() finds the object gone and releases
    // what it was given.
    if (m_inhibitor)
        m_functions.release(*m_inhibitor);
}

bool MacAvailability::wants() const
{
    // Running jobs are enough by themselves, even on battery. Without them all three other facts
    // must hold.
    return m_runningJobs || (m_keepAvailable && m_runnerEnabled && m_powerConnected);
}

void MacAvailability::start()
{
    if (std::exchange(m_started, true))
        return;
    m_functions.watch(this);
    // Read again, since the supply may have changed between construction and the start of the
    // watch.
    setPowerConnected(m_functions.onMains());
    apply();
}

void MacAvailability::setKeepAvailable(bool on)
{
    setKeepAvailableValue(on);
    // Stored even when the value is unchanged: the key's presence is what stops setRunnerEnabled
    // from moving the switch.
    m_settings.setValue(keepAvailableKey, on);
    apply();
}

void MacAvailability::setRunnerEnabled(bool on)
{
    if (m_runnerEnabled != on) {
        m_runnerEnabled = on;
        Q_EMIT runnerEnabledChanged();
    }
    // Until the user uses the switch, it follows the runner's place.
    if (!m_settings.contains(keepAvailableKey))
        setKeepAvailableValue(on);
    apply();
}

void MacAvailability::setRunningJobs(bool on)
{
    if (m_runningJobs != on) {
        m_runningJobs = on;
        Q_EMIT runningJobsChanged();
    }
    setPowerConnected(m_functions.onMains());
    apply();
}

void MacAvailability::powerSourceChanged()
{
    setPowerConnected(m_functions.onMains());
    apply();
}

void MacAvailability::apply()
{
    const bool wanted = wants();
    if (wanted == m_preventingSleep) {
        if (!wanted)
            setState(State::sleepingSoon);
        return;
    }
    if (wanted) {
        // One request at a time: its answer applies again, so nothing is held twice.
        if (!std::exchange(m_taking, true))
            runDetached(take(), Logger::runner(), QStringLiteral("keeping this computer available failed: "));
        return;
    }
    // take() sets m_inhibitor before m_preventingSleep, so there is a value to release here.
    // Emptying it in the same step keeps the destructor from releasing it twice.
    m_functions.release(*std::exchange(m_inhibitor, std::nullopt));
    setPreventingSleep(false);
    setState(State::sleepingSoon);
}

QCoro::Task<> MacAvailability::take()
{
    QPointer<MacAvailability> self(this);
    // Copied before the wait because m_functions goes with the object, while an inhibitor granted
    // too late must still be released.
    const auto release = m_functions.release;
    const std::optional<int> inhibitor = co_await m_functions.take();
    if (!self) {
        if (inhibitor)
            release(*inhibitor);
        co_return;
    }
    m_taking = false;
    // apply() is not called on this path, as it would ask again at once and could go round for as
    // long as the request is refused.
    if (!inhibitor) {
        // Tried again at the next change.
        setState(State::sleepingSoon);
        co_return;
    }
    // If wants() turned false during the wait, the apply() below gives this straight back.
    m_inhibitor = inhibitor;
    setPreventingSleep(true);
    setState(State::available);
    // The facts may have changed while logind answered.
    apply();
}

void MacAvailability::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void MacAvailability::setPreventingSleep(bool preventing)
{
    if (m_preventingSleep == preventing)
        return;
    m_preventingSleep = preventing;
    Q_EMIT preventingSleepChanged();
}

void MacAvailability::setKeepAvailableValue(bool on)
{
    if (m_keepAvailable == on)
        return;
    m_keepAvailable = on;
    Q_EMIT keepAvailableChanged();
}

void MacAvailability::setPowerConnected(bool connected)
{
    if (m_powerConnected == connected)
        return;
    m_powerConnected = connected;
    Q_EMIT powerConnectedChanged();
}

} // namespace talvo
