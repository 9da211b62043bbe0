#pragma once

// What the first-launch window shows and does, without widgets: the current step, the
// problem text every move clears, the words last heard, the Accessibility trust and the
// agents' tools, and the window's background tasks, which it owns and ends when it goes
// (or is stopped): the Accessibility refresh, the current step's work, and the adoption of
// the agents' own logins. Each window builds a fresh one. Main thread.

#include "core/app/firstlaunchstep.h"
#include "core/app/permissions.h"
#include "core/app/tools.h"
#include "core/platform/cancellation.h"
#include "core/records/account.h"
#include "core/records/api/status.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class RunnerFeed;
class RunnerLoginItem;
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

    static constexpr std::chrono::milliseconds accountsPollPeriod{3000};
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

private:
    QCoro::Task<> runStep(FirstLaunchStep step, CancellationToken cancel);
    QCoro::Task<> pollAccounts(CancellationToken cancel);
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
};

} // namespace talvo
