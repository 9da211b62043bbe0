#include "core/app/firstlaunchmodel.h"

#include "core/composer/voice.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/shell.h"
#include "core/platform/sleep.h"
#include "core/records/api/signin.h"
#include "core/runner/runner.h"

#include <QPointer>
#include <QSet>

namespace talvo {

namespace {

FirstLaunchModel::Sleep realSleep()
{
    return [](std::chrono::milliseconds duration, CancellationToken cancel) { return sleepFor(duration, cancel); };
}

// The agents with a login of their own while the engine is live; none otherwise.
QList<QString> availableLoginAgents(const RunnerFeed &feed)
{
    QList<QString> agents;
    if (!feed.state().runner.connection.isLive())
        return agents;
    for (const RunnerStatus::AvailableLogin &login : feed.state().settings.availableLogins)
        agents.append(login.agent);
    return agents;
}

} // namespace

QList<QString> agentsToAdopt(const QList<RunnerStatus::AvailableLogin> &availableLogins,
                             const QList<AccountState> &accounts)
{
    QSet<QString> taken;
    for (const AccountState &state : accounts)
        taken.insert(state.account.agent);
    QList<QString> agents;
    for (const RunnerStatus::AvailableLogin &login : availableLogins) {
        if (taken.contains(login.agent))
            continue;
        taken.insert(login.agent);
        agents.append(login.agent);
    }
    return agents;
}

FirstLaunchModel::FirstLaunchModel(Parts parts, FirstLaunchStep step, bool adoptsLogins, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_step(step)
    , m_adoptsLogins(adoptsLogins)
    , m_tools(m_parts.refreshEnvironment ? m_parts.refreshEnvironment
                                         : Tools::RefreshEnvironment([] { return Shell::refreshSharedEnvironment(); }))
{
    if (!m_parts.sleep)
        m_parts.sleep = realSleep();
}

FirstLaunchModel::~FirstLaunchModel() { stop(); }

QCoro::Task<std::optional<FirstLaunchStep>> FirstLaunchModel::neededAtLaunch(RunnerFeed &feed,
                                                                             bool accessibilityTrusted, Sleep sleep)
{
    if (!sleep)
        sleep = realSleep();
    QPointer<RunnerFeed> alive(&feed);
    // A pass that finds the engine live does not sleep, so a live engine costs nothing.
    for (int pass = 0; pass < engineWaitSteps; ++pass) {
        if (!alive || alive->state().runner.connection.isLive())
            break;
        co_await sleep(engineWaitStep, {});
    }
    if (!alive)
        co_return std::nullopt;

    bool gitHubSignedIn = false;
    if (feed.state().runner.connection.isLive()) {
        if (const std::optional<Runner> runner = feed.followed().runner()) {
            // A failed or empty answer counts as not signed in.
            try {
                const std::optional<GitHubLogin> login = co_await runner->gitHubLogin();
                gitHubSignedIn = login && login->signedIn;
            } catch (const std::exception &) {
            }
        }
    }
    if (!alive)
        co_return std::nullopt;
    co_return firstNeededStep(accessibilityTrusted, feed.state().settings.accounts, gitHubSignedIn);
}

void FirstLaunchModel::start()
{
    if (m_running)
        return;
    m_running = true;
    // Trust needs no grant on this desktop, so one read stands for the refresh.
    m_permissions.refresh();
    connect(&m_parts.voice, &Voice::wordsChanged, this, &FirstLaunchModel::wordsChanged);
    connect(&m_parts.feed.store(), &FeedStore::settingsChanged, this, &FirstLaunchModel::followAvailableLogins);
    connect(&m_parts.feed.store(), &FeedStore::runnerChanged, this, &FirstLaunchModel::followAvailableLogins);
    restartStepTask();
    followAvailableLogins();
}

void FirstLaunchModel::stop()
{
    if (!m_running)
        return;
    m_running = false;
    disconnect(&m_parts.voice, nullptr, this, nullptr);
    disconnect(&m_parts.feed.store(), nullptr, this, nullptr);
    if (m_stepTask)
        m_stepTask->cancel();
    if (m_adoption)
        m_adoption->cancel();
    m_stepTask.reset();
    m_adoption.reset();
    m_adoptionKey.reset();
}

void FirstLaunchModel::move(int by)
{
    setProblem(std::nullopt);
    const std::optional<FirstLaunchStep> target = firstLaunchStep(static_cast<int>(m_step) + by);
    if (!target || *target == m_step)
        return;
    m_step = *target;
    if (m_running)
        restartStepTask();
    Q_EMIT stepChanged();
}

void FirstLaunchModel::advance()
{
    if (m_step == FirstLaunchStep::github) {
        if (m_parts.onDone)
            m_parts.onDone();
        return;
    }
    move(+1);
}

void FirstLaunchModel::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void FirstLaunchModel::setSigningIn(std::optional<Account> account)
{
    if (m_signingIn == account)
        return;
    m_signingIn = std::move(account);
    Q_EMIT signingInChanged();
}

void FirstLaunchModel::wordsChanged()
{
    // Empty words (a new talk starting) keep what was heard last.
    const QString &words = m_parts.voice.words();
    if (words.isEmpty() || words == m_heard)
        return;
    m_heard = words;
    Q_EMIT heardChanged();
}

void FirstLaunchModel::restartStepTask()
{
    if (m_stepTask)
        m_stepTask->cancel();
    CancellationToken cancel;
    m_stepTask = cancel;
    runDetached(runStep(m_step, cancel), Logger::runner(), QStringLiteral("a first-launch step's task failed: "));
}

QCoro::Task<> FirstLaunchModel::runStep(FirstLaunchStep step, CancellationToken cancel)
{
    if (step != FirstLaunchStep::agents)
        co_return;
    QPointer<FirstLaunchModel> self(this);
    co_await m_tools.look();
    if (!self || cancel.isCancelled())
        co_return;
    co_await pollAccounts(cancel);
}

QCoro::Task<> FirstLaunchModel::pollAccounts(CancellationToken cancel)
{
    QPointer<FirstLaunchModel> self(this);
    while (self && !cancel.isCancelled()) {
        co_await m_parts.sleep(accountsPollPeriod, cancel);
        if (!self || cancel.isCancelled())
            co_return;
        co_await m_parts.feed.following().refreshAccounts();
    }
}

void FirstLaunchModel::followAvailableLogins()
{
    // Keyed by the list: the same agents again leave the running adoption alone.
    const QList<QString> agents = availableLoginAgents(m_parts.feed);
    if (m_adoptionKey == agents)
        return;
    m_adoptionKey = agents;
    if (m_adoption)
        m_adoption->cancel();
    CancellationToken cancel;
    m_adoption = cancel;
    if (!m_adoptsLogins)
        return;
    runDetached(adoptLogins(agentsToAdopt(m_parts.feed.state().settings.availableLogins,
                                          m_parts.feed.state().settings.accounts),
                            cancel),
                Logger::runner(), QStringLiteral("adopting the agents' logins failed: "));
}

QCoro::Task<> FirstLaunchModel::adoptLogins(QList<QString> agents, CancellationToken cancel)
{
    if (!m_parts.feed.state().runner.connection.isLive())
        co_return;
    const std::optional<Runner> runner = m_parts.feed.followed().runner();
    if (!runner)
        co_return;
    QPointer<FirstLaunchModel> self(this);
    for (const QString &agent : agents) {
        if (!self || cancel.isCancelled())
            co_return;
        // The feed learns of the new account from the engine's events; a failure moves on.
        try {
            co_await runner->useOwnLogin(agent);
        } catch (const std::exception &) {
        }
    }
}

} // namespace talvo
