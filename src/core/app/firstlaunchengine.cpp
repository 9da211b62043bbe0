/*
 * Watches the runner's connection and the login item and publishes whether the engine is live, a
 * sentence for while it is not, and whether a retry is under way. The signals of both lead to
 * `recompute`, which announces a value only when it has changed. `tryAgain` and `activated` start
 * coroutines that may outlive this object, so these check a guarded pointer after waiting.
 */
#include "core/app/firstlaunchengine.h"

#include "core/app/enginedownline.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/runnerfiles.h"

#include <QCoreApplication>
#include <QPointer>

namespace talvo {

FirstLaunchEngine::Setup FirstLaunchEngine::standardSetup()
{
    // The folder is looked up and the file read on each call, not once here, so an error from a
    // later start is seen.
    return {RunnerLoginItem::isInstalled(QCoreApplication::applicationFilePath()),
            [] { return readLastStartError(runnerFolder()); }};
}

FirstLaunchEngine::FirstLaunchEngine(RunnerFeed &feed, RunnerLoginItem &loginItem, Setup setup, QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_loginItem(loginItem)
    , m_setup(std::move(setup))
{
    connect(&m_feed.store(), &FeedStore::runnerChanged, this, &FirstLaunchEngine::recompute);
    connect(&m_loginItem, &RunnerLoginItem::statusChanged, this, &FirstLaunchEngine::recompute);
    connect(&m_loginItem, &RunnerLoginItem::problemChanged, this, &FirstLaunchEngine::recompute);
    recompute();
}

FirstLaunchEngine::~FirstLaunchEngine() = default;

QString FirstLaunchEngine::messageFor(bool installed, RunnerLoginItem::Status status,
                                      const std::optional<QString> &problem,
                                      const std::optional<QString> &lastStartError, const RunnerConnection &connection)
{
    // The same test as the private `EngineDownLine::isOffline`; if the two drift apart, an outage
    // with a reason could get the waiting sentence here.
    const bool offlineWithReason = connection.isOffline() && !connection.problem.isEmpty();
    if (installed && status != RunnerLoginItem::Status::requiresApproval && !problem && !lastStartError
        && !offlineWithReason)
        return QCoreApplication::translate("FirstLaunch", "Waiting for Talvo\u2019s engine on this computer\u2026");
    // The home page's line says the same for every other cause.
    return EngineDownLine::messageFor(installed, status, problem, lastStartError, connection);
}

void FirstLaunchEngine::recompute()
{
    const RunnerConnection &connection = m_feed.state().runner.connection;
    const bool live = connection.isLive();
    // A live engine shows no notice, so nothing is read for one.
    if (!live) {
        const std::optional<QString> lastStartError = m_setup.readLastStartError ? m_setup.readLastStartError()
                                                                                 : std::nullopt;
        QString message =
            messageFor(m_setup.installed, m_loginItem.status(), m_loginItem.problem(), lastStartError, connection);
        // Announced before `liveChanged`, so when a live engine goes down, listeners to that
        // signal find the new sentence already in place. While live, the last sentence is kept.
        if (message != m_message) {
            m_message = std::move(message);
            Q_EMIT messageChanged();
        }
    }
    if (live != m_live) {
        m_live = live;
        Q_EMIT liveChanged();
    }
}

void FirstLaunchEngine::tryAgain()
{
    if (m_retrying)
        return;
    // Set before `retry` starts: if that finished without suspending, setting it afterwards would
    // leave it true and block later tries.
    setRetrying(true);
    runDetached(retry(), Logger::runner(), QStringLiteral("trying the runner again failed: "));
}

QCoro::Task<> FirstLaunchEngine::retry()
{
    QPointer<FirstLaunchEngine> self(this);
    // A failed registration shows as the login item's problem; the follow goes ahead anyway.
    try {
        co_await m_loginItem.registerRunner();
    } catch (const std::exception &error) {
        Logger::runner().log(QStringLiteral("error"),
                             QStringLiteral("registering the runner failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    m_feed.follow(true);
    // Reached after a failed registration too, so the user can try again then.
    setRetrying(false);
}

void FirstLaunchEngine::activated()
{
    // While live, `recompute` leaves the sentence as it is, so a refresh would bring no new text.
    if (m_live)
        return;
    runDetached(refreshItem(), Logger::runner(), QStringLiteral("refreshing the runner's service failed: "));
}

QCoro::Task<> FirstLaunchEngine::refreshItem()
{
    QPointer<FirstLaunchEngine> self(this);
    co_await m_loginItem.refresh();
    // The last start error may have come or gone meanwhile.
    if (self)
        self->recompute();
}

void FirstLaunchEngine::setRetrying(bool retrying)
{
    if (retrying == m_retrying)
        return;
    m_retrying = retrying;
    Q_EMIT retryingChanged();
}

} // namespace talvo
