#pragma once

#include "core/app/macavailability.h"
#include "core/app/updater.h"
#include "core/composer/talkkey.h"
#include "core/composer/talkturn.h"
#include "core/platform/cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class AlertCenter;
struct AlertPlace;
class IslandModel;
class MacChecks;
class MacDevice;
class RemoteAccess;
class RunnerFeed;
class Settings;
class StopAllKey;
class TalkPillHost;
class Vault;
class Voice;

// The application's root controller, one per process: builds the long-lived models, wires
// them together, starts their work, and drives the voice talk and the talk pill. Views
// never read it; they read its IslandModel. Main thread.
class IslandController : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds duration, CancellationToken cancel)>;

    // What the controller is built from. The defaults are the application's own.
    struct Parts
    {
        AlertCenter *alerts = nullptr; // where the feed's and the controller's notifications go
        Settings *settings = nullptr; // the shared settings when none
        std::optional<MacAvailability::Functions> availability; // the system's inhibitor and power
        Voice *voice = nullptr; // the model makes its own when none
        Vault *vault = nullptr; // the secrets the views show and agents are masked by; the shared vault when none
        Sleep sleep; // sleepFor when none
        std::optional<Updater::Environment> updates; // the system's when none
        // The launch work of remote access and the workspace's timed loop; by default
        // RemoteAccess::resume() and SphereModel::runTimedLoop() over the feed.
        std::function<QCoro::Task<>()> resumeRemote;
        std::function<QCoro::Task<>(RunnerFeed &feed, CancellationToken cancel)> timedLoop;
    };

    // The controller's effects on the outside world; set once in construction.
    struct Outside
    {
        std::function<void(const QString &text)> ask;
        std::function<void(const QString &title, const QString &id)> post;
        std::function<void(const QString &text)> announce;
        std::function<void()> guideGlobeKey;
        std::function<QCoro::Task<QList<QString>>()> knownRepos;
    };

    // Touches nothing outside: no request, no task, no key; only the keep-awake state is read.
    // The application's controller, over the shared settings, the system and the keyring.
    IslandController();
    explicit IslandController(Parts parts, QObject *parent = nullptr);
    ~IslandController() override;

    RunnerFeed &feed() const { return *m_feed; }
    Updater &updater() const { return *m_updater; }
    RemoteAccess &remote() const { return *m_remote; }
    MacAvailability &availability() const { return *m_availability; }
    IslandModel &model() const { return *m_model; }
    TalkKey &talkKey() const { return *m_talkKey; }
    StopAllKey &stopAllKey() const { return *m_stopAllKey; }
    const TalkTurn &talkTurn() const { return m_talkTurn; }
    const QList<QString> &repos() const { return m_repos; }
    Outside &outside() { return m_outside; }

    // Set by the application: whether the main (or first-launch) window shows the home or
    // conversation page, and whether it shows the conversation page.
    void setWindowShowsTalk(std::function<bool()> shows) { m_windowShowsTalk = std::move(shows); }
    void setWindowShowsConversation(std::function<bool()> shows) { m_windowShowsConversation = std::move(shows); }
    // The talk pill's window; none leaves the pill unshown.
    void setPill(TalkPillHost *pill) { m_pill = pill; }

    // Starts the long-lived work, once.
    void start();
    bool started() const { return m_started; }

    // Stop-all: marks the voice turn, ends a hands-free talk, then asks the runner.
    void stopAllAgents();
    QCoro::Task<> stopAll();
    // Whether running work keeps this computer awake.
    void updateRunningJobs();

    // ---- The talk (islandcontrollertalk.cpp) ----
    void handleTalkKey(TalkKey::Event event);
    void startListening(TalkKey::Key key);
    void heard(const QString &text, TalkKey::Key key, bool handsFree, bool relistening);
    void replied(const QString &text, bool spoken);
    void showPill(std::optional<TalkStage> stage);
    void dismissReply();
    bool pillShowsTalk() const;
    void talkListed();

    // The runner's repository names; empty without a runner or on any failure.
    QCoro::Task<QList<QString>> knownRepos();

private:
    void watchRunningWork();
    void postAlert(const QString &title, const QString &id);
    // An alert the desktop could not show: the talk's is said where the talk was instead.
    void alertUnshown(const QString &title, const QString &id);
    void sayWhereTheTalkWas(const QString &sentence);
    // Whether the main window shows the conversation the talk went into.
    bool replyOnScreen() const;
    void announce(const QString &text);
    QCoro::Task<> loadRepos();
    void watchTalk();
    // The reply or the talk's sentence goes after `shown`, unless something replaces it first.
    void fadeAfter(std::chrono::milliseconds shown);
    QCoro::Task<> fade(std::chrono::milliseconds shown, CancellationToken cancel);
    // Starts a task this controller holds: cancelled when the controller goes.
    void keep(QCoro::Task<> task, const QString &failurePhrase);

    Parts m_parts;
    MacChecks *m_checks;
    MacDevice *m_device;
    RunnerFeed *m_feed;
    Updater *m_updater;
    RemoteAccess *m_remote;
    MacAvailability *m_availability;
    TalkKey *m_talkKey;
    StopAllKey *m_stopAllKey;
    IslandModel *m_model;
    TalkPillHost *m_pill = nullptr;
    bool m_observingAvailability = false;
    QList<QString> m_repos;
    TalkTurn m_talkTurn;
    std::optional<CancellationToken> m_fading;
    std::function<bool()> m_windowShowsTalk = [] { return false; };
    std::function<bool()> m_windowShowsConversation = [] { return false; };
    Outside m_outside;
    bool m_started = false;
    QMetaObject::Connection m_talkWatch;
    CancellationToken m_lifetime; // cancelled when the controller goes: ends its tasks
};

} // namespace talvo
