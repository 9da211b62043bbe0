/*
 * Derives the stage list of a job's pipeline, with a state, detail and reason for each stage, and
 * the position the job has reached. The list is first built with every stage upcoming; then the
 * job's status sets the stages around its current one. For a published job, the pull request,
 * Talvo's review, the Mac check and Xcode Cloud refine the later stages, and a dismissal comes
 * last. Later passes overwrite what earlier ones set, so their order is part of the result. The
 * position is read from the final states.
 */
#include "core/records/jobstages.h"

#include "core/records/characters.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/maccheckrules.h"
#include "core/records/reviewrules.h"

namespace talvo {

namespace {

using ID = JobStage::ID;
using State = JobStage::State;
using Detail = std::optional<QString>;

// Holds the list while the passes below mark it. Marking a stage that isn't in the list does
// nothing, which lets callers mark the optional Check and Xcode Cloud stages without testing for
// them first.
class StageList
{
public:
    QList<JobStage> stages;

    // The index of the first stage with this id, or -1.
    qsizetype indexOf(ID id) const
    {
        for (qsizetype i = 0; i < stages.size(); ++i) {
            if (stages.at(i).id == id)
                return i;
        }
        return -1;
    }

    // Sets the state, replaces the detail only when one is given, and sets or clears the reason.
    void mark(ID id, State state, const Detail &detail = std::nullopt, const Detail &reason = std::nullopt)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return;
        JobStage &stage = stages[i];
        stage.state = state;
        if (detail)
            stage.detail = detail;
        stage.reason = reason;
    }

    void markStateOnly(ID id, State state)
    {
        const qsizetype i = indexOf(id);
        if (i >= 0)
            stages[i].state = state;
    }

    // Changes states only, so details and reasons stay. An index past the end touches nothing, so
    // a caller may pass the index after the last stage; a negative one starts at 0.
    void markStatesFrom(qsizetype first, State state)
    {
        for (qsizetype i = qMax<qsizetype>(first, 0); i < stages.size(); ++i)
            stages[i].state = state;
    }
};

// A recorded phase wins over what the status suggests. Without one, a job that ended before it
// started is placed at Prepare, so that its failure shows there and not at Work.
ID currentStage(const Job &job)
{
    if (job.phase)
        return *job.phase;
    if (job.status == Job::Status::queued)
        return ID::prepare;
    // A done or published job must have got past Prepare, even when no start is recorded, so it
    // falls through to Work.
    if (!job.started && job.status != Job::Status::done && !job.published)
        return ID::prepare;
    return ID::work;
}

// What a publication under way is doing; `ready` names a publication not yet started.
QString publishingDetail(const std::optional<PublishStep> &step, const QString &ready)
{
    if (!step)
        return ready;
    switch (*step) {
    case PublishStep::scan:
        return QStringLiteral("Secret scan");
    case PublishStep::push:
        return QStringLiteral("Secret scan clean · pushing commits");
    case PublishStep::pullRequest:
        return QStringLiteral("Commits pushed · opening pull request");
    }
    // The fallback for a step value that the switch doesn't name.
    return ready;
}

// Builds the stages in the order they are shown, which the index arithmetic in stages() relies on:
// what comes before the current stage is done, what comes after it can be skipped. Check and Xcode
// Cloud are present only when the job has them, so an index isn't fixed: Publish is at 3 with a
// check and at 2 without.
QList<JobStage> pipeline(const Job &job, bool live, ID current)
{
    const qint64 round = job.round.value_or(1);
    // The total is never below the round itself: round 3 with 2 planned rounds reads "Round 3 of
    // 3", and a job with neither value reads "Round 1 of 1".
    QString work = QStringLiteral("Round %1 of %2").arg(round).arg(qMax(round, job.rounds.value_or(1)));
    if (live && current == ID::work && !job.step.isEmpty())
        work += QStringLiteral(" · ") + job.step;

    QList<JobStage> list{
        {ID::prepare, QStringLiteral("Prepare"), State::upcoming, QStringLiteral("Clone and worktree"), {}},
        {ID::work, QStringLiteral("Work"), State::upcoming, work, {}},
    };
    // A check of nothing but white space counts as no check, so no stage is shown for it.
    if (job.check && !job.check->trimmed().isEmpty())
        list.append({ID::check, QStringLiteral("Check"), State::upcoming, *job.check, {}});
    list.append({ID::publish,
                 QStringLiteral("Publish"),
                 State::upcoming,
                 QStringLiteral("Secret scan, push and pull request"),
                 {}});
    list.append({ID::review, QStringLiteral("Review"), State::upcoming, QStringLiteral("Waiting for review"), {}});
    if (job.xcodeCloud)
        list.append({ID::cloud, QStringLiteral("Xcode Cloud"), State::upcoming, {}, {}});
    // The pull request's own base comes first, since that is the branch it merges into; the job's
    // base is used only until there is a pull request.
    const QString into = job.pullRequest ? job.pullRequest->base : job.base.value_or(QStringLiteral("dev"));
    list.append({ID::merged, QStringLiteral("Merged into ") + into, State::upcoming, {}, {}});
    return list;
}

// Used only once Talvo's review has approved, because the status line covers the Mac check and the
// merge that follow that approval.
void markMergeStep(StageList &list, const Job &job)
{
    const MacCheckStatusLine line = macCheckStatusLine(job);
    list.mark(ID::merged, line.state, line.detail, line.reason);
}

// Review and Merged of a published job, by its pull request and then by Talvo's own review.
void markReviewAndMerge(StageList &list, const Job &job)
{
    using Decision = PullRequestStatus::Review;
    const bool approvedByTalvo = job.review && job.review->verdict == Review::Verdict::approved;
    const std::optional<Decision> decision = job.pullRequest ? job.pullRequest->reviewDecision : std::nullopt;

    // A merged or closed pull request settles both stages, so these two cases return before any
    // review still recorded on the job is looked at.
    if (job.pullRequest && job.pullRequest->state == PullRequestStatus::State::merged) {
        QString detail;
        // The decision on the pull request names the outcome before Talvo's verdict does. "Merged
        // without review" needs both to be missing.
        if (decision == Decision::approved)
            detail = QStringLiteral("Approved");
        else if (decision == Decision::changesRequested)
            detail = QStringLiteral("Review complete");
        else if (!job.review)
            detail = QStringLiteral("Merged without review");
        else
            detail = approvedByTalvo ? QStringLiteral("Approved by Talvo") : QStringLiteral("Talvo requested changes");
        list.mark(ID::review, State::done, detail);
        list.mark(ID::merged, State::done);
        return;
    }
    if (job.pullRequest && job.pullRequest->state == PullRequestStatus::State::closed) {
        list.mark(ID::review, State::failed, std::nullopt, QStringLiteral("Pull request closed without merging."));
        list.mark(ID::merged, State::skipped);
        return;
    }
    // An approval on the pull request finishes Review by itself. The Mac check line is shown only
    // when Talvo approved too; otherwise the merge is simply waited for.
    if (decision == Decision::approved) {
        list.mark(ID::review, State::done, QStringLiteral("Approved"));
        if (approvedByTalvo)
            markMergeStep(list, job);
        else
            list.mark(ID::merged, State::current, QStringLiteral("Waiting to merge"));
        return;
    }
    // Merged is left as it was, upcoming for a job whose stages haven't gone that far.
    if (decision == Decision::changesRequested) {
        list.mark(ID::review, State::failed, QStringLiteral("Changes requested"),
                  QStringLiteral("The reviewer requested changes."));
        return;
    }
    // From here on the pull request gives no decision, so Talvo's review decides. A review under
    // way comes before a recorded verdict, so an earlier round's result isn't shown as the present
    // one.
    if (job.reviewing) {
        list.mark(ID::review, State::current, QStringLiteral("Talvo is reviewing"));
    } else if (approvedByTalvo) {
        list.mark(ID::review, State::done, QStringLiteral("Approved by Talvo"));
        markMergeStep(list, job);
    } else if (job.review) {
        list.mark(ID::review, State::failed, QStringLiteral("Changes requested"),
                  gaveUp(*job.review) ? handOffText(*job.review) : QStringLiteral("Talvo requested changes."));
    } else if (job.reviewError) {
        const QString &error = *job.reviewError;
        // An error leaves the stage current, not failed, because the review is still awaited. An
        // error that already starts with the waiting words is shown as it is, to avoid saying
        // "waiting" twice. The match is on the text, so the two wordings must stay the same.
        list.mark(ID::review, State::current,
                  error.startsWith(QStringLiteral("Waiting for an account with room"))
                      ? error
                      : QStringLiteral("Waiting for review · ") + error);
    } else {
        list.mark(ID::review, State::current,
                  job.pullRequest ? QStringLiteral("Waiting for review") : QStringLiteral("Waiting for GitHub status"));
    }
}

// Requires job.xcodeCloud to be set, as it is dereferenced without a test; the caller checks it.
void markCloud(StageList &list, const Job &job, bool live)
{
    const XcodeCloud &cloud = *job.xcodeCloud;
    // The head of the pull request is preferred, with the last pushed commit as the fallback when
    // no head is known.
    const std::optional<QString> commit = job.pullRequest && job.pullRequest->head ? job.pullRequest->head
                                                                                   : lastPushedCommit(job);
    State state = State::current;
    // A result counts only for the commit that is now at the head. After a new push, the old pass
    // or failure no longer matches and the stage goes back to pending.
    if (commit && *commit == cloud.head) {
        if (cloud.state == XcodeCloud::State::failed) {
            // A pass with an error recorded on the job isn't taken as done: the stage stays
            // current and shows that error as its reason.
            state = State::failed;
        } else if (cloud.state == XcodeCloud::State::passed && !job.xcodeCloudError) {
            list.mark(ID::cloud, State::done, QStringLiteral("Passed"));
            return;
        }
    }
    QString detail;
    // The conflict text replaces only the detail. A failed state found above stays failed.
    if (cloud.conflict && live)
        detail = QStringLiteral("Xcode Cloud: waiting for a rebase onto ") + job.base.value_or(QStringLiteral("dev"));
    else
        detail = state == State::failed ? QStringLiteral("Failed") : QStringLiteral("Pending");
    Detail reason;
    // The job's own error comes before the problem Xcode Cloud reported, and the details are used
    // when no problem is given.
    if (job.xcodeCloudError)
        reason = job.xcodeCloudError;
    else if (state == State::failed)
        reason = cloud.problem.value_or(cloud.details);
    list.mark(ID::cloud, state, detail, reason);
}

// The first current or failed stage decides, even when later stages are done. With none, the last
// done or skipped stage counts: five stages all done give 5. A list with only upcoming stages
// gives 1, so the result stays 1-based.
qint64 positionOf(const QList<JobStage> &stages)
{
    for (qsizetype i = 0; i < stages.size(); ++i) {
        if (stages.at(i).state == State::current || stages.at(i).state == State::failed)
            return i + 1;
    }
    for (qsizetype i = stages.size() - 1; i >= 0; --i) {
        if (stages.at(i).state == State::done || stages.at(i).state == State::skipped)
            return i + 1;
    }
    return 1;
}

} // namespace

JobStages stages(const Job &job)
{
    const bool live = job.status == Job::Status::queued || job.status == Job::Status::running;
    const bool endedBadly = job.status == Job::Status::failed || job.status == Job::Status::stopped
        || job.status == Job::Status::interrupted;
    const ID current = currentStage(job);
    // The reason shown on the failed stage: the job's summary, or the name of its status when the
    // summary is empty.
    const QString endWord = job.summary.isEmpty() ? upperFirst(QString(rawValue(job.status))) : job.summary;

    StageList list{pipeline(job, live, current)};

    // A phase without its stage (no check, no Xcode Cloud data) counts as Work.
    const qsizetype found = list.indexOf(current);
    const qsizetype at = found >= 0 ? found : 1;
    // Runs before the status branches, which may still overwrite it. With a check, the phase
    // publish has index 3, so Prepare, Work and Check become done here.
    for (qsizetype i = 0; i < at && i < list.stages.size(); ++i)
        list.stages[i].state = State::done;

    const bool ready = readyToPublish(job);
    if (live) {
        list.mark(current, State::current,
                  current == ID::prepare && !job.step.isEmpty() ? Detail(job.step) : std::nullopt);
        // Marks Publish a second time to replace its general detail with the step under way.
        // Before the first step is recorded, it names the secret scan, which comes first.
        if (current == ID::publish)
            list.mark(ID::publish, State::current, publishingDetail(job.publishStep, QStringLiteral("Secret scan")));
    } else if (endedBadly) {
        list.mark(current, State::failed, std::nullopt, endWord);
        list.markStatesFrom(at + 1, State::skipped);
    } else {
        // What remains is a done job, so the work is finished whatever phase is recorded. Marking
        // Check has no effect when the job has none.
        list.mark(ID::prepare, State::done);
        list.mark(ID::work, State::done);
        list.mark(ID::check, State::done);
        // Tested before published, because a job published earlier can have something to publish
        // again. Publish is then current, or failed with the error of the last attempt as its
        // reason.
        if (ready) {
            list.mark(ID::publish, job.publishError ? State::failed : State::current,
                      publishingDetail(job.publishStep, QStringLiteral("Ready to publish")), job.publishError);
        } else if (!job.published) {
            list.mark(ID::publish, State::skipped);
            list.mark(ID::review, State::skipped);
            list.mark(ID::merged, State::skipped);
        }
    }

    if (job.published) {
        // A job that is ready to publish keeps the Publish state set above, and its review stages
        // aren't filled in for work that hasn't been pushed.
        if (job.status == Job::Status::done && !ready) {
            list.mark(ID::publish, State::done, QStringLiteral("Secret scan clean · pushed · pull request opened"));
            markReviewAndMerge(list, job);
        }
        // Not tied to a done job: a published job that is running again still shows its Xcode
        // Cloud state, including the wait for a rebase.
        if (job.xcodeCloud)
            markCloud(list, job, live);
    }

    // Must come after the other passes, as it overrides what they set from Publish on. A published
    // job that ended as done keeps its stages, since its pull request still tells where it stands.
    if (job.dismissed && !live && (!job.published || endedBadly)) {
        const qsizetype publish = list.indexOf(ID::publish);
        if (publish >= 0) {
            JobStage &stage = list.stages[publish];
            // When the job ended badly while publishing, the reason set above explains that end
            // and is kept beside "Dismissed".
            const bool keepReason = current == ID::publish && endedBadly;
            stage.state = State::skipped;
            stage.detail = QStringLiteral("Dismissed");
            if (!keepReason)
                stage.reason.reset();
            list.markStatesFrom(publish + 1, State::skipped);
        }
    }

    JobStages result;
    result.stages = list.stages;
    result.position = positionOf(result.stages);
    result.count = result.stages.size();
    return result;
}

} // namespace talvo
