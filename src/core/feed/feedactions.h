#pragma once

// The user's actions on the runner: each finds the runner through one FeedAction, sends one
// request and applies the answer to the mirror at once, so that views need not wait for the
// event stream. Failures are thrown as RunnerError sentences.

#include "core/records/api/modelsettings.h"
#include "core/records/api/runnermode.h"
#include "core/records/api/runnerpermission.h"
#include "core/records/watch/plexumstatus.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace talvo {

class ConversationList;
class ConversationModel;
class FeedInbox;
class FeedJobs;
class FeedPermissions;
class FeedStore;
class JobAlerts;
class MacDevice;
class RunnerSource;

class FeedActions : public QObject
{
    Q_OBJECT
public:
    // What the answers change besides the store.
    struct Parts
    {
        FeedJobs &jobs;
        JobAlerts &jobAlerts;
        FeedInbox &inbox;
        FeedPermissions &permissions;
        ConversationList &conversations;
        ConversationModel &conversation;
        MacDevice &device;
    };

    FeedActions(FeedStore &store, const RunnerSource &source, Parts parts, QObject *parent = nullptr);

    // Where the runner is, in words: "This computer", the host it reported, the first label
    // of its address's host, else "The runner".
    QString placeName() const;
    // Fetches a job the feed does not hold yet and puts it in its place by creation. From the
    // followed runner, a job already asked for is not asked again until the answer comes, and
    // one it answered 404 for throws that sentence without a request until the runner changes.
    QCoro::Task<> loadJob(QString id, std::optional<Runner> runner = std::nullopt);
    // "Confirm" to an item whose words ask for a confirmation is signed by this computer.
    QCoro::Task<> answerInbox(QString id, std::optional<QString> answer, std::optional<bool> done = std::nullopt,
                              std::optional<QDateTime> later = std::nullopt);
    QCoro::Task<> answerWatchNotice(QString id, std::optional<QString> answer,
                                    std::optional<QDateTime> later = std::nullopt);
    // Answers the job's pending permission request, whichever it is now; the record is marked
    // with the outcome.
    QCoro::Task<> answerPermission(QString job, RunnerPermission::Decision decision, std::optional<QString> message);
    // Puts the open permission record "<job>/<permission>" off for an hour.
    void snoozePermission(const QString &record);
    // Never throws: the outcome lands in the conversations' stop problem.
    QCoro::Task<> stopTurn(std::optional<Runner> runner = std::nullopt);
    QCoro::Task<> archiveJob(QString id, bool archived);
    QCoro::Task<> renameJob(QString id, QString title);
    QCoro::Task<> deleteJob(QString id);
    QCoro::Task<> setMode(QString id, RunnerMode mode);
    QCoro::Task<> startGitHubWork(QString id);
    // The item leaves the GitHub boards for as long as the feed lives.
    void putOffGitHubWork(const QString &id);
    // Never throws; keeps the newer list.
    QCoro::Task<> refreshGitHubWork();
    // The three runner settings.
    QCoro::Task<> saveAccountFailover(bool failover);
    QCoro::Task<> saveModels(ModelSettings models);
    QCoro::Task<> saveDefaultMode(RunnerMode mode);
    // Stores the Plexum status a page read, only while the runner followed when it asked
    // (`askedAt`, a runnerChanges() count) is still the one followed.
    void setPlexum(PlexumStatus status, qint64 askedAt);

private:
    void setStopProblem(std::optional<QString> problem);

    FeedStore &m_store;
    const RunnerSource &m_source;
    Parts m_parts;
    QSet<QString> m_loadingJobs;
    QHash<QString, QString> m_missingJobs; // id -> the runner's sentence
    qint64 m_missingChanges = -1; // the runner the missing ids were told by
};

} // namespace talvo
