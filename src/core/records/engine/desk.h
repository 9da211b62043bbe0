#pragma once

// The state of the engine's desk, the part of the runner that talks with the user, plans
// work and runs jobs, with its small value records. The desk's behaviour belongs to the
// runner: the application keeps the layout so that the shared vocabulary stays whole.

#include "core/records/account.h"
#include "core/records/applecheck.h"
#include "core/records/checkrun.h"
#include "core/records/deskstep.h"
#include "core/records/desktalk.h"
#include "core/records/engine/accountstore.h"
#include "core/records/engine/acp.h"
#include "core/records/engine/board.h"
#include "core/records/engine/failurerecord.h"
#include "core/records/engine/handles.h"
#include "core/records/engine/researchtools.h"
#include "core/records/inbox/inboxitem.h"
#include "core/records/job.h"
#include "core/records/outgoing.h"
#include "core/records/permission.h"
#include "core/records/plexumuse.h"
#include "core/records/publish.h"
#include "core/records/pullrequest.h"
#include "core/records/turn.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace talvo {

struct Failures;
struct IssueSync;
struct JobStore;
struct MoveTarget;
struct Restarts;
struct WorktreeCleanup;
class Vault;

// The picture of the world that the desk plans from.
struct Briefing
{
    // One other place where work runs.
    struct Place
    {
        QString name;
        QList<Job> jobs;
        QList<InboxItem> inbox;
        QList<AccountState> accounts;
        bool operator==(const Place &) const = default;
    };

    QList<Turn> turns; // the conversation so far
    QList<Place> places;
    QList<AccountState> accounts;
    QMap<QString, QList<QString>> settingModels; // allowed models, by setting
    QMap<QString, QList<QString>> settingEfforts;
    QMap<QString, QMap<QString, QList<QString>>> settingModelEfforts; // by setting and model
    qint64 maxRunning = 0;
    QDateTime now;
    QList<FailureRecord> failures;

    bool operator==(const Briefing &) const = default;
};

namespace Rounds {

// The result of one check command run for a job's round.
struct Check
{
    QString command;
    bool passed = false;
    QString output;
    QList<QString> problems;
    QList<QString> notes;
    std::optional<QList<QString>> failing; // the failing tests, when known
    QMap<QString, QString> said;
    bool appleUnbuilt = false; // set when the Apple build was left out
    bool operator==(const Check &) const = default;
};

} // namespace Rounds

// Measures a round against its limit; times are in seconds.
struct RoundClock
{
    double limit = 0;
    QDateTime started;
    double waited = 0; // time spent waiting so far
    std::optional<QDateTime> since; // when the current wait began; absent when not waiting
    bool operator==(const RoundClock &) const = default;
};

struct RoundTimer
{
    RoundClock clock;
    TaskHandle task;
};

// The limits the desk applies to every job; times are in seconds.
struct JobLimits
{
    double round = 0;
    double job = 0;
    double testRun = 0;
    qint64 maxTurns = 0;
    qint64 denials = 0; // the most permission denials allowed
    bool operator==(const JobLimits &) const = default;
};

namespace Integrity {

// The result of checking a job's work.
struct Report
{
    QList<QString> problems;
    QList<QString> notes;
    bool operator==(const Report &) const = default;
};

} // namespace Integrity

struct Desk
{
    using Talk = DeskTalk;

    // One action that the desk asks another place to carry out.
    struct Remote
    {
        struct SettleCase
        {
            QString item;
            QString words;
            bool operator==(const SettleCase &) const = default;
        };
        struct TellCase
        {
            QString job;
            QString words;
            bool operator==(const TellCase &) const = default;
        };
        struct DismissCase
        {
            QString job;
            bool operator==(const DismissCase &) const = default;
        };
        struct StartNowCase
        {
            QString job;
            bool operator==(const StartNowCase &) const = default;
        };
        struct LiftReserveCase
        {
            QString account;
            bool operator==(const LiftReserveCase &) const = default;
        };

        std::variant<SettleCase, TellCase, DismissCase, StartNowCase, LiftReserveCase> value;

        bool operator==(const Remote &) const = default;
    };

    struct RoomWatch
    {
        std::weak_ptr<Desk> desk;
        bool watching = false;
        TaskHandle wake;
        std::optional<QDateTime> at;
        QMap<QString, TaskHandle> retries;
    };

    // The user's answer to the question the assistant asked, sent along with a message.
    struct Answer
    {
        QString question;
        QString option;
    };

    struct SettingOptions
    {
        QMap<QString, QList<QString>> models;
        QMap<QString, QList<QString>> efforts;
        QMap<QString, QMap<QString, QList<QString>>> modelEfforts;
    };

    struct UpdateWait
    {
        Job job;
        QString prompt;
        std::optional<QString> resume;
        std::optional<QString> notice;
    };

    struct RanHere
    {
        qint64 commits = 0;
        qint64 unpublished = 0;
    };

    struct XcodeBuildCandidate
    {
        std::optional<QString> tag;
        QString head;
        std::optional<QString> reason;
    };

    template<class T>
    using Async = QCoro::Task<T>;
    using Seconds = std::chrono::duration<double>;
    using Lists = QMap<QString, QList<QString>>;

    Desk() = default;
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    // What the assistant says and the conversation.
    Talk talk;
    QList<Turn> turns;
    std::function<void(const Turn &)> onTurnChange;
    std::function<void(const DeskStep &)> onStepChange;
    std::shared_ptr<ResearchTools> researchTools;
    std::optional<QString> replyDetails;
    bool researchedThisTurn = false;
    QList<QString> justStarted;

    // Jobs, accounts, finished jobs and replies.
    QList<Job> jobs;
    const std::shared_ptr<AccountStore> accounts;
    std::function<void(const Job &)> onFinish;
    std::function<void(const QString &, bool)> onReply;

    // Reaching other places.
    std::function<QList<Briefing::Place>()> elsewhere;
    std::function<Async<QMap<QString, QString>>(QList<QString>)> stopElsewhere;
    std::function<Async<Job>(QString, MoveTarget, std::optional<QString>)> moveElsewhere;
    std::function<bool()> plansElsewhere;
    std::function<Async<Talk>(QString, std::optional<Answer>)> planElsewhere;
    std::function<Async<Talk>(QString, std::optional<Answer>, QList<QString>)> planElsewhereWithAttachments;
    std::function<Async<void>()> cancelElsewhere;
    std::function<Async<bool>(QString, bool)> liftElsewhereReserve;

    // Model and effort options.
    Lists settingModels;
    Lists settingEfforts;
    QMap<QString, Lists> settingModelEfforts;
    bool settingOptionsLoaded = false;
    std::function<Async<std::optional<SettingOptions>>()> loadSettingOptions;

    // Planning models and time budgets.
    std::function<QList<std::shared_ptr<BrainAdapter>>(std::optional<QString>, std::optional<QString>, Vault &)>
        makeBrain;
    Seconds patience{};
    Seconds turnBudget{};

    // The turn being answered.
    qint64 asking = 0;
    std::optional<QString> pending;
    std::optional<QString> conversationTurn;
    bool stopRequested = false;

    // Job changes and the rewording of inbox items.
    std::function<void(const Job &)> onJobChange;
    QList<InboxItem> inbox;
    std::function<void(const InboxItem &)> onInboxChange;
    bool rewritesInbox = false;
    double rewritePatience = 0;
    QMap<QString, InboxRewrite> rewrites; // by inbox item id
    QSet<QString> rewriting;

    // The orchestrator's bookkeeping.
    QList<OrchestratorEvent> orchestratorEvents;
    TaskHandle orchestratorWake;
    bool orchestratorRunning = false;
    bool orchestratorPreempted = false;
    std::optional<QDateTime> orchestratorHour;
    qint64 orchestratorTurnsThisHour = 0;
    QMap<QString, QList<QDateTime>> orchestratorActions;
    QMap<QString, QString> orchestratorSignatures;
    bool orchestrating = false;
    std::optional<QString> orchestratorTurnID;
    QSet<QString> orchestratorJobIDs;
    QList<OrchestratorEvent> currentOrchestratorEvents;

    // Hand-over for a runner update.
    bool drainingForUpdate = false;
    QMap<QString, TaskHandle> handovers;
    QMap<QString, UpdateWait> updateWaiting;
    QSet<QString> updatePreparing;
    QSet<QString> wrappingUp;
    const std::shared_ptr<Restarts> restarts;
    QList<QString> wentDown;
    std::function<void()> retryUpdate; // empty when there is nothing to retry

    // The job store, repositories and board; the issue sync and failure log, made on first use.
    const std::shared_ptr<JobStore> store;
    QList<QString> repos;
    std::optional<Board> board;
    std::shared_ptr<IssueSync> issueSync;
    std::shared_ptr<Failures> failureLog;

    // Waiting and starting jobs.
    QList<Job> waiting;
    qint64 maxRunning = 0;
    QSet<QString> startingUp;
    QSet<QString> scheduled;
    QSet<QString> keptWaiting;
    QMap<QString, PullRequestStatus::State> pullRequestStates;
    TaskHandle startWhenTimer;
    Seconds startWhenEvery{};
    std::function<QDateTime()> clock;
    std::function<Async<std::optional<PullRequestStatus::State>>(QString, qint64)> pullRequestState;

    // Agents, their asks and their ends, mostly by job id.
    QMap<QString, QString> routes;
    QMap<QString, std::shared_ptr<AgentRun>> agents;
    const std::shared_ptr<WorktreeCleanup> cleanup;
    QHash<const AgentRun *, std::shared_ptr<AgentRun>> stopping; // by object identity
    QSet<QString> ending;
    QSet<QString> finishing;
    QMap<QString, RanHere> ranHere;
    QSet<QString> pickedUp;
    QSet<QString> asked;
    QSet<QString> committingRound;
    QMap<QString, QString> roundMessage;
    QMap<QString, QList<Publish::Finding>> publishFindings; // by job id
    QMap<QString, QList<QString>> handoffs;
    QMap<QString, RoundTimer> roundTimers;
    QMap<QString, RoundTimer> jobTimers;
    QSet<QString> waitingForUser;
    QMap<QString, QString> failures;
    QMap<QString, qint64> denials;
    QMap<QString, TaskHandle> afterTurns;
    QSet<QString> limited;
    QMap<QString, QString> takeovers;
    QMap<QString, TaskHandle> setups;

    // Operations on worktrees, commits and checks.
    std::function<Async<std::optional<QList<QString>>>(QString, qint64)> issueFiles;
    std::function<Async<Job>(Job)> prepare;
    std::function<std::shared_ptr<AgentRun>(Job, std::optional<QUrl>, std::optional<QString>)> makeAgent;
    std::function<std::optional<AgentMCP>(Job)> openBroker;
    std::function<void(QString)> closeBroker;
    std::function<Async<std::optional<qint64>>(QString, QString)> countCommits;
    std::function<Async<QList<QString>>(QString)> changedFiles;
    std::function<Async<std::optional<qint64>>(QString, QString, QString)> countUnpushed;
    std::function<Async<QString>(Job, QString)> fetchBase;
    std::function<Async<bool>(QString, QString, QString)> moveWorktree;
    std::function<Async<bool>(QString, QString, QString, QString)> samePatch;
    JobLimits limits;
    std::function<std::optional<AppleCheck::Tool>()> appleTool;
    std::function<Async<Rounds::Check>(QString, QString, double, QMap<QString, std::optional<QString>>)> runCheck;
    std::function<Async<std::optional<PlexumUse::Stamps>>(QString, QString)> readStamps;
    std::function<Async<Integrity::Report>(Job)> integrity;

    // Publishing, reviews and remote answers.
    std::function<Async<QUrl>(Job, QString, Publish::Hooks)> publishOnItsOwn;
    std::function<Async<QUrl>(Job, QString, std::function<Async<void>(QString)>, Publish::Hooks)> publishByHand;
    std::function<Async<QUrl>(Job, CheckRun)> postReview;
    std::function<void(Job, QString, QString)> quoteReview; // throws to refuse
    std::function<std::optional<QList<QString>>(Job)> securityPaths;
    std::function<Async<std::optional<QString>>(Job, PermissionDecision, std::optional<QString>)> answerElsewhere;
    std::function<Async<std::optional<QString>>(Job, PermissionMode)> modeElsewhere;
    std::function<Async<void>(Remote)> actElsewhere;
    std::function<Async<std::optional<QString>>(QString)> reviewedHead;
    std::function<Async<QUrl>(Job, CheckRun)> postCheck;
    std::function<Async<QList<Publish::Finding>>(Job, QString)> scanForMerge;
    std::function<Async<void>(Job, MacCheck)> mergePullRequest;
    std::function<Async<QString>(Job, QList<QString>)> fileReviewFollowUps;

    // Xcode build tags.
    std::function<Async<XcodeBuildCandidate>(QString)> xcodeBuildCandidate;
    std::function<Async<void>(QString, QString, QString)> createXcodeBuildTag;
    Seconds xcodeBuildInterval{};
    TaskHandle pendingXcodeBuildTask;
    QSet<QString> pendingXcodeBuildBatches;

    // Mac checks.
    std::function<void(const MacCheck &)> onCheckChange;
    QSet<QString> cloudRecovering;
    std::function<Async<QString>(Job, QString)> cloudRebase;
    QSet<QString> finishingChecks;
    bool queuesMacChecks = false;
    std::function<Async<std::optional<QString>>(QString)> worktreeHead;
    std::function<Async<QByteArray>(MacCheck)> bundleCommits;
    std::function<Async<std::optional<QString>>(QString)> worktreeStatus;
    QMap<QString, QString> appleLogs;

    // The vault, board reader, lead factory, lead folder and the planning task.
    std::shared_ptr<Vault> vault;
    std::function<Async<Board>(QList<QString>)> readBoard;
    std::function<QList<std::shared_ptr<LeadAdapter>>(std::optional<QString>)> makeLead;
    QUrl leadRoot;
    TaskHandle planning;
};

} // namespace talvo
