#include "core/app/windowupkeep.h"

#include "core/app/chatstate.h"
#include "core/app/windowlayout.h"
#include "core/feed/feedstore.h"

namespace talvo {

WindowUpkeep::WindowUpkeep(ChatState &state, const FeedStore &store, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_store(store)
{
    // A reset while live may be another runner's empty start: only coming live, after the
    // listing is in, and a job taken out while live say that a job left.
    connect(&store, &FeedStore::jobRemoved, this, [this] { m_someLeft = true; });
    connect(&store, &FeedStore::jobsChanged, this, &WindowUpkeep::jobsChanged);
    connect(&store, &FeedStore::runnerChanged, this, [this] {
        const bool live = isLive();
        if (live && !m_wasLive)
            keepSeen();
        m_wasLive = live;
    });
    // The jobs of a new trail that are listed count as listed.
    const auto noteListed = [this] {
        for (const WindowStep &step : m_state.trail().steps) {
            if (step.isJobOrSession() && isListed(step.id))
                m_listed.insert(step.id);
        }
    };
    connect(&state, &ChatState::trailChanged, this, noteListed);
    noteListed();
    m_wasLive = isLive();
    if (m_wasLive)
        keepSeen();
}

bool WindowUpkeep::isListed(const QString &id) const { return m_store.rowOf(id).has_value(); }

bool WindowUpkeep::isLive() const
{
    const auto &runner = m_store.state().runner;
    return runner.connection.state == RunnerConnection::State::live && !runner.showingKept;
}

void WindowUpkeep::jobsChanged()
{
    PrunedTrail pruned = pruneTrail(m_state.trail(), m_listed, [this](const QString &id) { return isListed(id); });
    m_listed = std::move(pruned.listed);
    if (pruned.cut)
        m_state.setTrail(std::move(pruned.trail));
    if (m_someLeft && isLive())
        keepSeen();
}

void WindowUpkeep::keepSeen()
{
    m_someLeft = false;
    QSet<QString> kept = keepListedSeen(m_state.seen(), [this](const QString &id) { return isListed(id); });
    if (kept.size() != m_state.seen().size())
        m_state.setSeen(std::move(kept));
}

} // namespace talvo
