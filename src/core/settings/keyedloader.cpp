#include "core/settings/keyedloader.h"

#include "core/feed/feedstore.h"
#include "core/feed/runnersource.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

namespace talvo {

KeyedLoader::KeyedLoader(const RunnerSource &source, const FeedStore *store, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
    if (!store)
        return;
    m_live = store->state().runner.connection.isLive();
    connect(store, &FeedStore::runnerChanged, this, [this, store] {
        const bool live = store->state().runner.connection.isLive();
        const bool cameLive = live && !std::exchange(m_live, live);
        // A runner that comes to answer may have refused what was asked of it before (a
        // token or a device it let in only since): what the page shows is asked for again.
        if (!check() && cameLive && m_shown)
            start(true);
    });
}

KeyedLoader::Tag KeyedLoader::current() const
{
    const std::optional<Runner> found = m_source.runner();
    const qint64 changes = m_source.runnerChanges();
    // A new address is always a switch: without one, a runner gone missing is the runner on
    // this computer between tokens (one refused, the next not found yet). It is still the
    // runner seen, and what it answered, a refusal too, stays on the page.
    if (!found && m_seen && m_seen->changes == changes)
        return {m_seen->base, changes, m_extra};
    return {found ? found->base.toString(QUrl::FullyEncoded) : QString(), changes, m_extra};
}

bool KeyedLoader::lands(const Ticket &ticket) const
{
    return ticket.generation == m_generation && isCurrent(ticket.tag);
}

std::optional<Runner> KeyedLoader::runnerFor(const Tag &tag) const
{
    if (!isCurrent(tag))
        return std::nullopt;
    return m_source.runner();
}

std::optional<Runner> KeyedLoader::runner() const { return m_source.runner(); }

void KeyedLoader::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (!shown) {
        ++m_generation; // what was asked for while shown no longer lands
        return;
    }
    const Tag now = current();
    if (m_seen && (m_seen->base != now.base || m_seen->changes != now.changes))
        Q_EMIT cleared();
    m_seen = now;
    start(true);
}

void KeyedLoader::setExtraKey(const QString &extra)
{
    if (m_extra == extra)
        return;
    m_extra = extra;
    check();
}

bool KeyedLoader::check()
{
    const Tag now = current();
    if (m_seen && *m_seen == now)
        return false;
    const bool otherRunner = m_seen && (m_seen->base != now.base || m_seen->changes != now.changes);
    m_seen = now;
    ++m_generation;
    // Only the runner's identity empties the page; the page's own key just reloads it.
    if (otherRunner)
        Q_EMIT cleared();
    if (m_shown)
        start(true);
    return true;
}

void KeyedLoader::reload()
{
    const Tag now = current();
    if (m_seen && !(*m_seen == now) && m_shown) {
        check(); // a keyed load of the new runner instead
        return;
    }
    check();
    start(false);
}

void KeyedLoader::start(bool keyed)
{
    ++m_generation;
    Q_EMIT load(Ticket{current(), m_generation, keyed});
}

void KeyedLoader::act(const Tag &tag, Call call, std::function<void(std::optional<QString>)> settled,
                      const QString &failurePhrase, Reload reload)
{
    const std::optional<Runner> found = runnerFor(tag);
    if (!found)
        return; // what is shown is another runner's
    runDetached(acting(this, *found, std::move(call), tag, std::move(settled), reload), Logger::runner(),
                failurePhrase);
}

QCoro::Task<> KeyedLoader::acting(QPointer<KeyedLoader> self, Runner runner, Call call, Tag tag,
                                  std::function<void(std::optional<QString>)> settled, Reload reload)
{
    std::optional<QString> problem;
    try {
        co_await call(runner);
    } catch (const std::exception &error) {
        problem = problemSentence(error);
    }
    if (!self || !self->isCurrent(tag))
        co_return;
    settled(problem);
    if (problem || reload == Reload::always)
        self->reload();
}

} // namespace talvo
