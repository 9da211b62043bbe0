#pragma once

#include "core/platform/cancellation.h"
#include "core/runner/runnerrequest.h"
// Nested records cannot be declared ahead; these two headers are small.
#include "core/records/api/sharing.h"
#include "core/records/maccheck.h"
#include "core/records/watch/plexumstatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace talvo {

class PhoneRelay;
class RunnerEventStream;
struct RunnerCall;
class RunnerPath;

enum class RunnerMode;
struct AccountSignIn;
struct AccountState;
struct Approval;
struct ConnectedApp;
struct ConversationPatchBody;
struct GatewayInvitation;
struct GitHubLogin;
struct GrantBody;
struct GitHubSignIn;
struct GitHubWork;
struct InboxAnswerBody;
struct InboxItem;
struct FileProposalBody;
struct FileProposalResult;
struct Job;
struct JobMessageBody;
struct JobSettings;
struct ModelOptions;
struct ModelSettings;
struct MoveBody;
struct PairedGatewayDevice;
struct PairedWatch;
struct PairingInvite;
struct PermissionAnswerBody;
struct PlanBody;
struct PlannedTurn;
struct ResearchDocument;
struct RunnerArtifact;
struct RunnerConversation;
struct RunnerGrants;
struct RunnerJobExtras;
struct RunnerMemory;
struct RunnerMemoryFound;
struct RunnerMemoryList;
struct RunnerPlugin;
struct RunnerRepo;
struct RunnerRoutine;
struct RunnerRule;
struct RunnerShares;
struct SphereMembership;
struct SpherePin;
struct RunnerStatus;
struct RunnerTurn;
struct StoppedJobs;
struct TranscriptDetail;
struct TranscriptPage;
struct WatchNotice;

// Where the runner is and how to identify to it. A plain value, copied freely; no call
// changes it. Every call builds its request with request(), sends it with data(), passes the
// answer through check() and decodes it (see runnerfetch.h for the shared steps).
struct Runner
{
    QUrl base; // http or https, may carry a path prefix
    std::optional<QString> token; // sent as "Authorization: Bearer <token>"
    std::optional<QString> refused; // the sentence for a 401 answer, instead of the generic one
    std::shared_ptr<PhoneRelay> relay; // when present, every request travels through it

    bool operator==(const Runner &) const = default;

    // "talvo-relay://mac": the base of a runner that is reached through the relay only.
    static const QUrl &relayPlaceholderBase();

    // The call's request: its path resolved below the base, the token, the JSON body.
    // Throws RunnerError (no status) for a base that is no URL, a refused id or a token that
    // cannot travel in a header.
    RunnerRequest request(const RunnerCall &call) const;

    // Moves one request to the runner and brings back the whole answer, whatever its status:
    // through the relay when there is one, refused at once for the relay placeholder without
    // a relay, over HTTP otherwise. Never retried. Throws RunnerTransportError, Cancelled,
    // the relay's own errors, or RunnerError for an answer above runnerSizeLimit.
    QCoro::Task<RunnerAnswer> data(RunnerRequest request, CancellationToken cancel = {}) const;

    // Lets 2xx answers and answers that did not come as HTTP pass, and throws the RunnerError
    // of any other answer: the refused sentence for a 401 when one is given, else the
    // runner's {"error": text}, else a fixed sentence with the status.
    static void check(const RunnerResponse &response, const std::optional<QByteArray> &body,
                      const std::optional<QString> &refused);

    // Opens GET v1/events. Reading starts at once and never waits for the consumer.
    RunnerEventStream events(std::chrono::milliseconds idleTimeout = std::chrono::seconds(60)) const;

    // The endpoints. Each sends one request, never retried, and throws what the transport, the
    // check or the decoding throws. Ids become one path segment each; "", "." and ".." are
    // refused before anything is sent. A read that says "nothing on 404" gives no value for
    // a 404 answer, and for a JSON null where its answer is optional.

    // Jobs (calls/jobcalls.cpp).
    QCoro::Task<QByteArray> jobs(CancellationToken cancel = {}) const; // the list with its extras, undecoded
    QCoro::Task<std::pair<Job, std::optional<RunnerJobExtras>>> job(QString id) const; // extras absent when unreadable
    QCoro::Task<Job> stopJob(QString id) const;
    QCoro::Task<Job> dismissJob(QString id) const;
    QCoro::Task<Job> startJob(QString id) const;
    QCoro::Task<void> deleteJob(QString id) const;
    QCoro::Task<Job> archiveJob(QString id, bool archived) const;
    QCoro::Task<Job> renameJob(QString id, QString title) const;
    // Words for a running job; answers the job as it stands after them.
    QCoro::Task<Job> messageJob(QString id, JobMessageBody body) const;
    // A grant travels only together with `runsOn`; no `runsOn` sends null.
    QCoro::Task<Job> setRunsOn(QString id, std::optional<QString> runsOn, std::optional<QString> grant) const;
    QCoro::Task<Job> setMode(QString id, RunnerMode mode) const;
    QCoro::Task<Job> answerPermission(QString id, PermissionAnswerBody body) const;
    QCoro::Task<QString> publishState(QString id) const; // the statement to approve
    QCoro::Task<QUrl> publishJob(QString id, Approval approval) const; // the pull request's address
    QCoro::Task<TranscriptPage> transcript(QString id, std::optional<qint64> after,
                                           CancellationToken cancel = {}) const;
    QCoro::Task<TranscriptDetail> transcriptDetail(QString id, qint64 entry) const;
    QCoro::Task<ResearchDocument> report(QString id) const;
    // Another agent, account or model for the job; only the fields given change.
    QCoro::Task<Job> moveJob(QString id, MoveBody body) const;
    // Files proposal `index` of the job's research report as an issue.
    QCoro::Task<FileProposalResult> fileProposal(QString id, qint64 index, FileProposalBody body) const;

    // Plans, conversation pages and the conversation list (calls/conversationcalls.cpp).
    QCoro::Task<PlannedTurn> startPlan(PlanBody body) const; // waits up to 120 s
    // An empty list for a 404 of the newest page (no `before`); a 404 of an older page throws.
    QCoro::Task<QList<RunnerTurn>> conversationTurns(qint64 limit, std::optional<QString> id,
                                                     std::optional<QString> before) const;
    // The list's answer undecoded; nothing on 404.
    QCoro::Task<std::optional<QByteArray>> conversations(qint64 limit, std::optional<QString> query,
                                                         CancellationToken cancel = {}) const;
    QCoro::Task<RunnerConversation> patchConversation(QString id, ConversationPatchBody body) const;
    QCoro::Task<void> deleteConversation(QString id) const;
    QCoro::Task<void> stopTurn(std::optional<QString> conversation) const;
    QCoro::Task<void> cancelPlan(std::optional<QString> conversation) const; // never fails

    // The inbox (calls/inboxcalls.cpp).
    // "done" or open; nothing on 404
    QCoro::Task<std::optional<QByteArray>> inbox(QString state, CancellationToken cancel = {}) const;
    QCoro::Task<InboxItem> answerInbox(QString id, QString answer, Approval approval) const;
    QCoro::Task<InboxItem> answerInbox(QString id, InboxAnswerBody body) const; // unsigned

    // Agent accounts and their sign-in (calls/accountcalls.cpp).
    QCoro::Task<AccountState> addAccount(QString agent, QString name, QString payer) const;
    QCoro::Task<AccountState> useOwnLogin(QString agent) const;
    QCoro::Task<void> removeAccount(QString id) const;
    QCoro::Task<AccountState> reserveAccount(QString id, bool lift) const;
    QCoro::Task<AccountSignIn> accountSignIn(QString id) const;
    QCoro::Task<AccountState> sendAccountSignInCode(QString id, QString code) const; // waits up to 75 s
    QCoro::Task<void> cancelAccountSignIn(QString id) const;

    // GitHub: the runner's login, repositories and work list (calls/githubcalls.cpp).
    QCoro::Task<std::optional<GitHubLogin>> gitHubLogin() const; // nothing on 404
    QCoro::Task<GitHubSignIn> startGitHubSignIn() const;
    QCoro::Task<void> cancelGitHubSignIn() const;
    QCoro::Task<QList<RunnerRepo>> repos() const;
    QCoro::Task<std::optional<GitHubWork>> gitHubWork(CancellationToken cancel = {}) const; // nothing on 404
    QCoro::Task<GitHubWork> refreshGitHubWork() const; // waits up to 150 s
    QCoro::Task<Job> startGitHubWork(QString id) const;

    // Job, model and permission settings (calls/settingscalls.cpp).
    QCoro::Task<JobSettings> jobSettings(CancellationToken cancel = {}) const;
    QCoro::Task<JobSettings> setAccountFailover(bool failover) const;
    QCoro::Task<ModelOptions> modelOptions() const;
    QCoro::Task<ModelSettings> saveModels(ModelSettings models) const;
    QCoro::Task<void> setDefaultMode(RunnerMode mode) const;
    QCoro::Task<QList<RunnerRule>> permissionRules() const;
    QCoro::Task<void> deletePermissionRule(QString id) const;

    // Sharing of this computer and of accounts, plug-ins and app connections
    // (calls/sharingcalls.cpp).
    QCoro::Task<std::optional<RunnerSharingMac>> sharingMac() const; // nothing on 404
    QCoro::Task<RunnerSharingMac> saveSharingSettings(RunnerSharingMac::Settings settings) const;
    // The same two as the runner wrote them, so that a page can send back keys it does not know.
    QCoro::Task<std::optional<QJsonObject>> sharingMacJSON() const; // nothing on 404
    QCoro::Task<QJsonObject> saveSharingSettingsJSON(QJsonObject settings) const;
    QCoro::Task<void> stopGuestJob(std::optional<QString> job) const;
    QCoro::Task<QList<RunnerMac>> sharingMacs() const; // empty on 404
    QCoro::Task<std::optional<RunnerShares>> shares() const; // nothing on 404
    QCoro::Task<std::optional<RunnerGrants>> grants() const; // nothing on 404
    // PUT v1/talvid/sharing/grants: one account's share; the answer is the grant as stored.
    QCoro::Task<RunnerGrants::Grant> saveGrant(GrantBody body) const;
    QCoro::Task<std::optional<QList<RunnerPlugin>>> plugins() const; // nothing on 404
    QCoro::Task<RunnerPlugin> setPlugin(QString id, bool enabled, std::optional<QMap<QString, QString>> config) const;
    QCoro::Task<std::optional<QList<ConnectedApp>>> connections() const; // nothing on 404

    // Approving devices and the signed removals (calls/devicecalls.cpp).
    QCoro::Task<QString> registerDevice(QString name, QString publicKey) const; // the device's id
    QCoro::Task<void> removeDevice(QString id, Approval approval) const;
    // The statement the runner wants approved, from its expected 403 refusal.
    QCoro::Task<QString> askToRemoveConnection(QString id) const;
    QCoro::Task<void> removeConnection(QString id, Approval approval) const;

    // Mac checks, in the order of one check (calls/checkcalls.cpp).
    QCoro::Task<std::optional<MacCheck>> nextMacCheck(QString mac, bool merge, bool apple) const;
    QCoro::Task<QByteArray> macCheckBundle(QString id) const; // the git bundle; waits up to 120 s
    QCoro::Task<MacCheck> postMacCheckResult(QString id, MacCheck::Report report) const;

    // Memory (calls/memorycalls.cpp).
    QCoro::Task<std::optional<RunnerMemoryList>> memory() const; // nothing on 404
    QCoro::Task<RunnerMemoryFound> findMemories() const; // waits up to 150 s
    QCoro::Task<RunnerMemory> rememberSuggestion(QString id) const;
    QCoro::Task<void> dismissMemorySuggestion(QString id) const;
    QCoro::Task<void> deleteMemory(QString id) const;

    // Status, stop-all, watches, routines and Plexum (calls/statuscalls.cpp).
    QCoro::Task<RunnerStatus> status(CancellationToken cancel = {}) const;
    QCoro::Task<StoppedJobs> stopAll() const;
    QCoro::Task<QList<PairedWatch>> watches() const;
    QCoro::Task<void> removeWatch(QString id) const;
    QCoro::Task<std::optional<QList<RunnerRoutine>>> routines(CancellationToken cancel = {}) const; // nothing on 404
    QCoro::Task<RunnerRoutine> setRoutineEnabled(QString id, bool enabled) const;
    QCoro::Task<void> runRoutine(QString id) const;
    QCoro::Task<void> deleteRoutine(QString id) const;
    QCoro::Task<std::optional<PlexumStatus>> plexumStatus(CancellationToken cancel = {}) const; // nothing on 404
    // The Plexum sign-in and the connection (calls/plexumcalls.cpp).
    QCoro::Task<PlexumSignIn> signInPlexum(PlexumStatus::Server server) const;
    QCoro::Task<void> cancelPlexumSignIn() const;
    QCoro::Task<void> disconnectPlexum() const;
    // Answers or puts off a notice of one of the runner's watches; the notice as it is now.
    QCoro::Task<WatchNotice> answerNotice(QString id, std::optional<QString> answer,
                                          std::optional<QDateTime> later) const;

    // Phone pairing, on the runner on this computer only (calls/pairingcalls.cpp).
    QCoro::Task<GatewayInvitation> invitePhone(PairingInvite invite) const;
    QCoro::Task<QList<PairedGatewayDevice>> pairedDevices(CancellationToken cancel = {}) const; // a 200 answer only
    // Whether the runner revoked the device: true for 204, false for any other 2xx answer.
    QCoro::Task<bool> revokePairedDevice(QString id) const;

    // The Talvosphere (calls/spherecalls.cpp). The membership is nothing when this Talvo is
    // in no workspace (the runner answers null).
    QCoro::Task<std::optional<SphereMembership>> sphereMembership(CancellationToken cancel = {}) const;
    // Drops the membership.
    QCoro::Task<void> leaveSphere() const;
    // The owner keys the runner pinned; null reads as none. Each pin is read on its own: one
    // that does not decode is dropped (and logged), so it cannot hide the others.
    QCoro::Task<QList<SpherePin>> spherePins() const;
    // Trusts `fingerprint` as the owner's key from now on. The owner is one segment under
    // "pins": "", "." and ".." are refused before anything is sent.
    QCoro::Task<void> trustPin(QString owner, QString fingerprint) const;
    // One JSON request under "v1/talvid/sphere": an answer that is not a JSON object reads
    // as an empty one.
    QCoro::Task<QJsonObject> sphereJSON(QByteArray method, RunnerPath path, QJsonObject body) const;

    // Artifacts (calls/artifactcalls.cpp).
    QCoro::Task<std::optional<RunnerArtifact>> artifact(QString id,
                                                        CancellationToken cancel = {}) const; // nothing on 404
    // One file of a version, with the answer's status unchecked: the caller reads it.
    // Empty and "." pieces of `path` are dropped, ".." is refused.
    QCoro::Task<RunnerAnswer> artifactFile(QString id, qint64 version, QString path,
                                           CancellationToken cancel = {}) const;
};

} // namespace talvo
