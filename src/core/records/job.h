#pragma once

// The runner's record of one task that a coding agent works on. Talvo never changes a
// job: a newer copy from the runner replaces the old one whole, matched by `id`.

#include "core/records/coding/jsonview.h"
#include "core/records/connectionuse.h"
#include "core/records/jobparts.h"
#include "core/records/maccheck.h"
#include "core/records/outgoing.h"
#include "core/records/permission.h"
#include "core/records/plan.h"
#include "core/records/plexumuse.h"
#include "core/records/publishstep.h"
#include "core/records/pullrequest.h"
#include "core/records/review.h"
#include "core/records/startcondition.h"
#include "core/records/xcodecloud.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// Fields marked "carried" belong to the runner: Talvo only decodes, keeps, compares and
// encodes them.
struct Job
{
    using Status = JobStatus;
    using Waiting = JobWaiting;
    using Stalled = JobStalled;
    using Move = JobMove;

    QString id;
    QString request; // what the user asked for, in the user's words
    QString agent; // "claude", "codex", "cursor"
    QString account;
    QString repo; // owner "/" name
    QString branch; // the job's own working branch
    std::optional<QString> base; // absent: the repository's default branch
    std::optional<qint64> pr;
    Plan::Kind kind = Plan::Kind::investigate;
    QString task; // may be empty
    std::optional<QString> title;
    Status status = Status::queued;
    QString step; // what it is doing now
    QString summary; // shown when it has ended
    std::optional<QString> session;
    QDateTime created = QDateTime::currentDateTimeUtc();
    std::optional<QDateTime> started;
    std::optional<QDateTime> finished;
    std::optional<qint64> commits;
    std::optional<QString> published; // web address of the published work
    std::optional<qint64> pushed; // commits already pushed at the last publishing
    std::optional<QString> publishError;
    std::optional<QList<QString>> summaries;
    std::optional<qint64> issue;
    std::optional<qint64> fromPR;
    std::optional<qint64> rounds;
    std::optional<qint64> round;
    std::optional<QString> check; // the check that tells when the job is done
    std::optional<QString> model; // absent: the account's default
    std::optional<Plan::Complexity> complexity;
    std::optional<QString> effort;
    std::optional<bool> report;
    std::optional<QList<QString>> reads; // carried
    std::optional<QMap<QString, QString>> readCommits; // carried
    std::optional<QList<QString>> notes; // what the user told the agent while it ran
    std::optional<JobStage::ID> phase;
    std::optional<PublishStep> publishStep;
    std::optional<PullRequestStatus> pullRequest;
    std::optional<QString> pullRequestError;
    std::optional<QDateTime> dismissed;
    std::optional<QString> reviewing; // present while a review is under way
    std::optional<Review> review;
    std::optional<QString> reviewError;
    std::optional<bool> securityReviewRequired; // carried
    std::optional<QString> securityReviewing;
    std::optional<Review> securityReview;
    std::optional<QString> securityReviewError;
    std::optional<Review> generalReview;
    std::optional<qint64> reviewCapacityRetries; // carried
    std::optional<qint64> extraReviews; // extra review rounds granted
    std::optional<QString> reviewOf; // for a review job: the job it reviews
    std::optional<bool> securityReviewJob; // carried
    std::optional<QList<QString>> files;
    std::optional<QString> lead; // carried
    std::optional<QString> batch; // carried
    std::optional<QString> build; // carried
    std::optional<QDateTime> buildSettled; // carried
    std::optional<QString> claim; // carried
    std::optional<QList<Outgoing>> outgoing; // in the runner's order
    std::optional<QList<QString>> attachments;
    std::optional<QList<QString>> systemAttachments;
    std::optional<QString> startCommit;
    std::optional<qint64> firstSwiftBuildSeconds; // carried
    std::optional<QString> limit; // carried
    std::optional<Plan::Question> question;
    std::optional<XcodeCloud> xcodeCloud;
    std::optional<QString> xcodeCloudError;
    std::optional<MacCheck> macCheck;
    std::optional<QString> mergeError;
    std::optional<QString> rebasedOnto; // carried
    std::optional<QList<QDateTime>> rebases; // carried
    std::optional<QString> rebasedFrom; // carried
    std::optional<MacCheck> appleCheck; // carried
    std::optional<MacCheck> appleRan; // carried
    std::optional<QList<ConnectionUse>> connectionUses;
    std::optional<PlexumUse> plexum;
    std::optional<QList<Move>> moves; // the last one is shown
    std::optional<Waiting> waiting;
    std::optional<QString> followUpOf;
    std::optional<QString> reason; // why it failed, stopped or was interrupted
    std::optional<QString> nextStep; // what the user can do next
    std::optional<QDateTime> resumesAt;
    std::optional<Stalled> stalled;
    std::optional<QList<StartCondition>> startWhen;
    std::optional<PermissionMode> mode;
    std::optional<Permission> permission;

    bool operator==(const Job &) const = default;
};

void decodeJson(const QJsonValue &json, Job &value);
void decodeJson(const JsonView &json, Job &value);
QJsonValue encodeJson(const Job &value);

} // namespace talvo
