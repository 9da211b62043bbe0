#pragma once

// What the first-launch window shows and does, without widgets: the current step, the
// problem text every move clears, the words last heard, the Accessibility trust and the
// agents' tools, the engine notice, GitHub as last read, and the window's background tasks,
// which it owns and ends when it goes (or is stopped): the Accessibility refresh, the current
// step's work (the agents poll, the GitHub poll), a look when the application comes back to
// the front, and the adoption of the agents' own logins. Each window builds a fresh one.
// Main thread.

#include "core/app/firstlaunchengine.h"
#include "core/app/firstlaunchrows.h"
#include "core/app/firstlaunchstep.h"
#include "core/app/permissions.h"
#include "core/app/tools.h"
#include "core/platform/cancellation.h"
#include "core/records/account.h"
#include "core/records/api/connections.h"
#include "core/records/api/signin.h"
#include "core/records/api/status.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class RunnerFeed;
class RunnerLoginItem;
class Settings;
class Voice;

// The agents of the available logins, in order, without those some account has already,
// each once.
QList<QString> agentsToAdopt(const QList<RunnerStatus::AvailableLogin> &availableLogins,
                             const QList<AccountState> &accounts);

class FirstLaunchModel : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;
    // A clock that only goes forward.
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds accountsPollPeriod{3000};
    static constexpr std::chrono::milliseconds gitHubPollPeriod{2000};
    // How long an empty repository list is taken for one still being made after a sign-in.
    static constexpr std::chrono::milliseconds emptyReposGrace{20000};
    static constexpr std::chrono::milliseconds engineWaitStep{250};
    static constexpr int engineWaitSteps = 20;

    struct Parts
    {
        RunnerFeed &feed;
        Voice &voice;
        RunnerLoginItem &loginItem;
        Sleep sleep; // none: real sleeps
        std::function<void()> onDone; // the last step's finish
        Tools::RefreshEnvironment refreshEnvironment; // none: the shared environment's own
        Settings *settings = nullptr; // the home draft's; none: the application's
        Clock now; // none: the steady clock
        std::optional<FirstLaunchEngine::Setup> engine; // none: this program's
        std::function<bool(const QUrl &)> openPage; // false when nothing opened it; none: the desktop's browser
    };

    FirstLaunchModel(Parts parts, FirstLaunchStep step, bool adoptsLogins, QObject *parent = nullptr);
    ~FirstLaunchModel() override;

    // The launch check of a returning user: waits up to 20 × 0.25 s for the engine, asks it
    // for the GitHub login once live, and answers the first step still needed, or none.
    static QCoro::Task<std::optional<FirstLaunchStep>> neededAtLaunch(RunnerFeed &feed, bool accessibilityTrusted,
                                                                      Sleep sleep);

    FirstLaunchStep step() const { return m_step; }
    const std::optional<QString> &problem() const { return m_problem; }
    const QString &heard() const { return m_heard; }
    bool adoptsLogins() const { return m_adoptsLogins; }
    const std::optional<Account> &signingIn() const { return m_signingIn; }
    Permissions &permissions() { return m_permissions; }
    Tools &tools() { return m_tools; }
    Voice &voice() const { return m_parts.voice; }
    RunnerLoginItem &loginItem() const { return m_parts.loginItem; }
    bool running() const { return m_running; }
    FirstLaunchEngine &engine() { return m_engine; }

    // ---- The agents step ----
    bool engineLive() const;
    // The agent's state from the tools and the engine's accounts now.
    FirstLaunchAgent agentState(const QString &agent) const;
    // While a "Connect" of this agent waits for the engine.
    bool connecting(const QString &agent) const { return m_connecting.contains(agent); }
    // Adds a "Personal" account for the agent and opens its sign-in sheet; a second press
    // while one waits does nothing.
    QCoro::Task<> addPersonalAccount(QString agent);
    void connectAgent(const QString &agent);
    // The application came to the front: on the agents step, the tools are looked for again.
    void becameActive();

    // ---- The GitHub step ----
    const std::optional<GitHubLogin> &gitHub() const { return m_gitHub; }
    const std::optional<GitHubSignIn> &gitHubSignIn() const { return m_gitHubSignIn; }
    const std::optional<QList<RunnerRepo>> &repos() const { return m_repos; }
    GitHubPageState gitHubPageState() const;
    bool openingGitHub() const { return m_openingGitHub; }
    // Asks the engine for a device code, copies it and opens GitHub's page; a second press
    // while one waits does nothing.
    QCoro::Task<> beginGitHubSignIn();
    void openGitHub();
    // Opens GitHub's device page again; whether a browser took it shows in gitHubPageOpened().
    void openGitHubPage();
    bool gitHubPageOpened() const { return m_gitHubPageOpened; }

    // The window is first shown: the tasks start, and new words from now on are heard.
    void start();
    // The window goes: every task ends.
    void stop();

    // Moves by an offset (-1 back, +1 on); a step outside the four keeps the current one.
    // Either way the problem text goes.
    void move(int by);
    // On from the current step; on the last, finishes.
    void advance();
    void setProblem(std::optional<QString> problem);
    void setSigningIn(std::optional<Account> account);

Q_SIGNALS:
    void stepChanged();
    void problemChanged();
    void heardChanged();
    void signingInChanged();
    // The tools, the engine's connection or its accounts changed: the agent rows may move.
    void setupChanged();
    void connectingChanged();
    // GitHub as last read, the device sign-in or the repositories.
    void gitHubChanged();
    void openingGitHubChanged();

private:
    QCoro::Task<> runStep(FirstLaunchStep step, CancellationToken cancel);
    QCoro::Task<> pollAccounts(CancellationToken cancel);
    QCoro::Task<> pollGitHub(CancellationToken cancel);
    QCoro::Task<> gitHubPass(CancellationToken cancel);
    void setGitHub(std::optional<GitHubLogin> gitHub, std::optional<GitHubSignIn> signIn);
    void setRepos(QList<RunnerRepo> repos);
    std::chrono::milliseconds now() const;
    // Whether the window went (or the model) while an action waited. Static: it is asked
    // before anything shows the model is still there.
    static bool ended(const QPointer<FirstLaunchModel> &self, const CancellationToken &lifetime);
    QCoro::Task<> adoptLogins(QList<QString> agents, CancellationToken cancel);
    void restartStepTask();
    void followAvailableLogins();
    void wordsChanged();

    Parts m_parts;
    FirstLaunchStep m_step;
    bool m_adoptsLogins;
    Permissions m_permissions;
    Tools m_tools;
    std::optional<QString> m_problem;
    QString m_heard;
    std::optional<Account> m_signingIn;
    bool m_running = false;
    std::optional<CancellationToken> m_stepTask;
    std::optional<CancellationToken> m_adoption;
    std::optional<QList<QString>> m_adoptionKey; // the agents the adoption runs for
    CancellationToken m_lifetime; // cancelled when the window goes: late answers are dropped
    FirstLaunchEngine m_engine;
    QSet<QString> m_connecting;
    bool m_openingGitHub = false;
    bool m_gitHubPageOpened = true;
    std::optional<GitHubLogin> m_gitHub;
    std::optional<GitHubSignIn> m_gitHubSignIn;
    std::optional<QList<RunnerRepo>> m_repos;
    std::optional<std::chrono::milliseconds> m_signedInSince;
    // Taken by each GitHub request: a sign-in begun meanwhile makes its answer stale.
    quint64 m_signInGeneration = 0;
};

} // namespace talvo
