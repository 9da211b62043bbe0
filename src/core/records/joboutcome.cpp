/*
 * Words the line under a job's title. `outcome` and `progress` divide the statuses between them: a
 * queued or running job has progress and no outcome, and a job in one of the other statuses has an
 * outcome and no progress. Both work from the job record alone and change nothing in it.
 */
#include "core/records/joboutcome.h"

#include "core/records/job.h"
#include "core/records/jobstages.h"
#include "core/records/transcript/jobfacts.h"

#include <QStringList>

#include <algorithm>

namespace talvo::JobCard {

namespace {

// Empty lines are skipped, so "\n\nFixed\nMore" gives "Fixed". A line of spaces is not empty and
// would be taken.
std::optional<QString> firstSummaryLine(const Job &job)
{
    const QStringList lines = job.summary.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}

// A whole decimal integer within 64 bits, with an optional sign.
bool isWholeNumber(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok, 10);
    if (!ok)
        return false;
    // toLongLong allows surrounding spaces; a path component must be digits alone.
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? QStringView(text).sliced(1) : text;
    // `isDigit` also accepts digits of other scripts, hence the ASCII bound.
    return !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

} // namespace

std::optional<JobOutcome> outcome(const Job &job)
{
    switch (job.status) {
    case Job::Status::queued:
    case Job::Status::running:
        return std::nullopt;
    case Job::Status::done:
        // A usable link outranks a publishing error. A path ending in "/pull/42" reads "Pull
        // request #42", while one ending in "/tree/main" reads "Published".
        if (const std::optional<QUrl> url = gitHubWebURL(job.published)) {
            const QStringList parts = url->path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
            const QString last = parts.isEmpty() ? QString() : parts.last();
            const QString text = isWholeNumber(last) ? QStringLiteral("Pull request #") + last
                                                     : QStringLiteral("Published");
            return JobOutcome{text, url, false};
        }
        // An empty error counts as none, so the line falls through to the summary.
        if (job.publishError && !job.publishError->isEmpty())
            return JobOutcome{QStringLiteral("Not published: ") + *job.publishError, std::nullopt, true};
        return JobOutcome{firstSummaryLine(job).value_or(QStringLiteral("Done")), std::nullopt, false};
    case Job::Status::failed:
        return JobOutcome{firstSummaryLine(job).value_or(QStringLiteral("Failed")), std::nullopt, true};
    case Job::Status::stopped:
        return JobOutcome{QStringLiteral("Stopped"), std::nullopt, false};
    case Job::Status::interrupted:
        // The stated reason outranks the summary here, unlike for a failed job, whose line comes
        // from the summary.
        if (job.reason)
            return JobOutcome{*job.reason, std::nullopt, false};
        return JobOutcome{firstSummaryLine(job).value_or(QStringLiteral("Needs you")), std::nullopt, false};
    }
    // Reached only for a value outside the enumeration. Leaving out a `default` lets the compiler
    // warn about a status without a case.
    return std::nullopt;
}

std::optional<QString> currentStage(const Job &job)
{
    for (const JobStage &stage : stages(job).stages) {
        if (stage.state == JobStage::State::current)
            return stage.title;
    }
    return std::nullopt;
}

std::optional<QString> progress(const Job &job)
{
    if (job.status != Job::Status::queued && job.status != Job::Status::running)
        return std::nullopt;
    QStringList parts{currentStage(job).value_or(QString()), job.step};
    // Empty parts go before joining, so that a missing stage or step leaves no stray separator.
    parts.removeAll(QString());
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace talvo::JobCard
