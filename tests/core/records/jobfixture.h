/*
 * Builds ready-made records for tests and returns them by value, so a test may change its own
 * without affecting another. The parts fit together: push and macCheck use the repository and
 * branch that makeJob sets, and reviews and checks name the job by the same id. Times lie on one
 * fixed day in UTC, in the order created, pushed, reviewed and checked. publishedJob is put
 * together from makeJob, push and pullRequest, so a change to one of those reaches it too.
 */
#pragma once

// Small jobs for the rule tests: a minimal valid job, and the few parts the rules read.

#include "core/records/job.h"

#include <QTimeZone>

namespace talvo::test {

// The hour and minute must form a valid time, since QTime turns anything else into an invalid
// value.
inline QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute), QTimeZone::utc());
}

// A done fix job on acme/web with nothing else set.
inline Job makeJob(Job::Status status = Job::Status::done)
{
    // Fields not assigned below keep their defaults, so a rule sees no base, commits, pull request
    // or outgoing entries until a test sets them.
    Job job;
    job.id = QStringLiteral("j-1");
    job.request = QStringLiteral("Fix the upload retry");
    job.agent = QStringLiteral("claude");
    job.account = QStringLiteral("acc-work");
    job.repo = QStringLiteral("acme/web");
    job.branch = QStringLiteral("talvo/upload");
    job.kind = Plan::Kind::fix;
    job.status = status;
    job.created = at(9);
    return job;
}

// Leaving out the branch gives the one from makeJob; passing std::nullopt gives a push that has no
// branch at all.
inline Outgoing push(const QString &commit, const std::optional<QString> &branch = QStringLiteral("talvo/upload"))
{
    return Outgoing{{QString(Outgoing::Action::push)}, QStringLiteral("acme/web"), commit, branch, at(10)};
}

// Whether findings repeated and the policy version are left unset, which the review rules treat
// differently from a set value.
inline Review review(Review::Verdict verdict, qint64 round = 1)
{
    Review review;
    review.verdict = verdict;
    review.job = QStringLiteral("j-1");
    review.agent = QStringLiteral("codex");
    review.account = QStringLiteral("acc-review");
    review.round = round;
    review.date = at(11);
    return review;
}

inline PullRequestStatus pullRequest(PullRequestStatus::State state,
                                     std::optional<PullRequestStatus::Review> decision = std::nullopt)
{
    PullRequestStatus status;
    status.state = state;
    status.reviewDecision = decision;
    status.base = QStringLiteral("dev");
    status.checkedAt = at(12);
    return status;
}

// The details text is the same for every state, and the number of fix rounds is left for the test
// to set.
inline XcodeCloud xcodeCloud(const QString &head, XcodeCloud::State state)
{
    XcodeCloud cloud;
    cloud.head = head;
    cloud.state = state;
    cloud.details = QStringLiteral("Archive failed");
    cloud.checkedAt = at(12);
    return cloud;
}

inline MacCheck macCheck(const QString &head, MacCheck::State state, qint64 round = 1)
{
    MacCheck check;
    check.id = QStringLiteral("k-1");
    check.job = QStringLiteral("j-1");
    check.repo = QStringLiteral("acme/web");
    check.pr = 12;
    check.branch = QStringLiteral("talvo/upload");
    check.base = QStringLiteral("dev");
    check.head = head;
    check.round = round;
    check.state = state;
    check.created = at(12);
    return check;
}

// A done job that pushed commit "c2" and was published with an open pull request.
inline Job publishedJob()
{
    Job job = makeJob();
    job.base = QStringLiteral("dev");
    // As many commits as were pushed, so nothing is left to publish until a test raises this
    // count.
    job.commits = 2;
    job.pushed = 2;
    job.published = QStringLiteral("https://github.com/acme/web/pull/12");
    // The order matters, because the last matching push decides which commit counts as current: a
    // head of "c2" is up to date and "c1" is stale.
    job.outgoing = QList<Outgoing>{push(QStringLiteral("c1")), push(QStringLiteral("c2"))};
    job.pullRequest = pullRequest(PullRequestStatus::State::open);
    return job;
}

} // namespace talvo::test
