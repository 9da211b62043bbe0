/*
 * Works out one sentence about why the runner can't be reached, and whether to show it. A change
 * of the connection goes through `connectionChanged`, which decides on showing; a change of the
 * login item only reaches `recompute`, which renews the sentence. During the grace a detached
 * coroutine waits with a copy of the token in `m_wait`, and the next change between offline and
 * not offline cancels it.
 */
#include "core/app/enginedownline.h"

#include "core/feed/runnerfeed.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/runnerfiles.h"
#include "core/platform/sleep.h"

#include <QCoreApplication>
#include <QPointer>

namespace talvo {

EngineDownLine::Setup EngineDownLine::standardSetup()
{
    return {RunnerLoginItem::isInstalled(QCoreApplication::applicationFilePath()), runnerFolder(),
            [](std::chrono::milliseconds duration, CancellationToken cancel) { return sleepFor(duration, cancel); }};
}

EngineDownLine::EngineDownLine(RunnerFeed &feed, RunnerLoginItem &loginItem, Setup setup, QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_loginItem(loginItem)
    , m_setup(std::move(setup))
{
    connect(&m_feed.store(), &FeedStore::runnerChanged, this, &EngineDownLine::connectionChanged);
    connect(&m_loginItem, &RunnerLoginItem::statusChanged, this, &EngineDownLine::recompute);
    connect(&m_loginItem, &RunnerLoginItem::problemChanged, this, &EngineDownLine::recompute);
    recompute();
    m_offline = !isOffline(m_feed.state().runner.connection); // so that the first look starts the wait
    // A runner already offline here has not been live yet, so the line shows at once, without the
    // grace.
    connectionChanged();
}

EngineDownLine::~EngineDownLine()
{
    if (m_wait)
        m_wait->cancel();
}

QString EngineDownLine::messageFor(bool installed, RunnerLoginItem::Status status,
                                   const std::optional<QString> &problem, const std::optional<QString> &lastStartError,
                                   const RunnerConnection &connection)
{
    if (!installed)
        return RunnerLoginItem::notInstalledSentence;
    if (status == RunnerLoginItem::Status::requiresApproval)
        return QStringLiteral("Talvo\u2019s engine is blocked: its user service is masked (systemctl --user unmask "
                              "com.brindle.talvo.talvid.service).");
    if (problem)
        return QStringLiteral("Talvo\u2019s engine couldn\u2019t start: ") + *problem;
    if (lastStartError)
        return QStringLiteral("Talvo\u2019s engine couldn\u2019t start: ") + *lastStartError;
    if (isOffline(connection))
        return QStringLiteral("Talvo\u2019s engine isn\u2019t answering: ") + connection.problem;
    // Also the text when no cause above holds: while the connection is up and the line is hidden,
    // or when an offline connection gives no reason.
    return QStringLiteral("Talvo\u2019s engine on this computer isn\u2019t answering, so nothing runs.");
}

bool EngineDownLine::isOffline(const RunnerConnection &connection)
{
    return connection.isOffline() && !connection.problem.isEmpty();
}

void EngineDownLine::recompute()
{
    // The file is read only here, on a change, and only while the line may be seen.
    const std::optional<QString> lastStartError = m_offline ? readLastStartError(m_setup.runnerFolder)
                                                            : std::optional<QString>();
    QString message = messageFor(m_setup.installed, m_loginItem.status(), m_loginItem.problem(), lastStartError,
                                 m_feed.state().runner.connection);
    if (message == m_message)
        return;
    m_message = std::move(message);
    Q_EMIT messageChanged();
}

void EngineDownLine::connectionChanged()
{
    m_answered = m_answered || m_feed.state().runner.connection.isLive();
    const bool offline = isOffline(m_feed.state().runner.connection);
    // A new text during an outage leaves the wait alone: offline at 0 s and a new reason at 3 s
    // still shows the line at 5 s.
    if (offline == m_offline) {
        recompute(); // a new offline text changes only the sentence
        return;
    }
    // Set before `recompute`, which reads the last start error only while this is true.
    m_offline = offline;
    recompute();
    if (m_wait)
        m_wait->cancel();
    m_wait.reset();
    setShown(false);
    if (!offline)
        return;
    if (!m_answered) {
        setShown(true);
        return;
    }
    CancellationToken cancel;
    m_wait = cancel;
    runDetached(showAfterGrace(cancel), Logger::runner(), QStringLiteral("the offline line's wait failed: "));
}

QCoro::Task<> EngineDownLine::showAfterGrace(CancellationToken cancel)
{
    QPointer<EngineDownLine> self(this);
    co_await m_setup.sleep(grace, cancel);
    // A cancelled wait must not act on a later outage: down at 0 s, back at 2 s and down again at
    // 4 s would otherwise show the line at 5 s, one second into the new outage.
    if (!self || cancel.isCancelled())
        co_return;
    setShown(m_offline);
}

void EngineDownLine::tryAgain()
{
    runDetached(registerAndFollow(), Logger::runner(), QStringLiteral("trying the runner again failed: "));
}

QCoro::Task<> EngineDownLine::registerAndFollow()
{
    QPointer<EngineDownLine> self(this);
    co_await m_loginItem.registerRunner();
    if (!self)
        co_return;
    m_feed.follow(true);
}

void EngineDownLine::activated()
{
    // `self` is a parameter because parameters live in the coroutine's frame; a capture would be
    // gone with the temporary lambda after the first suspension. The explicit `recompute` picks up
    // a last start error that changed without a signal.
    runDetached(
        [](QPointer<EngineDownLine> self) -> QCoro::Task<> {
            co_await self->m_loginItem.refresh();
            if (self)
                self->recompute();
        }(this),
        Logger::runner(), QStringLiteral("refreshing the runner's service failed: "));
}

void EngineDownLine::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

} // namespace talvo
