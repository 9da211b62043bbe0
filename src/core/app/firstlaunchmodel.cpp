/*
 * Drives the first-launch window: the current step, that step's background polling, and the
 * requests behind its buttons. start() connects the outside signals and launches the step's task
 * and the adoption of existing logins; move() replaces the step's task, and stop() cancels what
 * start() began. Requests go to the runner the feed currently follows, and the answers land in
 * members through setters that signal only on a real change. Since the model can vanish or be
 * stopped while a coroutine waits, each one checks a QPointer, a cancellation token or both after
 * waiting, before it touches members again.
 */
#include "core/app/firstlaunchmodel.h"
#include "core/platform/plaincopy.h"

#include "core/composer/voice.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/plaincopy.h"
#include "core/platform/settings.h"
#include "core/platform/shell.h"
#include "core/platform/sleep.h"
#include "core/records/api/signin.h"
#include "core/runner/runner.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

namespace talvo {

namespace {

FirstLaunchModel::Sleep realSleep()
{
    // The lambda is no coroutine itself: it hands back the task of sleepFor(), so nothing in the
    // waiting code depends on the lambda staying alive.
    return [](std::chrono::milliseconds duration, CancellationToken cancel) { return sleepFor(duration, cancel); };
}

// The agents with a login of their own while the engine is live; none otherwise.
QList<QString> availableLoginAgents(const RunnerFeed &feed)
{
    QList<QString> agents;
    // While the connection is down the list is empty whatever the settings still hold.
    // followAvailableLogins() therefore sees a lost connection as a changed key and cancels the
    // adoption.
    if (!feed.state().runner.connection.isLive())
        return agents;
    for (const RunnerStatus::AvailableLogin &login : feed.state().settings.availableLogins)
        agents.append(login.agent);
    return agents;
}

} // namespace

// One set filters both the agents that have an account and the ones already picked. With logins
// claude, codex, codex and one claude account, claude is skipped, the first codex is added to the
// set and the result, and the second codex is skipped, leaving just codex. An account counts here
// even if it is signed out.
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

// The initializers read m_parts, not the parameter, which has been moved from by then. This relies
// on m_parts being declared before m_tools and m_engine in the class, because members are built in
// declaration order.
FirstLaunchModel::FirstLaunchModel(Parts parts, FirstLaunchStep step, bool adoptsLogins, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_step(step)
    , m_adoptsLogins(adoptsLogins)
    , m_tools(m_parts.refreshEnvironment ? m_parts.refreshEnvironment
                                         : Tools::RefreshEnvironment([] { return Shell::refreshSharedEnvironment(); }))
    , m_engine(m_parts.feed, m_parts.loginItem, m_parts.engine ? *m_parts.engine : FirstLaunchEngine::standardSetup())
{
    // Missing parts are filled in here, so the rest of the class can call sleep and now without
    // testing them. openPage, onDone and settings stay optional and are tested where they are
    // used.
    if (!m_parts.sleep)
        m_parts.sleep = realSleep();
    if (!m_parts.now)
        m_parts.now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    // The agent rows follow the tools, the connection and the accounts.
    connect(&m_tools, &Tools::changed, this, &FirstLaunchModel::setupChanged);
    // These connections last as long as the model. stop() leaves them in place, since it
    // disconnects its own slots by name.
    connect(&m_parts.feed.store(), &FeedStore::runnerChanged, this, &FirstLaunchModel::setupChanged);
    connect(&m_parts.feed.store(), &FeedStore::settingsChanged, this, &FirstLaunchModel::setupChanged);
}

FirstLaunchModel::~FirstLaunchModel() { stop(); }

// Waits at most 20 passes of 250 ms, five seconds in all, then decides with whatever is known. The
// feed is held through a QPointer because it may be destroyed during a wait; in that case the
// answer is no step at all. If the engine never came up, GitHub counts as not signed in.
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
    // Asked again after the loop, because the engine may have come up during the last sleep, which
    // no further pass looks at.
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
    // The accounts are read only now, after the waits, so those that arrived with the connection
    // are counted.
    co_return firstNeededStep(accessibilityTrusted, feed.state().settings.accounts, gitHubSignedIn);
}

void FirstLaunchModel::start()
{
    if (m_running)
        return;
    m_running = true;
    // A fresh token for each run: the one stop() cancelled stays cancelled, and requests begun in
    // an earlier run hold copies of it, so their late answers are still dropped after a restart.
    m_lifetime = CancellationToken();
    // Trust needs no grant on this desktop, so one read stands for the refresh.
    m_permissions.refresh();
    connect(&m_parts.voice, &Voice::wordsChanged, this, &FirstLaunchModel::wordsChanged);
    connect(&m_parts.feed.store(), &FeedStore::settingsChanged, this, &FirstLaunchModel::followAvailableLogins);
    connect(&m_parts.feed.store(), &FeedStore::runnerChanged, this, &FirstLaunchModel::followAvailableLogins);
    // Without a QGuiApplication the cast gives null and the model simply gets no notice of coming
    // to the front.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            becameActive();
            // The engine notice shows on these two steps: its login item may have changed.
            if (m_step == FirstLaunchStep::agents || m_step == FirstLaunchStep::github)
                m_engine.activated();
        });
    // Both calls act on the state as it is now; the connections above only report later changes.
    restartStepTask();
    followAvailableLogins();
}

void FirstLaunchModel::stop()
{
    // The destructor calls this too, so a model that was already stopped, or never started, passes
    // through without effect.
    if (!m_running)
        return;
    m_running = false;
    m_lifetime.cancel();
    disconnect(&m_parts.voice, nullptr, this, nullptr);
    // Naming the slot matters: disconnecting everything from the store would also cut the
    // setupChanged connections, which the constructor makes once and start() does not restore.
    disconnect(&m_parts.feed.store(), &FeedStore::settingsChanged, this, &FirstLaunchModel::followAvailableLogins);
    disconnect(&m_parts.feed.store(), &FeedStore::runnerChanged, this, &FirstLaunchModel::followAvailableLogins);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        disconnect(application, &QGuiApplication::applicationStateChanged, this, nullptr);
    // A look under way, the step's or one on coming to the front, stores nothing more.
    m_tools.cancel();
    if (m_stepTask)
        m_stepTask->cancel();
    if (m_adoption)
        m_adoption->cancel();
    m_stepTask.reset();
    m_adoption.reset();
    // Forgetting the key lets a later start() run the adoption again even if the list of agents is
    // the same.
    m_adoptionKey.reset();
}

// The target comes from the step's number plus the offset. An offset that leads to no step, or to
// the same one, still clears the problem text but leaves the running task alone.
void FirstLaunchModel::move(int by)
{
    setProblem(std::nullopt);
    const std::optional<FirstLaunchStep> target = firstLaunchStep(static_cast<int>(m_step) + by);
    if (!target || *target == m_step)
        return;
    m_step = *target;
    // m_step must be set before this, since the new task is chosen from it. Before start() no task
    // is launched; start() does that for whichever step is current by then.
    if (m_running)
        restartStepTask();
    Q_EMIT stepChanged();
}

void FirstLaunchModel::advance()
{
    // The GitHub step is the last one, so finishing goes to the owner's callback and neither the
    // step nor the tasks change here.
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

// Cancels the previous step's task before starting the next, so a poll for a page that was left
// stops at its next check. The stored token and the one passed to runStep() share their state,
// which is how a later cancel reaches the coroutine.
void FirstLaunchModel::restartStepTask()
{
    if (m_stepTask)
        m_stepTask->cancel();
    CancellationToken cancel;
    m_stepTask = cancel;
    runDetached(runStep(m_step, cancel), Logger::runner(), QStringLiteral("a first-launch step's task failed: "));
}

// Only the agents and GitHub steps have background work; for the others the task ends at once. The
// agents step waits for a full look at the tools first, so the account polling starts after that
// look has finished.
QCoro::Task<> FirstLaunchModel::runStep(FirstLaunchStep step, CancellationToken cancel)
{
    if (step == FirstLaunchStep::github) {
        co_await pollGitHub(cancel);
        co_return;
    }
    if (step != FirstLaunchStep::agents)
        co_return;
    QPointer<FirstLaunchModel> self(this);
    co_await m_tools.look();
    if (!self || cancel.isCancelled())
        co_return;
    co_await pollAccounts(cancel);
}

// Sleeps before the first refresh, unlike pollGitHub(). The token and the model are checked after
// each wait, because a step change or a closed window can come during any of them.
QCoro::Task<> FirstLaunchModel::pollAccounts(CancellationToken cancel)
{
    QPointer<FirstLaunchModel> self(this);
    while (self && !cancel.isCancelled()) {
        co_await m_parts.sleep(accountsPollPeriod, cancel);
        if (!self || cancel.isCancelled())
            co_return;
        co_await m_parts.feed.following().refreshAccounts();
        if (!self || cancel.isCancelled())
            co_return;
        // Git is looked for again on every pass until it is there.
        if (!m_tools.commandLineTools())
            co_await m_tools.lookForGit();
    }
}

QCoro::Task<> FirstLaunchModel::pollGitHub(CancellationToken cancel)
{
    // No first sleep: the page shows what GitHub says at once.
    QPointer<FirstLaunchModel> self(this);
    while (self && !cancel.isCancelled()) {
        co_await gitHubPass(cancel);
        if (!self || cancel.isCancelled())
            co_return;
        // Signed in with repositories listed, the page has nothing left to wait for.
        if (m_gitHub && m_gitHub->signedIn && m_repos && !m_repos->isEmpty())
            co_return;
        co_await m_parts.sleep(gitHubPollPeriod, cancel);
    }
}

// One reading of GitHub's state, then of the repositories once signed in. It returns quietly when
// the engine is away or a request fails, leaving the last known values in place for the next pass.
QCoro::Task<> FirstLaunchModel::gitHubPass(CancellationToken cancel)
{
    if (!m_parts.feed.state().runner.connection.isLive())
        co_return;
    const std::optional<Runner> runner = m_parts.feed.followed().runner();
    if (!runner)
        co_return;
    QPointer<FirstLaunchModel> self(this);
    // Taken before the request. If it is 0 here and the user presses the button while the answer
    // is on its way, beginGitHubSignIn() makes it 1 and the answer is dropped below.
    const quint64 generation = m_signInGeneration;
    std::optional<GitHubLogin> answer;
    try {
        answer = co_await runner->gitHubLogin();
    } catch (const std::exception &) {
        co_return; // tried again on the next pass
    }
    if (!self || cancel.isCancelled() || !answer)
        co_return;
    // A sign-in begun while this was asked: the answer predates it and would end it.
    if (m_signInGeneration != generation)
        co_return;

    // Starts from the sign-in already on show. It is kept while the engine reports one still
    // pending, and goes when the login succeeded or the engine no longer has any; only the latter,
    // with a code on show, is reported as a problem.
    std::optional<GitHubSignIn> signIn = m_gitHubSignIn;
    if (answer->signedIn) {
        signIn.reset();
        setProblem(std::nullopt);
    } else if (!answer->signIn) {
        if (signIn)
            setProblem(tr("GitHub’s sign-in ended without signing in."));
        signIn.reset();
    }
    // Copied out because the answer is moved into setGitHub() on the next line.
    const bool signedIn = answer->signedIn;
    setGitHub(std::move(answer), std::move(signIn));
    if (!signedIn)
        co_return;
    // Set on the first pass that sees the login and not moved by later ones, so the grace period
    // below runs from one fixed moment.
    if (!m_signedInSince)
        m_signedInSince = now();

    QList<RunnerRepo> repos;
    try {
        repos = co_await runner->repos();
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || cancel.isCancelled())
        co_return;
    // The engine may still be listing them just after the sign-in.
    if (repos.isEmpty() && now() - *m_signedInSince < emptyReposGrace)
        co_return;
    // Worked out before the list is moved away on the next line.
    const std::optional<QString> seed = homeDraftSeed(repos);
    setRepos(std::move(repos));
    if (seed)
        seedHomeDraft(*seed, m_parts.settings ? *m_parts.settings : Settings::shared(),
                      QDateTime::currentDateTimeUtc());
}

void FirstLaunchModel::setGitHub(std::optional<GitHubLogin> gitHub, std::optional<GitHubSignIn> signIn)
{
    // The poll repeats every two seconds with mostly equal answers; without this test each pass
    // would signal a change.
    if (gitHub == m_gitHub && signIn == m_gitHubSignIn)
        return;
    m_gitHub = std::move(gitHub);
    m_gitHubSignIn = std::move(signIn);
    Q_EMIT gitHubChanged();
}

void FirstLaunchModel::setRepos(QList<RunnerRepo> repos)
{
    // An unset m_repos differs from an empty list, so the first empty list is stored and
    // signalled.
    if (m_repos == repos)
        return;
    m_repos = std::move(repos);
    Q_EMIT gitHubChanged();
}

std::chrono::milliseconds FirstLaunchModel::now() const { return m_parts.now(); }

// The token is a copy held by the caller, since m_lifetime cannot be read once the model is gone
// and start() replaces it.
bool FirstLaunchModel::ended(const QPointer<FirstLaunchModel> &self, const CancellationToken &lifetime)
{
    return !self || lifetime.isCancelled();
}

bool FirstLaunchModel::engineLive() const { return m_parts.feed.state().runner.connection.isLive(); }

FirstLaunchAgent FirstLaunchModel::agentState(const QString &agent) const
{
    // The talvo:: prefix is needed: inside the class the plain name finds this member and hides
    // the free function.
    return talvo::agentState(agent, m_tools.installed().contains(agent), m_tools.cursorHasACP(), engineLive(),
                             m_parts.feed.state().settings.accounts);
}

GitHubPageState FirstLaunchModel::gitHubPageState() const
{
    return talvo::gitHubPageState(engineLive(), m_gitHub, m_gitHubSignIn);
}

namespace {

const char *const notConnected = "Talvo isn't connected to its engine on this computer yet.";

} // namespace

void FirstLaunchModel::connectAgent(const QString &agent)
{
    runDetached(addPersonalAccount(agent), Logger::runner(), QStringLiteral("adding an account failed: "));
}

// The agent is marked as connecting with no wait between the test and the insert, so on the main
// thread a second press cannot slip through. Other agents can connect at the same time.
QCoro::Task<> FirstLaunchModel::addPersonalAccount(QString agent)
{
    if (m_connecting.contains(agent))
        co_return;
    const std::optional<Runner> runner = m_parts.feed.followed().runner();
    if (!runner) {
        setProblem(tr(notConnected));
        co_return;
    }
    QPointer<FirstLaunchModel> self(this);
    const CancellationToken lifetime = m_lifetime;
    m_connecting.insert(agent);
    Q_EMIT connectingChanged();
    std::optional<AccountState> added;
    // The failure is kept rather than shown in the handler, so that both outcomes first clear the
    // connecting mark.
    std::optional<QString> failure;
    try {
        added = co_await runner->addAccount(agent, QStringLiteral("Personal"), QString());
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!self)
        co_return;
    // The mark is removed even when the window was stopped; otherwise a restarted model would
    // ignore this agent's button. Only the outcome is dropped in that case.
    m_connecting.remove(agent);
    Q_EMIT connectingChanged();
    if (ended(self, lifetime))
        co_return;
    if (failure) {
        setProblem(failure);
        co_return;
    }
    // With no failure recorded, addAccount() returned, so the value is present.
    setSigningIn(added->account);
    setProblem(std::nullopt);
}

void FirstLaunchModel::openGitHub()
{
    runDetached(beginGitHubSignIn(), Logger::runner(), QStringLiteral("starting GitHub's sign-in failed: "));
}

void FirstLaunchModel::openGitHubPage()
{
    const QUrl &page = gitHubDeviceLoginPage();
    m_gitHubPageOpened = m_parts.openPage ? m_parts.openPage(page) : QDesktopServices::openUrl(page);
    // Sent even if the result equals the last one, unlike the signals from the setters.
    Q_EMIT gitHubChanged();
}

// Takes one of three ways: an error is shown, a device code is copied and GitHub's page opened,
// and any other kind of answer is cancelled at the engine. The paths that still find the model
// alive end the opening state, so the button works again.
QCoro::Task<> FirstLaunchModel::beginGitHubSignIn()
{
    if (m_openingGitHub)
        co_return;
    const std::optional<Runner> runner = m_parts.feed.followed().runner();
    if (!runner) {
        setProblem(tr(notConnected));
        co_return;
    }
    QPointer<FirstLaunchModel> self(this);
    const CancellationToken lifetime = m_lifetime;
    // Raised before the request goes out, so a poll already waiting for its answer finds a
    // different number and cannot clear the new code.
    ++m_signInGeneration;
    m_openingGitHub = true;
    Q_EMIT openingGitHubChanged();
    // Writes to members, so it may be called only after self was found alive.
    const auto done = [&] {
        m_openingGitHub = false;
        Q_EMIT openingGitHubChanged();
    };

    GitHubSignIn signIn;
    try {
        signIn = co_await runner->startGitHubSignIn();
    } catch (const std::exception &error) {
        if (ended(self, lifetime)) {
            if (self)
                done();
            co_return;
        }
        done();
        setProblem(problemSentence(error));
        co_return;
    }
    if (ended(self, lifetime)) {
        if (self)
            done();
        co_return;
    }
    if (signIn.isDeviceCode()) {
        copyPlainText(signIn.userCode);
        // Keeps the login as last read and changes only the sign-in, which turns the page to
        // showing the code.
        setGitHub(m_gitHub, signIn);
        openGitHubPage();
        setProblem(std::nullopt);
        done();
        co_return;
    }
    // Something other than GitHub's page and code: nothing is copied or opened.
    try {
        co_await runner->cancelGitHubSignIn();
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    done();
    if (lifetime.isCancelled())
        co_return;
    setProblem(tr("Talvo’s engine answered with something other than GitHub’s sign-in page and code, so "
                  "Talvo opened nothing."));
}

void FirstLaunchModel::becameActive()
{
    if (!m_running || m_step != FirstLaunchStep::agents)
        return;
    // Owned here: stop() cancels it with the step's look, so a closed window learns nothing.
    runDetached(m_tools.look(), Logger::runner(), QStringLiteral("looking for the agents' tools failed: "));
}

// Runs on each settings or connection change. On the first call the key is unset, which differs
// even from an empty list, so that call always goes on. When the list changes, the old adoption is
// cancelled before a new one starts.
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
    // The key holds the available agents only. Accounts are taken into account here, so an account
    // that appears later does not restart the adoption by itself.
    runDetached(adoptLogins(agentsToAdopt(m_parts.feed.state().settings.availableLogins,
                                          m_parts.feed.state().settings.accounts),
                            cancel),
                Logger::runner(), QStringLiteral("adopting the agents' logins failed: "));
}

QCoro::Task<> FirstLaunchModel::adoptLogins(QList<QString> agents, CancellationToken cancel)
{
    // agentsToAdopt() was given the settings without regard to the connection, so this keeps
    // remembered logins from being acted on while the engine is away.
    if (!m_parts.feed.state().runner.connection.isLive())
        co_return;
    const std::optional<Runner> runner = m_parts.feed.followed().runner();
    if (!runner)
        co_return;
    QPointer<FirstLaunchModel> self(this);
    // One request at a time, with the check before each: cancelling lets the request under way
    // finish and skips the agents after it.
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
