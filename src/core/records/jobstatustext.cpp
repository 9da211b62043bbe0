/*
 * Chooses the words and badge shown for a job from its recorded fields, without changing the job.
 * The status line and the badge start from the status; for a done job the badge goes on to
 * publishing, reviews, checks and the pull request. The texts for taking up an interrupted job
 * share one gate, interruptedNextStep, so a button label and its line appear only for a job that
 * is interrupted and not dismissed.
 */
#include "core/records/jobstatustext.h"

#include "core/records/characters.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/maccheckrules.h"
#include "core/records/timetext.h"

#include <QRegularExpression>

namespace talvo {

namespace {

QString firstLineOr(const QString &text, const QString &fallback) { return firstLine(text).value_or(fallback); }

} // namespace

// Only a queued job looks at what it waits for. An ended job falls back through its texts to a
// fixed word, so its line isn't left blank when nothing was recorded.
QString statusLine(const Job &job)
{
    switch (job.status) {
    case Job::Status::queued:
        if (job.waiting)
            return upperFirst(job.waiting->text);
        return job.step;
    case Job::Status::running:
        return job.step;
    case Job::Status::done:
        return firstLineOr(job.summary, QStringLiteral("Done"));
    // Without a summary, the runner's reason says why: the badge already says that it ended.
    case Job::Status::failed:
        return firstLineOr(job.summary, firstLineOr(job.reason.value_or(QString()), QStringLiteral("Failed")));
    case Job::Status::stopped:
        return firstLineOr(job.summary, firstLineOr(job.reason.value_or(QString()), QStringLiteral("Stopped")));
    case Job::Status::interrupted:
        // The order is the reverse of the failed and stopped cases: the reason comes before the
        // summary, and it is shown whole, not just its first line.
        if (job.reason)
            return *job.reason;
        return firstLineOr(job.summary, QStringLiteral("Needs you"));
    }
    return job.step;
}

// The first match wins, so the order is the priority: dismissal hides everything else, and a
// question to the user comes before the plain status.
JobBadge statusBadge(const Job &job)
{
    using Tone = JobBadgeTone;
    using Status = Job::Status;
    const JobBadge needsInput{QStringLiteral("Needs input"), Tone::attention};
    const JobBadge awaitingApproval{QStringLiteral("Awaiting approval"), Tone::attention};

    if (job.dismissed)
        return {QStringLiteral("Dismissed"), Tone::quiet};
    if (isAskingPermission(job))
        return awaitingApproval;
    if (isAsking(job))
        return needsInput;
    // Compares the exact step text, so this must change together with the place that sets it. The
    // status test keeps a step left over on an ended job from asking for approval.
    if (job.step == QStringLiteral("Waiting for your OK")
        && (job.status == Status::queued || job.status == Status::running)) {
        return awaitingApproval;
    }
    switch (job.status) {
    case Status::failed:
        return {QStringLiteral("Failed"), Tone::bad};
    case Status::stopped:
        return {QStringLiteral("Stopped"), Tone::quiet};
    case Status::interrupted:
        return {QStringLiteral("Needs you"), Tone::attention};
    case Status::queued:
        if (job.waiting)
            return {QStringLiteral("Waiting"), Tone::quiet};
        return {QStringLiteral("Starting"), Tone::active};
    case Status::running:
        return {QStringLiteral("Working"), Tone::active};
    // Only a done job goes on to the tests below; the other statuses have returned their badge.
    case Status::done:
        break;
    }
    // Comes before the pull request, so a job with new work to publish shows that, even if an
    // earlier publication is in review.
    if (readyToPublish(job))
        return {QStringLiteral("Ready to publish"), Tone::attention};
    if (reviewNeedsYou(job) || macCheckNeedsYou(job) || xcodeCloudNeedsYou(job))
        return needsInput;
    if (job.pullRequest) {
        switch (job.pullRequest->state) {
        case PullRequestStatus::State::merged:
            return {QStringLiteral("Merged"), Tone::good};
        case PullRequestStatus::State::closed:
            return {QStringLiteral("PR closed"), Tone::quiet};
        // An open pull request doesn't decide the badge by itself: requested changes still need
        // the user, and otherwise it reads "In review".
        case PullRequestStatus::State::open:
            break;
        }
        if (job.pullRequest->reviewDecision == PullRequestStatus::Review::changesRequested)
            return needsInput;
    }
    // A published job counts as in review even before its pull request is known.
    if (job.published || job.pullRequest)
        return {QStringLiteral("In review"), Tone::active};
    return {QStringLiteral("Ready"), Tone::good};
}

std::optional<QString> interruptedNextStep(const Job &job)
{
    if (job.status != Job::Status::interrupted || job.dismissed)
        return std::nullopt;
    return job.nextStep;
}

// Looks only at the reason, not at the status, so it is meant for a job already known to be
// interrupted.
QString interruptedTitle(const Job &job)
{
    // Ignores case and finds the words anywhere in the reason: "Rate-limit hit" and "weekly limit
    // exceeded" both match, while "time limit" alone doesn't. It is static so that the pattern is
    // built once.
    static const QRegularExpression usageLimit(
        QStringLiteral(R"((?i)\b(usage|rate)[ -]?limit|hit your limit|limit (reached|exceeded)\b)"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (usageLimit.match(job.reason.value_or(QString())).hasMatch())
        return QStringLiteral("Out of usage");
    return QStringLiteral("Needs you");
}

// Judges by the last character after trimming, one of . ! ? or the ellipsis. "Try again" isn't a
// sentence, "Try again." is, and blank text isn't.
bool isSentence(const QString &nextStep)
{
    const QString words = nextStep.trimmed();
    return !words.isEmpty() && QStringView(u".!?\u2026").contains(words.back());
}

std::optional<QString> retryLabel(const Job &job)
{
    const std::optional<QString> nextStep = interruptedNextStep(job);
    if (!nextStep)
        return std::nullopt;
    const QString words = nextStep->trimmed();
    // A blank next step still gives a button, as the job can be taken up; only a missing one gives
    // none.
    return words.isEmpty() || isSentence(words) ? QStringLiteral("Try again") : words;
}

std::optional<QString> retryText(const Job &job, const QLocale &locale)
{
    const std::optional<QString> nextStep = interruptedNextStep(job);
    if (!nextStep)
        return std::nullopt;
    const std::optional<QString> time = job.resumesAt ? std::optional<QString>(hourMinuteText(*job.resumesAt, locale))
                                                      : std::nullopt;
    // Advice is shown even without a time. With one, "Move it to another account." becomes "Move
    // it to another account. Usage resets at 14:05."
    if (isSentence(*nextStep)) {
        const QString advice = nextStep->trimmed();
        return time ? advice + QStringLiteral(" Usage resets at ") + *time + u'.' : advice;
    }
    // Without a time, the line would only repeat the button. Below, retryLabel can be dereferenced
    // because it is empty only when there is no next step, which was ruled out above.
    if (!time)
        return std::nullopt;
    // The button's words in quotes: they name the button beside the line.
    return QStringLiteral("At ") + *time + QStringLiteral(", or now with \u201c") + *retryLabel(job)
        + QStringLiteral("\u201d.");
}

// A recorded review comes before one under way. The round is named from the second on: round 1
// gives "Talvo approved", round 2 "Talvo approved (review 2)".
std::optional<QString> reviewText(const Job &job)
{
    if (job.review) {
        QString text = job.review->verdict == Review::Verdict::approved ? QStringLiteral("Talvo approved")
                                                                        : QStringLiteral("Talvo requested changes");
        if (job.review->round >= 2)
            text += QStringLiteral(" (review %1)").arg(job.review->round);
        return text;
    }
    if (job.reviewing)
        return QStringLiteral("Talvo is reviewing");
    return std::nullopt;
}

// An ended status isn't enough: a job that still waits for something or needs the user hasn't
// settled.
bool isSettled(const Job &job, const QList<Job> &among)
{
    Q_UNUSED(among)
    return job.status != Job::Status::queued && job.status != Job::Status::running && !job.waiting && !needsYou(job);
}

} // namespace talvo
