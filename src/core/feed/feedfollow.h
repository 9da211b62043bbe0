#pragma once

// Following the runner: its event stream, with backoff and a fresh start after a switch,
// everything loaded when the stream connects, each event applied, and the answers kept from
// the last run shown until the runner is live. The split over files:
//   feedfollow.cpp    the follow loop, backoff, reset
//   feedconnect.cpp   loading everything on connect
//   feedevents.cpp    applying one event, a listing of jobs, a status
//   feedkept.cpp      showing the kept answers, and keeping them again as the feed changes

#include "core/feed/keptanswers.h"
#include "core/feed/livesession.h"
#include "core/platform/cancellation.h"
#include "core/records/api/modelsettings.h"
#include "core/records/api/routine.h"
#include "core/records/api/status.h"
#include "core/records/github/githubwork.h"
#include "core/records/job.h"
#include "core/runner/runner.h"
#include "core/runner/runnerconnection.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class AlertCenter;
class ConversationList;
class ConversationModel;
class FeedInbox;
class FeedJobs;
class FeedPermissions;
class FeedScreen;
class FeedStore;
class FeedTurns;
class FollowedRunner;
class JobAlerts;
class MacChecks;
class MacDevice;
class MacSharing;
class RunnerEventStream;
class Settings;
class WorkSlice;
struct RunnerEvent;

class FeedFollow : public QObject
{
    Q_OBJECT
public:
    using KeyringRead = std::function<QCoro::Task<std::optional<QString>>(QString service)>;

    // What the runner's answers reach besides the store; all outlive the follow.
    struct Parts
    {
        FeedJobs &jobs;
        JobAlerts &jobAlerts;
        FeedInbox &inbox;
        FeedPermissions &permissions;
        FeedTurns &turns;
        MacSharing &sharing;
        ConversationList &conversations;
        ConversationModel &conversation;
        MacChecks &checks;
        MacDevice &device;
        FeedScreen &screen;
        AlertCenter &center;
    };

    // `settings` says which runner to follow and whether everything is shown.
    FeedFollow(FeedStore &store, FollowedRunner &followed, Settings &settings, Parts parts, QObject *parent = nullptr);
    ~FeedFollow() override;

    // Follows the runner, and again whenever the settings change or the computer wakes.
    // A second call does nothing.
    void start();
    // Follows the runner the settings name; `force` starts again with the same one.
    void follow(bool force);

    // Points at the runner at `url` (the one on this computer when `local`) without following
    // it yet; its token is looked for once the follow starts.
    void point(std::optional<QString> url, bool local);

    // ---- What the runner says, applied ----
    // Never waits: the follow reads the next event as soon as this returns.
    void apply(const RunnerEvent &event, const Runner &runner);
    // The runner's first page of jobs; the jobs on screen that it lacks stay. Returns their ids.
    QList<QString> applyListing(QList<Job> listed);
    // The runner's status and job settings, as one change.
    void applyStatus(const RunnerStatus &status, const std::optional<JobSettings> &jobSettings);
    void applyRoutines(QList<RunnerRoutine> routines);
    void setConnection(const RunnerConnection &connection);
    // The runner answered: the answers kept from the last run give way to its own.
    void goLive();
    // Shows answers kept from the last run until the runner is live.
    void showKept(KeptAnswers::Restored restored);
    // Loads everything the mirror holds; driven by the follow when the stream connects.
    QCoro::Task<> loadOnConnect(Runner runner, CancellationToken cancel);
    // A cancelled `cancel` drops the answer, as a change of runner does.
    QCoro::Task<> loadGitHubWork(std::function<QCoro::Task<std::optional<GitHubWork>>()> loader,
                                 CancellationToken cancel = {});
    // Shows the answers kept for the runner at `url` until it is live. They are read on a
    // thread of their own; once the runner has answered, or another is followed, they are
    // dropped unseen.
    QCoro::Task<> loadKeptAnswers(QString url);
    // The answers kept for the next launch follow what the runner has said since: once the
    // live feed's jobs, inbox or conversations change, they are kept again within
    // keepAgainDelay, and at the latest before quitting.
    static constexpr std::chrono::milliseconds keepAgainDelay{10'000};
    QCoro::Task<> keepAgain();
    void keepBeforeQuit();
    // Brings the agent accounts up to date while live; never fails.
    QCoro::Task<> refreshAccounts();

    // Where the answers for the next launch are kept: "Talvo/runner-feed.json" in the
    // user's cache folder unless set otherwise.
    KeptAnswers &keptAnswers() { return m_kept; }

    void setOnFollow(std::function<void(bool local)> onFollow) { m_onFollow = std::move(onFollow); }
    // The job on screen's live transcript; none when no job view is open.
    void setLiveSession(LiveSession *session) { m_liveSession = session; }
    LiveSession *liveSession() const { return m_liveSession; }
    // Where the token of the runner on this computer is looked for (tests install their own).
    void setKeyringRead(KeyringRead read) { m_keyringRead = std::move(read); }
    // The address of the runner on this computer (tests point it at their own).
    void setLocalURL(QUrl url) { m_localURL = std::move(url); }

private:
    // feedfollow.cpp
    // Empties the mirror and points at the runner at `url` as one change. `fromAnother`: a
    // runner was followed before; its kept answers and workspace go too.
    void switchTo(const QString &url, bool local, bool fromAnother);
    // Sets the address and the token without telling anyone.
    void aim(std::optional<QString> url, bool local);
    QCoro::Task<> followSession(CancellationToken cancel, bool first);
    QCoro::Task<> pause(std::chrono::milliseconds duration, CancellationToken cancel);
    QCoro::Task<> pollMacChecks();
    // feedconnect.cpp
    QCoro::Task<> applyListedJobs(PreparedJobs listed, QList<QString> missing, Runner runner, CancellationToken cancel);
    // feedevents.cpp
    // Applies `first` and the events queued after it as one edit, until `slice` is spent:
    // the store tells its listeners once per slice. Returns a Connected event met on the way,
    // which the follow handles next.
    std::optional<RunnerEvent> applySlice(const RunnerEvent &first, RunnerEventStream &stream, const WorkSlice &slice,
                                          const Runner &runner);
    void applyWhole(const RunnerEvent &event, const Runner &runner);
    void reloadRoutines(const Runner &runner);
    // feedkept.cpp
    void keptAnswersChanged();
    void keptAnswersWritten(KeptAnswers::Kept kept);

    FeedStore &m_store;
    FollowedRunner &m_followed;
    Settings &m_settings;
    Parts m_parts;
    KeptAnswers m_kept;
    std::optional<KeptAnswers::Kept> m_keptNow; // what the file holds, once a connect kept it
    bool m_keptStale = false; // the feed has changed since
    QTimer m_keepAgain;
    KeyringRead m_keyringRead;
    QUrl m_localURL;
    std::function<void(bool)> m_onFollow = [](bool) {};
    QPointer<LiveSession> m_liveSession;
    std::optional<CancellationToken> m_loop; // cancels the follow task
    CancellationToken m_lifetime; // cancelled when the follow goes: ends the check poll
    bool m_started = false;
};

} // namespace talvo
