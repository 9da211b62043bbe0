// The job calls: the list, one job with its extras, the changes of a job, publishing, the
// transcript and the research report.
#include "core/records/api/answers.h"
#include "core/records/api/bodies.h"
#include "core/records/api/jobextras.h"
#include "core/records/api/jobside.h"
#include "core/records/api/research.h"
#include "core/records/job.h"
#include "core/records/transcript/transcript.h"
#include "core/runner/runnerfetch.h"

namespace talvo {

namespace {

// Root of every path that names one job. Callers append further segments, so an id of 7 followed
// by words("stop") addresses v1/jobs/7/stop.
RunnerPath jobPath(const QString &id) { return std::move(RunnerPath("v1/jobs").id(id)); }

} // namespace

// Hands back the body undecoded, unlike the calls below, so decoding and its errors are left to
// the caller. The query asks for 50 jobs.
QCoro::Task<QByteArray> Runner::jobs(CancellationToken cancel) const
{
    return send(*this, RunnerCall::get(RunnerPath("v1/jobs").query("limit", 50), std::move(cancel)));
}

// One answer holds both the job and its extras, so the body is parsed once and the same JSON is
// decoded twice.
QCoro::Task<std::pair<Job, std::optional<RunnerJobExtras>>> Runner::job(QString id) const
{
    return fetchWith(*this, RunnerCall::get(jobPath(id)), [](const QByteArray &body) {
        const QJsonValue json = parseJson(body);
        // Decoded outside the try: a body that is no valid job fails the whole call, and only the
        // extras may be absent.
        std::pair<Job, std::optional<RunnerJobExtras>> answer{fromJson<Job>(json), std::nullopt};
        try {
            // A DecodeError here leaves second at nullopt. Other exceptions still reach the
            // caller.
            answer.second = fromJson<RunnerJobExtras>(json);
        } catch (const DecodeError &) {
            // The job alone still serves its caller.
        }
        return answer;
    });
}

QCoro::Task<Job> Runner::stopJob(QString id) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("stop")));
}

QCoro::Task<Job> Runner::dismissJob(QString id) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("dismiss")));
}

QCoro::Task<Job> Runner::startJob(QString id) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("start")));
}

QCoro::Task<void> Runner::deleteJob(QString id) const
{
    return sendIgnoringAnswer(*this, RunnerCall::del(jobPath(id)));
}

// Archives and restores through the same endpoint; the flag in the body tells which.
QCoro::Task<Job> Runner::archiveJob(QString id, bool archived) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("archive"), toJson(JobArchiveBody{archived})));
}

QCoro::Task<Job> Runner::renameJob(QString id, QString title) const
{
    return fetch<Job>(*this, RunnerCall::patch(jobPath(id), toJson(JobTitleBody{std::move(title)})));
}

QCoro::Task<Job> Runner::messageJob(QString id, JobMessageBody body) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("messages"), toJson(body)));
}

// PATCHes the same path as renameJob(); the body's type alone tells the two changes apart.
QCoro::Task<Job> Runner::setRunsOn(QString id, std::optional<QString> runsOn, std::optional<QString> grant) const
{
    // runsOn is copied, not moved, because the share below reads it again.
    JobRunsOnBody body{runsOn, std::nullopt};
    // A share needs both values. With runsOn "a" and grant "g" the body carries the share {a, g};
    // a grant without runsOn is left out and the request goes ahead without it.
    if (runsOn && grant)
        body.share = JobRunsOnBody::Share{*runsOn, *grant};
    return fetch<Job>(*this, RunnerCall::patch(jobPath(id), toJson(body)));
}

QCoro::Task<Job> Runner::setMode(QString id, RunnerMode mode) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("mode"), toJson(ModeBody{mode})));
}

QCoro::Task<Job> Runner::answerPermission(QString id, PermissionAnswerBody body) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("permission"), toJson(body)));
}

// Only reads the publish action, with GET; publishJob() POSTs to the same path with the approval
// as its body.
QCoro::Task<QString> Runner::publishState(QString id) const
{
    return fetchWith(*this, RunnerCall::get(jobPath(id).words("publish")),
                     [](const QByteArray &body) { return fromJson<PublishActionAnswer>(body).action; });
}

QCoro::Task<QUrl> Runner::publishJob(QString id, Approval approval) const
{
    return fetchWith(*this, RunnerCall::post(jobPath(id).words("publish"), toJson(approval)),
                     [](const QByteArray &body) { return fromJson<PublishedAnswer>(body).url; });
}

QCoro::Task<TranscriptPage> Runner::transcript(QString id, std::optional<qint64> after, CancellationToken cancel) const
{
    RunnerPath path = jobPath(id).words("transcript");
    // Tests for presence, not value: an after of 0 is still sent, while nullopt leaves the query
    // out.
    if (after)
        path.query("after", *after);
    return fetchWith(*this, RunnerCall::get(std::move(path), std::move(cancel)), &TranscriptPage::parse);
}

// Addresses one entry below the transcript's own path: entry 12 of job 7 is
// v1/jobs/7/transcript/12.
QCoro::Task<TranscriptDetail> Runner::transcriptDetail(QString id, qint64 entry) const
{
    return fetchWith(*this, RunnerCall::get(jobPath(id).words("transcript").number(entry)), &TranscriptDetail::parse);
}

QCoro::Task<ResearchDocument> Runner::report(QString id) const
{
    return fetch<ResearchDocument>(*this, RunnerCall::get(jobPath(id).words("report")));
}

QCoro::Task<Job> Runner::moveJob(QString id, MoveBody body) const
{
    return fetch<Job>(*this, RunnerCall::post(jobPath(id).words("move"), toJson(body)));
}

QCoro::Task<FileProposalResult> Runner::fileProposal(QString id, qint64 index, FileProposalBody body) const
{
    // The index sits between two words: proposal 2 of job 7 goes to v1/jobs/7/proposals/2/file.
    return fetch<FileProposalResult>(
        *this, RunnerCall::post(jobPath(id).words("proposals").number(index).words("file"), toJson(body)));
}

} // namespace talvo
