/*
 * Works out the runner anew on each call from the address, the token and the store's state, so a
 * change to any of them counts from the next call.
 */
#include "core/feed/followedrunner.h"

#include "core/feed/feedstore.h"
#include "core/platform/sleep.h"
#include "core/records/characters.h"
#include "core/runner/runnererror.h"

namespace talvo {

FollowedRunner::FollowedRunner(const FeedStore &store)
    : m_store(store)
    , m_sleep(sleepFor)
    , m_time([] { return QDateTime::currentDateTimeUtc(); })
{
}

std::optional<Runner> FollowedRunner::runner() const
{
    const bool local = m_store.state().runner.local;
    if (local && !m_token)
        return std::nullopt;
    const QUrl base(trimSpacesAndTabs(m_url.value_or(QString())), QUrl::StrictMode);
    // An address without a scheme fails here too: "localhost:8080" parses as scheme "localhost"
    // with no host.
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    Runner runner;
    runner.base = base;
    if (local)
        runner.token = m_token;
    return runner;
}

Runner FollowedRunner::requireRunner(const QString &missing) const
{
    std::optional<Runner> found = runner();
    if (!found)
        throw RunnerError(missing);
    // Only this method refuses while kept answers are showing; runner() still returns the address
    // then.
    if (m_store.state().runner.showingKept)
        throw RunnerError(QStringLiteral("Still reconnecting to the runner: try again in a moment."));
    return *found;
}

} // namespace talvo
