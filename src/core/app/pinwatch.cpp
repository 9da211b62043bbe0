/*
 * Polls the runner's pinned keys and publishes the changed ones. While running, the timer,
 * reload() and a runner coming or going lead to load(), which empties the list without a runner
 * and otherwise starts fetch() detached. A generation number shared by load(), stop() and fetch()
 * lets just the newest ask write the list through setPins().
 */
#include "core/app/pinwatch.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/sphere/changedpins.h"

#include <QPointer>

#include <algorithm>

namespace talvo {

PinWatch::Source PinWatch::Source::over(const RunnerSource &runner)
{
    // The lambdas hold the runner by reference, so it must outlive the source and a watch built on
    // it.
    Source source;
    source.hasRunner = [&runner] { return runner.runner().has_value(); };
    source.pins = [&runner] { return changedPins(runner.runner()); };
    return source;
}

PinWatch::PinWatch(Source source, const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &PinWatch::load);
    connect(&store, &FeedStore::runnerChanged, this, &PinWatch::runnerChanged);
}

PinWatch::~PinWatch() = default;

void PinWatch::start()
{
    if (m_running)
        return;
    m_running = true;
    m_timer.start();
    load();
}

void PinWatch::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    // An answer still on its way now carries an older number, so fetch() drops it; the pins
    // already shown stay.
    ++m_generation;
}

void PinWatch::drop(const QString &owner)
{
    QList<SpherePin> kept = m_pins;
    kept.removeIf([&](const SpherePin &pin) { return pin.owner == owner; });
    setPins(std::move(kept));
}

void PinWatch::load()
{
    // Raised before the runner is looked for, so a slow answer from before it went away can't
    // refill the emptied list.
    const qint64 generation = ++m_generation;
    m_hadRunner = m_source.hasRunner && m_source.hasRunner();
    if (!m_hadRunner) {
        setPins({});
        return;
    }
    runDetached(fetch(generation), Logger::runner(), QStringLiteral("reading the pinned keys failed: "));
}

void PinWatch::reload()
{
    if (m_running)
        load();
}

QCoro::Task<> PinWatch::fetch(qint64 generation)
{
    QPointer<PinWatch> self(this);
    ++m_loads;
    QList<SpherePin> pins;
    try {
        pins = co_await m_source.pins();
    } catch (const std::exception &) {
        // Key cards go until a later load succeeds.
    }
    if (!self || generation != m_generation)
        co_return;
    pins.removeIf([](const SpherePin &pin) { return !pin.changedTo.has_value(); });
    setPins(std::move(pins));
}

void PinWatch::runnerChanged()
{
    if (!m_running)
        return;
    const bool hasRunner = m_source.hasRunner && m_source.hasRunner();
    // Other changes of the runner lead here too; without this check each would ask again and
    // restart the rhythm.
    if (hasRunner == m_hadRunner)
        return;
    // Keyed on whether there is a runner: a new rhythm begins now.
    m_timer.start();
    load();
}

void PinWatch::setPins(QList<SpherePin> pins)
{
    if (pins == m_pins)
        return;
    m_pins = std::move(pins);
    Q_EMIT pinsChanged();
}

} // namespace talvo
