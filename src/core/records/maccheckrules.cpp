/*
 * Interprets the Mac check recorded on a job: how its failure reads, whether the user has to step
 * in, and what the merge stage shows. A check counts only while its commit is the one the job
 * pushed last; an older one is treated as still to come. The hand-off reason is shared by
 * macCheckNeedsYou and macCheckStatusLine, so the call for the user and the text explaining it
 * follow the same rules.
 */
#include "core/records/maccheckrules.h"

#include "core/records/characters.h"
#include "core/records/job.h"
#include "core/records/pushrules.h"
#include "core/records/saturating.h"

#include <QStringList>

namespace talvo {

namespace {

// Reviews a job may use before a failing fix can no longer merge, beyond its extra ones.
constexpr qint64 includedReviews = 4;

// The check ran on the commit the job pushed last.
bool isForLastPush(const Job &job, const MacCheck &check)
{
    // With no push known, no check can match, so the answer is false.
    const std::optional<QString> pushed = lastPushedCommit(job);
    return pushed && *pushed == check.head;
}

} // namespace

bool hasBuildErrors(const MacCheck &check)
{
    if (!check.steps)
        return false;
    for (const MacCheck::Step &step : *check.steps) {
        if (step.buildErrors && !step.buildErrors->isEmpty())
            return true;
    }
    return false;
}

// Test names are preferred, as they say more than the names of steps. Steps are used only when no
// failing test is recorded, and a general sentence when no step failed either.
QString failureSummary(const MacCheck &check)
{
    const QString place = check.mac.value_or(QStringLiteral("a Mac"));
    const QList<QString> failures = check.failures.value_or(QList<QString>());
    if (!failures.isEmpty()) {
        const qsizetype count = failures.size();
        const QString tests = count == 1 ? QStringLiteral("1 test") : QStringLiteral("%1 tests").arg(count);
        // At most three names are listed: five failures on an unnamed Mac read "5 tests failed on
        // a Mac: A, B, C and 2 more". The qMin also keeps first() within the list, as it must not
        // be asked for more than there is.
        QString text = tests + QStringLiteral(" failed on ") + place + QStringLiteral(": ")
            + failures.first(qMin<qsizetype>(count, 3)).join(QStringLiteral(", "));
        if (count > 3)
            text += QStringLiteral(" and %1 more").arg(count - 3);
        return text;
    }
    QStringList failedSteps;
    for (const MacCheck::Step &step : check.steps.value_or(QList<MacCheck::Step>())) {
        if (!step.passed)
            failedSteps.append(step.name);
    }
    if (failedSteps.isEmpty())
        return QStringLiteral("It failed on ") + place + u'.';
    return failedSteps.join(QStringLiteral(", ")) + QStringLiteral(" failed on ") + place + u'.';
}

// Drops the prefix because the status line already says that the check couldn't run. "Mac check
// couldn't run: no space left" becomes "No space left"; a text without the prefix is kept as it
// is.
std::optional<QString> problemSentence(const MacCheck &check)
{
    if (!check.problem)
        return std::nullopt;
    static const QString prefix = QStringLiteral("Mac check couldn't run: ");
    if (check.problem->startsWith(prefix))
        return upperFirst(check.problem->mid(prefix.size()));
    return *check.problem;
}

QString givenUpText() { return QStringLiteral("The Mac check failed 3 times. Take it from here."); }

// Gives nothing unless the check failed, so an error is never handed over here. The order picks
// the sentence: a round that pushed no commit is named first, and the review limit is tested last.
std::optional<QString> macCheckHandOffReason(const Job &job)
{
    if (!job.macCheck || job.macCheck->state != MacCheck::State::failed)
        return std::nullopt;
    const MacCheck &check = *job.macCheck;
    if (check.handedOff == true) {
        return QStringLiteral(
            "The agent's round for it pushed no new commit. Try again to check the same commit, or take it from here.");
    }
    if (check.round >= 3)
        return givenUpText();
    if (hasBuildErrors(check)) {
        if (check.round == 1)
            return std::nullopt;
        return givenUpText();
    }
    // A job without a review counts as round 0. With no extra reviews the limit is 4, so round 3
    // gives nothing and round 4 hands over; two extra reviews move the limit to 6. The saturating
    // sum keeps a huge extra count from overflowing.
    const qint64 reviewRound = job.review ? job.review->round : 0;
    if (reviewRound < saturatingAdd(job.extraReviews.value_or(0), includedReviews))
        return std::nullopt;
    return QStringLiteral("Talvo's reviews are used up, so a fix can't merge. Take it from here.");
}

bool macCheckNeedsYou(const Job &job)
{
    if (job.status != Job::Status::done || job.dismissed || !job.published)
        return false;
    // A merged or closed pull request leaves nothing for the user to settle. A missing one doesn't
    // stop the tests.
    if (job.pullRequest && job.pullRequest->state != PullRequestStatus::State::open)
        return false;
    if (!job.review || job.review->verdict != Review::Verdict::approved || job.reviewing)
        return false;
    if (!job.macCheck || !isForLastPush(job, *job.macCheck))
        return false;
    // A check that is queued or running may still turn out well, so even a merge error doesn't
    // call the user yet.
    const MacCheck::State state = job.macCheck->state;
    if (state != MacCheck::State::passed && state != MacCheck::State::failed && state != MacCheck::State::error)
        return false;
    // An error always needs the user, a pass only when the merge failed, and a failure only with a
    // merge error or a reason to hand over.
    return job.mergeError || macCheckHandOffReason(job) || state == MacCheck::State::error;
}

MacCheckStatusLine macCheckStatusLine(const Job &job)
{
    using State = JobStage::State;
    // A failed merge is reported whatever the check says, so it comes first.
    if (job.mergeError)
        return {State::failed, QStringLiteral("Not merged"), job.mergeError};
    if (!job.macCheck)
        return {State::current, QStringLiteral("Ready to merge"), std::nullopt};
    const MacCheck &check = *job.macCheck;
    const MacCheckStatusLine waiting{State::current, QStringLiteral("Waiting for a Mac check"), std::nullopt};
    // A check of an older commit says nothing about the present one, so its result is hidden
    // behind the waiting text.
    if (!isForLastPush(job, check))
        return waiting;
    switch (check.state) {
    case MacCheck::State::queued:
        return waiting;
    case MacCheck::State::running:
        return {State::current, QStringLiteral("Checking on ") + check.mac.value_or(QStringLiteral("a Mac")),
                std::nullopt};
    // A pass leaves the stage current, because the merge itself is still to come.
    case MacCheck::State::passed:
        return {State::current,
                waitsForXcodeCloud(job) ? QStringLiteral("Mac check passed · waiting for Xcode Cloud")
                                        : QStringLiteral("Mac check passed · merging"),
                std::nullopt};
    case MacCheck::State::failed: {
        QString reason = failureSummary(check);
        if (const std::optional<QString> handOff = macCheckHandOffReason(job))
            reason += u' ' + *handOff;
        return {State::failed, QStringLiteral("Mac check failed"), reason};
    }
    case MacCheck::State::error:
        return {State::failed, QStringLiteral("Mac check couldn't run"),
                problemSentence(check).value_or(QStringLiteral("The Mac couldn't run it."))};
    }
    return waiting;
}

} // namespace talvo
