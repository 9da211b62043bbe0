/*
 * Picks the one notice a job's current state calls for, if it has one, and words it. The kind
 * comes first, from an ordered run of checks on the job; that kind is then passed back with the
 * same job to get its key, title and body. Nothing is stored between calls, so a changed job must
 * be asked about again. The wording does not check that the kind fits the job, and falls back to
 * plainer text where an optional field is unset.
 */
#include "core/feed/jobnotice.h"

#include "core/records/characters.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/maccheckrules.h"
#include "core/records/reviewrules.h"

namespace talvo {

namespace {

// The job's first non-empty summary line, else its status name with a capital.
QString firstLineOrStatus(const Job &job)
{
    return firstLine(job.summary).value_or(upperFirst(QString(rawValue(job.status))));
}

// The most specific explanation wins. The test for a missing `macCheck` has to stay ahead of the
// lines that dereference it.
QString mergeBody(const Job &job)
{
    if (job.mergeError)
        return *job.mergeError;
    if (!job.macCheck)
        return QStringLiteral("Not merged");
    if (job.macCheck->problem)
        return *job.macCheck->problem;
    QString body = failureSummary(*job.macCheck);
    if (const std::optional<QString> reason = macCheckHandOffReason(job))
        body += u' ' + *reason;
    return body;
}

} // namespace

// The first match wins, so the order is the priority: a job that is both ready to publish and in
// need of a review decision is told as ready.
std::optional<Notice> noticeOf(const Job &job, bool routine)
{
    // A permission request that puts a question is told by the rules after it.
    if (isAskingPermission(job) && !job.permission->question)
        return Notice::permission;
    if (isAsking(job))
        return Notice::question;
    if (needsYou(job)) {
        if (readyToPublish(job))
            return Notice::ready;
        if (reviewNeedsYou(job))
            return Notice::review;
        if (macCheckNeedsYou(job))
            return Notice::merge;
        if (job.status == Job::Status::failed)
            return Notice::failed;
        if (job.status == Job::Status::interrupted)
            return Notice::interrupted;
        // Needing the user for some other reason gives no notice, and returning here keeps such a
        // job from being told as done below.
        return std::nullopt;
    }
    if (job.status == Job::Status::done && !job.dismissed && !job.reviewOf && !routine)
        return Notice::done;
    return std::nullopt;
}

QString noticeKey(Notice notice, const Job &job)
{
    if (notice == Notice::permission)
        return QStringLiteral("permission:") + (job.permission ? job.permission->id : QString());
    // A job that stays failed keeps the key "failed", whatever its summary says, while permission
    // requests "a" and "b" give "permission:a" and "permission:b".
    return QString(rawValue(notice));
}

QString noticeTitle(Notice notice, const Job &job)
{
    QString prefix;
    switch (notice) {
    case Notice::ready:
        // Both wordings share the key "ready", so the key alone does not show that publishing
        // failed.
        prefix = job.publishError ? QStringLiteral("Couldn't publish: ") : QStringLiteral("Ready to publish: ");
        break;
    case Notice::failed:
        prefix = QStringLiteral("Failed: ");
        break;
    case Notice::interrupted:
        prefix = QStringLiteral("Needs you: ");
        break;
    case Notice::review:
        prefix = QStringLiteral("Changes requested: ");
        break;
    case Notice::permission:
        prefix = QStringLiteral("Needs your OK: ");
        break;
    case Notice::question:
        prefix = QStringLiteral("Question: ");
        break;
    case Notice::merge:
        prefix = QStringLiteral("Not merged: ");
        break;
    case Notice::done:
        prefix = QStringLiteral("Done: ");
        break;
    }
    return prefix + displayTitle(job);
}

QString noticeBody(Notice notice, const Job &job)
{
    switch (notice) {
    case Notice::ready:
        if (job.publishError)
            return *job.publishError;
        return firstLine(job.summary).value_or(QStringLiteral("Done"));
    case Notice::failed:
    case Notice::done:
        return firstLineOrStatus(job);
    case Notice::interrupted:
        return job.reason ? *job.reason : firstLineOrStatus(job);
    case Notice::review:
        if (!job.review)
            return QStringLiteral("Talvo's review found a blocker it asked to fix before. Take it from here.");
        return handOffText(*job.review);
    case Notice::permission:
        return job.permission ? job.permission->title : firstLineOrStatus(job);
    case Notice::question:
        return job.question ? job.question->text : firstLineOrStatus(job);
    case Notice::merge:
        return mergeBody(job);
    }
    // Every kind returns above; a kind added without a case would end here with an empty body.
    return {};
}

} // namespace talvo
