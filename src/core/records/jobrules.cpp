/*
 * Derives a job's names and its claims on the user's attention from the record, without storing
 * anything. The titles fall back step by step from the job's own title to its request. The
 * publishing rules build on `unpublishedCommits`, and `needsYou` combines them with the failure,
 * review and check rules, so a change in one of these reaches whatever relies on `needsYou`.
 */
#include "core/records/jobrules.h"

#include "core/records/characters.h"
#include "core/records/job.h"
#include "core/records/maccheckrules.h"
#include "core/records/outgoingsentence.h"
#include "core/records/pushrules.h"
#include "core/records/reviewrules.h"
#include "core/records/saturating.h"

#include <QStringList>

namespace talvo {

namespace {

constexpr qsizetype titleLength = 60;

// The first line of a text as a title: at most 60 characters, a longer line cut to 59
// and an ellipsis. A text with no non-empty line is taken whole.
QString titleLine(const QString &text)
{
    const QString line = firstLine(text).value_or(text);
    if (!hasMoreCharactersThan(line, titleLength))
        return line;
    return leadingCharacters(line, titleLength - 1) + QChar(0x2026);
}

} // namespace

std::optional<QString> trimmedTitle(const Job &job)
{
    if (!job.title)
        return std::nullopt;
    QString trimmed = job.title->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString displayTitle(const Job &job)
{
    if (std::optional<QString> title = trimmedTitle(job))
        return *title;
    // The pull request number wins over the issue number. With repo "acme/app" and pr 7 the name
    // ends in "app #7".
    if (const std::optional<qint64> number = job.pr ? job.pr : job.issue) {
        return upperFirst(QString(rawValue(job.kind))) + u' ' + repoShortName(job) + QStringLiteral(" #")
            + QString::number(*number);
    }
    return titleLine(job.request);
}

QString taskTitle(const Job &job)
{
    // Differs from `displayTitle` only where that would fall back to the request: here the task
    // comes first, if it has any text.
    if (trimmedTitle(job) || job.pr || job.issue)
        return displayTitle(job);
    return titleLine(job.task.isEmpty() ? job.request : job.task);
}

QString repoShortName(const Job &job)
{
    // "acme/app" gives "app"; a text without any piece, such as "/", is returned as it is.
    const QStringList pieces = job.repo.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? job.repo : pieces.last();
}

std::optional<QString> moveText(const Job &job)
{
    if (!job.moves || job.moves->isEmpty())
        return std::nullopt;
    const Job::Move &move = job.moves->last();
    return QStringLiteral("Moved from ") + move.from + QStringLiteral(" to ") + move.to;
}

bool isActive(const Job &job) { return job.status == Job::Status::queued || job.status == Job::Status::running; }

bool isWaiting(const Job &job) { return job.status == Job::Status::queued && job.waiting; }

// A job that has ended can still be asking; dismissing or stopping it ends the question.
bool isAsking(const Job &job) { return job.question && !job.dismissed && job.status != Job::Status::stopped; }

bool isAskingPermission(const Job &job)
{
    return job.permission && !job.dismissed && job.status != Job::Status::stopped;
}

qint64 unpublishedCommits(const Job &job)
{
    const qint64 commits = job.commits.value_or(0);
    // A published job without a pushed count is taken as fully pushed. With 5 commits and 3
    // pushed, 2 remain; before publishing, all 5 count.
    const qint64 pushed = job.published ? job.pushed.value_or(commits) : 0;
    return saturatingSubtract(commits, pushed);
}

bool readyToPublish(const Job &job)
{
    return job.status == Job::Status::done && job.kind != Plan::Kind::review && job.kind != Plan::Kind::research
        && job.base && unpublishedCommits(job) >= 1 && !job.dismissed && !job.reviewOf && pullRequestOpenOrUnknown(job);
}

bool readyToRepublish(const Job &job)
{
    // An absent pull request status means no here: the state must be known and not open.
    return job.status == Job::Status::done && job.published && unpublishedCommits(job) >= 1 && !job.reviewOf
        && job.pullRequest && job.pullRequest->state != PullRequestStatus::State::open;
}

bool reviewNeedsYou(const Job &job)
{
    // Round 4 qualifies by its number; up to round 3 the review must have given up.
    return job.status == Job::Status::done && job.published && job.review
        && job.review->verdict == Review::Verdict::changesRequested && (job.review->round > 3 || gaveUp(*job.review))
        && pullRequestOpenOrUnknown(job);
}

bool needsYou(const Job &job)
{
    // Tested first because several rules below, such as those for failed and interrupted jobs, do
    // not look at `dismissed` themselves.
    if (job.dismissed)
        return false;
    return readyToPublish(job) || readyToRepublish(job) || job.status == Job::Status::failed
        || job.status == Job::Status::interrupted || reviewNeedsYou(job) || macCheckNeedsYou(job)
        || xcodeCloudNeedsYou(job);
}

std::optional<QString> outgoingFooter(const Job &job)
{
    // An empty list is treated like an absent one, so the heading never stands alone.
    if (!job.outgoing || job.outgoing->isEmpty())
        return std::nullopt;
    QStringList lines{QStringLiteral("Sent by Talvo:")};
    for (const Outgoing &entry : *job.outgoing)
        lines.append(QStringLiteral("- ") + sentence(entry));
    return lines.join(u'\n');
}

} // namespace talvo
