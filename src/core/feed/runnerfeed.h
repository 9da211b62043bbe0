#pragma once

// The application's live mirror of the runner it follows. One instance lives as long as the
// process: it follows the runner's event stream, holds what the runner reports as observable
// state, shows the answers kept from the last run until the runner is live again, carries
// every user action to the runner, and raises the user's notifications.
//
// The mirror itself lives in a FeedStore, changed only by its edits; readers get its const
// state and its signals. Parts that never see this class do their share over the store and
// the runner followed (FollowedRunner): KeptAnswers (the file for the next launch),
// MacSharing (registering this computer, shared computers), FeedPermissions (permission
// requests, their history, publishing), FeedTurns (the user's turns and the runner's
// answers) and JobAlerts (the jobs' notifications). The rest is split over files by concern:
//   runnerfeed.cpp           setters, start-up
//   runnerfeedfollow.cpp     following the event stream, backoff, reset
//   runnerfeedevents.cpp     applying one event
//   runnerfeedconnect.cpp    loading everything on connect
//   runnerfeedkept.cpp       showing the kept answers
//   runnerfeedinbox.cpp      the inbox and its notifications
//   runnerfeedalerts.cpp     posting and withdrawing notifications
//   runnerfeednotices.cpp    the runner's watch notices
//   runnerfeedactions.cpp    user actions

#include "core/feed/feedstore.h"
#include "core/feed/feedturns.h"
#include "core/feed/followedrunner.h"
#include "core/feed/jobalerts.h"
#include "core/feed/jobnotice.h"
#include "core/feed/keptanswers.h"
#include "core/feed/livesession.h"
#include "core/feed/recentids.h"
#include "core/platform/cancellation.h"
#include "core/records/account.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/routine.h"
#include "core/records/api/runnermode.h"
#include "core/records/api/runnerpermission.h"
#include "core/records/api/sharing.h"
#include "core/records/api/status.h"
#include "core/records/github/githubwork.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/job.h"
#include "core/records/plan.h"
#include "core/records/turn.h"
#include "core/records/watch/plexumstatus.h"
#include "core/records/watch/watchnotice.h"
#include "core/runner/runner.h"
#include "core/runner/runnerconnection.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class AlertCenter;
class ConversationList;
class ConversationModel;
class FeedScreen;
class MacChecks;
class MacDevice;
class MacSharing;
class FeedPermissions;
class Settings;
struct Alert;
struct AlertPlace;
struct PlanResult;
struct RunnerArtifact;
struct RunnerEvent;

class RunnerFeed : public QObject
{
    Q_OBJECT
public:
    using Echo = talvo::Echo;
    using PermissionRecord = talvo::PermissionRecord;

    using Kept = KeptAnswers::Kept;

    using PillAnswer = FeedTurns::PillAnswer;

    using Clock = FollowedRunner::Clock;
    using Sleep = FollowedRunner::Sleep;
    using KeyringRead = std::function<QCoro::Task<std::optional<QString>>(QString service)>;

    // `checks` and `device` are this computer's, made by whoever makes the feed, and outlive
    // it. `center` receives the notifications; without one they go nowhere. `settings` is
    // where the runner's address and the told jobs are kept (the shared settings by default).
    RunnerFeed(MacChecks &checks, MacDevice &device, AlertCenter *center = nullptr, Settings *settings = nullptr,
               QObject *parent = nullptr);
    ~RunnerFeed() override;

    // Follows the runner, and again whenever the settings change or the computer wakes.
    // A second call does nothing.
    void start();

    // Before the first follow: an address typed without the on-this-computer flag set
    // means a runner elsewhere; no address means the runner on this computer.
    static void migrateRunnerDefaults(Settings &settings);

    // ---- What the feed mirrors (observable) ----
    // Where the mirror's jobs change: views follow its row signals.
    const FeedStore &store() const { return *m_store; }
    const FeedState &state() const { return m_store->state(); }
    const JobRows &jobs() const { return m_store->jobs(); }
    qint64 working() const { return m_store->state().working; }
    qint64 waiting() const { return m_store->state().waiting; }
    const QList<InboxItem> &inbox() const { return state().inbox.items; }
    const QList<InboxItem> &inboxHistory() const { return state().inbox.history; }
    const QHash<QString, InboxWords> &inboxWords() const { return state().inbox.words; }
    const QList<AccountState> &accounts() const { return state().settings.accounts; }
    const QList<RunnerStatus::AvailableLogin> &availableLogins() const { return state().settings.availableLogins; }
    const std::optional<PlexumStatus> &plexum() const { return state().notices.plexum; }
    const QList<WatchNotice> &notices() const { return state().notices.open; }
    qint64 routineChanges() const { return state().settings.routineChanges; }
    const QList<RunnerRoutine> &routines() const { return state().settings.routines; }
    const QList<RunnerMac> &macs() const { return state().sharing.macs; }
    const QList<RunnerShares::Share> &shares() const { return state().sharing.shares; }
    const std::optional<QString> &runsOnNext() const { return state().sharing.runsOnNext; }
    const QHash<QString, RunnerJobExtras> &extras() const { return state().permissions.extras; }
    const QList<PermissionRecord> &permissionHistory() const { return state().permissions.history; }
    const std::optional<RunnerMode> &defaultMode() const { return state().settings.defaultMode; }
    const std::optional<QString> &host() const { return state().runner.host; }
    const std::optional<QString> &version() const { return state().runner.version; }
    const std::optional<QDateTime> &clearedAt() const { return state().inbox.clearedAt; }
    const RunnerConnection &connection() const { return state().runner.connection; }
    const std::optional<ModelSettings> &models() const { return state().settings.models; }
    const std::optional<bool> &accountFailover() const { return state().settings.accountFailover; }
    const std::optional<RunnerStatus::Cleanup> &cleanup() const { return state().settings.cleanup; }
    const std::optional<QString> &github() const { return state().settings.github; }
    const std::optional<QString> &checkRuns() const { return state().settings.checkRuns; }
    const std::optional<GitHubWork> &gitHubWork() const { return state().settings.gitHubWork; }
    bool gitHubListed() const { return state().settings.gitHubListed; }
    const QSet<QString> &gitHubLater() const { return state().settings.gitHubLater; }
    bool local() const { return state().runner.local; }
    bool showingKept() const { return state().runner.showingKept; }
    const QList<Echo> &echoes() const { return state().conversations.echoes; }
    const std::optional<QString> &stopProblem() const { return state().conversations.stopProblem; }

    // Setters store silently what equals the held value and notify only a change.
    void setJobs(QList<Job> jobs); // recounts `working` and `waiting` every time
    void setPreparedJobs(PreparedJobs jobs);
    void setInbox(QList<InboxItem> inbox);
    void setInboxHistory(QList<InboxItem> history);
    void setInboxWords(QHash<QString, InboxWords> words);
    void setAccounts(QList<AccountState> accounts);
    void setAvailableLogins(QList<RunnerStatus::AvailableLogin> logins);
    void setPlexum(std::optional<PlexumStatus> plexum);
    void setNotices(QList<WatchNotice> notices);
    void setRoutines(QList<RunnerRoutine> routines);
    void setMacs(QList<RunnerMac> macs);
    void setShares(QList<RunnerShares::Share> shares);
    void setRunsOnNext(std::optional<QString> mac);
    void setMacsTask(std::optional<CancellationToken> task); // a different task notifies
    void setExtras(QHash<QString, RunnerJobExtras> extras); // brings the permission history in line
    void setExtrasEntry(const QString &job, RunnerJobExtras extras);
    void setPermissionHistory(QList<PermissionRecord> history);
    void setDefaultMode(std::optional<RunnerMode> mode);
    void setHost(std::optional<QString> host);
    void setVersion(std::optional<QString> version);
    void setClearedAt(std::optional<QDateTime> at);
    void setConnection(RunnerConnection connection);
    void setModels(std::optional<ModelSettings> models);
    void setAccountFailover(std::optional<bool> failover);
    void setCleanup(std::optional<RunnerStatus::Cleanup> cleanup);
    void setGitHub(std::optional<QString> github);
    void setCheckRuns(std::optional<QString> checks);
    void setGitHubWork(std::optional<GitHubWork> work);
    void setGitHubListed(bool listed);
    void setGitHubLater(QSet<QString> later);
    void setLocal(bool local);
    void setShowingKept(bool showing);
    void setEchoes(QList<Echo> echoes);
    void setStopProblem(std::optional<QString> problem);

    // The queued and running jobs, in order.
    QList<Job> unfinishedJobs() const;

    // ---- What the feed owns ----
    MacChecks &checks() const { return m_checks; }
    MacDevice &device() const { return m_device; }
    ConversationModel &conversation() const { return *m_conversation; }
    ConversationList &conversations() const { return *m_conversations; }

    // ---- What the application installs ----
    void setOnMacs(std::function<void(const QList<RunnerMac> &)> onMacs);
    void setOnShares(std::function<void(const QList<RunnerShares::Share> &)> onShares);
    void setOnNotice(JobAlerts::OnNotice onNotice) { m_jobAlerts.setOnNotice(std::move(onNotice)); }
    void setOnFollow(std::function<void(bool local)> onFollow) { m_onFollow = std::move(onFollow); }
    // What is on screen; none: nothing is. The screen outlives the feed or unsets itself.
    void setScreen(FeedScreen *screen);

    // The job on screen's live transcript; none when no job view is open.
    void setLiveSession(LiveSession *session);
    LiveSession *liveSession() const { return m_liveSession; }


    // Where time and waiting come from; tests install their own.
    void setSleep(Sleep sleep) { m_followed.setSleep(std::move(sleep)); }
    void setTime(Clock time) { m_followed.setTime(std::move(time)); }
    void setKeyringRead(KeyringRead read) { m_keyringRead = std::move(read); }
    // The address of the runner on this computer (tests point it at their own).
    void setLocalURL(QUrl url) { m_localURL = std::move(url); }
    QDateTime now() const { return m_followed.now(); }

    // Where the answers for the next launch are kept: "Talvo/runner-feed.json" in the
    // user's cache folder unless set otherwise.
    KeptAnswers &keptAnswers() { return m_kept; }
    const KeptAnswers &keptAnswers() const { return m_kept; }

    // ---- The runner ----
    // The runner to talk to: none without a usable address, or for the runner on this
    // computer before its token is known. The token goes only to the runner on this computer.
    std::optional<Runner> runner() const { return m_followed.runner(); }
    // The runner for a user action; throws RunnerError with `missing` without one, and
    // while the kept answers are still shown.
    Runner requireRunner(const QString &missing) const { return m_followed.requireRunner(missing); }
    qint64 runnerChanges() const { return m_followed.runnerChanges(); }
    // The runner followed: the parts find it there.
    FollowedRunner &followed() { return m_followed; }

    // ---- Following (runnerfeedfollow.cpp) ----
    void follow(bool force);

    // ---- Applying one event (runnerfeedevents.cpp) ----
    // Driven by the follow; public for tests.
    void apply(const RunnerEvent &event, const Runner &runner);

    // ---- Kept answers (runnerfeedkept.cpp) ----
    // Shows the answers kept for the runner at `url` until it is live. They are read on a
    // thread of their own; once the runner has answered, or another is followed, they are
    // dropped unseen.
    QCoro::Task<> loadKeptAnswers(QString url);

    // ---- Jobs ----
    // Replaces the job with the same id in place, or puts it first.
    void upsert(const Job &job);
    // Brings the agent accounts up to date while live; never fails.
    QCoro::Task<> refreshAccounts();

    // ---- Inbox (runnerfeedinbox.cpp) ----
    void apply(const InboxItem &item);
    void dropGoneJob(const QString &id, std::optional<int> status);
    void deliverInboxAlerts();
    // The first listing of the inbox since a reset: what is open in it counts as told, and
    // from now on new items are announced. Later listings change nothing here.
    void markInboxListed(const QList<InboxItem> &listed);

    // ---- Job notifications (JobAlerts) ----
    // Every job's notice against the one last handled: posts, replaces or withdraws.
    void refreshJobAlerts();
    // The same for one job just put into `jobs`, whatever the number of jobs.
    void refreshJobAlerts(const Job &changed);
    bool hasNoNotice(const Job &job) const;
    std::optional<QString> currentNoticeKey(const QString &job) const;
    void rememberDone(const QList<QString> &ids);

    // ---- Watch notices (runnerfeednotices.cpp) ----
    void apply(const WatchNotice &notice);
    // Replaces `notices` with the open ones of a listing and withdraws the gone ones.
    void replaceNotices(QList<WatchNotice> listed);
    // By creation, oldest first; notices made at the same moment keep their order.
    static void sortNotices(QList<WatchNotice> &notices);
    // The ids of `current` that `listed` lacks, in current order.
    static QList<QString> goneNoticeIDs(const QList<WatchNotice> &current, const QList<WatchNotice> &listed);
    // Posts the notice's notification when it is fresh, open, wants the user and was not told.
    void postWatchNotice(const WatchNotice &notice);

    // ---- Permissions and publishing ----
    FeedPermissions &permissions() const { return *m_permissions; }

    // ---- Turns (FeedTurns) ----
    // Shows the user's words at once, before they are sent.
    void addEcho(const QString &text, const QList<QString> &jobs);
    // Sends the user's words to the runner's planner. Without `conversation` the words go
    // where the conversation list says, to the computer chosen in `runsOnNext`.
    QCoro::Task<PlanResult> sendTurn(QString said, QList<QString> attachments, QList<QString> jobs,
                                     std::optional<QString> conversation, std::optional<Runner> runner);
    // The turns of the echoes the shown conversation still waits for, in echo order.
    QList<Turn> pendingTurns() const;
    // Never fails.
    QCoro::Task<> cancelPlan(std::optional<Runner> runner);
    void removeEchoes(const Turn &answeredBy);
    void noteTurn(const Turn &turn, bool ended, bool routine);
    void noteQuestion(const Plan::Question &question, const QString &said, const QString &conversation);
    QString conversationTitle(const QString &conversation) const;
    // The first answer to the spoken talk, kept while the talk pill shows it.
    const std::optional<PillAnswer> &pillAnswer() const { return m_turns->pillAnswer(); }
    FeedTurns &turns() const { return *m_turns; }

    // ---- Actions (runnerfeedactions.cpp) ----
    // Each action finds the runner, sends one request and applies the answer at once; the
    // event stream confirms it later. Failures are thrown as RunnerError sentences.
    // Where the runner is, in words: "This computer", the host it reported, the first label
    // of its address's host, else "The runner".
    QString placeName() const;
    // Fetches a job the feed does not hold yet and puts it in its place by creation.
    QCoro::Task<> loadJob(QString id, std::optional<Runner> runner = std::nullopt);
    // "Confirm" to an item whose words ask for a confirmation is signed by this computer.
    QCoro::Task<> answerInbox(QString id, std::optional<QString> answer, std::optional<bool> done = std::nullopt,
                              std::optional<QDateTime> later = std::nullopt);
    QCoro::Task<> answerWatchNotice(QString id, std::optional<QString> answer,
                                    std::optional<QDateTime> later = std::nullopt);
    // Never throws: the outcome lands in stopProblem().
    QCoro::Task<> stopTurn(std::optional<Runner> runner = std::nullopt);
    QCoro::Task<> archiveJob(QString id, bool archived);
    QCoro::Task<> renameJob(QString id, QString title);
    QCoro::Task<> deleteJob(QString id);
    QCoro::Task<> setMode(QString id, RunnerMode mode);
    QCoro::Task<> startGitHubWork(QString id);
    // Never throws; keeps the newer list.
    QCoro::Task<> refreshGitHubWork();
    // The three runner settings (named apart from the setters of the mirrored values).
    QCoro::Task<> saveAccountFailover(bool failover);
    QCoro::Task<> saveModels(ModelSettings models);
    QCoro::Task<> saveDefaultMode(RunnerMode mode);
    // The unconfirmed turns, by turn id.
    void clearEchoProblem(const QString &turn);
    void removeEcho(const QString &turn);
    std::optional<QString> echoProblem(const QString &turn) const;
    // Takes back the notifications about what the window now shows.
    void withdrawNotifications(const AlertPlace &place);

    // ---- This computer and shared computers ----
    MacSharing &macSharing() const { return *m_macSharing; }

Q_SIGNALS:
    void jobsChanged();
    void workingChanged();
    void waitingChanged();
    void inboxChanged();
    void inboxHistoryChanged();
    void inboxWordsChanged();
    void accountsChanged();
    void availableLoginsChanged();
    void plexumChanged();
    void noticesChanged();
    void routineChangesChanged();
    void routinesChanged();
    void macsChanged();
    void sharesChanged();
    void runsOnNextChanged();
    void macsTaskChanged();
    void extrasChanged();
    void permissionHistoryChanged();
    void defaultModeChanged();
    void hostChanged();
    void versionChanged();
    void clearedAtChanged();
    void connectionChanged();
    void modelsChanged();
    void accountFailoverChanged();
    void cleanupChanged();
    void githubChanged();
    void checkRunsChanged();
    void gitHubWorkChanged();
    void gitHubListedChanged();
    void gitHubLaterChanged();
    void localChanged();
    void showingKeptChanged();
    void echoesChanged();
    void stopProblemChanged();

private:
    // runnerfeed.cpp
    using Changed = void (RunnerFeed::*)();
    // Stores `value` in the area's field and tells of it, unless nothing changed.
    template<class Area, class T>
    bool assign(FeedArea area, Area FeedState::*group, T Area::*field, T value, Changed changed);
    // Emits the signal once the store's edit under way has been told, or at once.
    void tell(Changed changed);
    void bumpRoutineChanges();
    QCoro::Task<QList<Turn>> turnPage(std::optional<QString> before, qint64 limit);
    QCoro::Task<std::optional<RunnerArtifact>> lookUpArtifact(QString id);

    // runnerfeedfollow.cpp
    void reset(bool forgetKept);
    void emptyMirror(bool forgetKept); // the body of reset(), inside its one edit
    QCoro::Task<> followSession(CancellationToken cancel, bool first);
    QCoro::Task<> pause(std::chrono::milliseconds duration, CancellationToken cancel);
    QCoro::Task<> pollMacChecks();

    // runnerfeedevents.cpp
    void reloadRoutines(const Runner &runner);

    // runnerfeedconnect.cpp
public: // driven by the follow; public for tests
    QCoro::Task<> loadOnConnect(Runner runner, CancellationToken cancel);
    // Whether the inbox item, watch notice or runner turn with this id was already alerted.
    bool isTold(const QString &id) const { return m_told.contains(id); }
    // A cancelled `cancel` drops the answer, as a change of runner does.
    QCoro::Task<> loadGitHubWork(std::function<QCoro::Task<std::optional<GitHubWork>>()> loader,
                                 CancellationToken cancel = {});
private:
    QCoro::Task<> applyListedJobs(PreparedJobs listed, QList<QString> missing, Runner runner, CancellationToken cancel);
    QCoro::Task<> withdrawStaleInboxAlerts();

    // The mirror of one runner, emptied by reset().
    FeedStore *m_store;
    FollowedRunner m_followed;
    std::function<void(const QList<RunnerMac> &)> m_onMacs;
    std::function<void(const QList<RunnerShares::Share> &)> m_onShares;
    std::optional<CancellationToken> m_macsTask; // cancels the shared-computers refresh
    QPointer<LiveSession> m_liveSession;

    Settings &m_settings;
    QPointer<AlertCenter> m_center; // none: notifications go nowhere
    MacChecks &m_checks;
    MacDevice &m_device;
    MacSharing *m_macSharing;
    FeedPermissions *m_permissions;
    // The shared computers and shares last told: the sharing area is written elsewhere too.
    QList<RunnerMac> m_toldMacs;
    QList<RunnerShares::Share> m_toldShares;
    void tellSharing();
    ConversationModel *m_conversation;
    ConversationList *m_conversations;

    // Following.
    std::function<void(bool)> m_onFollow = [](bool) {};
    std::optional<CancellationToken> m_loop; // cancels the follow task
    CancellationToken m_lifetime;            // cancelled when the feed goes: ends the check poll
    bool m_started = false;
    FeedScreen *m_screen;
    KeptAnswers m_kept;
    KeyringRead m_keyringRead;
    QUrl m_localURL;

    // Notifications.
    // runnerfeedalerts.cpp: every post and withdrawal goes through these.
    void postAlert(const Alert &alert);
    void withdrawAlerts(const QList<QString> &ids);
    void showWatchNotice(const WatchNotice &notice);
    bool isRoutine(const QString &job) const { return m_jobAlerts.isRoutine(job); }

    JobAlerts m_jobAlerts;
    RecentIDs m_told{1000}; // inbox items, watch notices and answers already told in this run
    bool m_noticesListed = false; // whether this run has seen the watch notices listed
    bool m_inboxListed = false;

    FeedTurns *m_turns;
};

} // namespace talvo
