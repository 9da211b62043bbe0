/*
 * Builds the short texts and yes-or-no answers shown for a job. elapsedText turns seconds into
 * words, and ageText and resultLine build on it; resultLine also takes in pullRequestLabel, and
 * hasResult asks resultLine in turn. A text with nothing to say comes back as nullopt, so callers
 * must be ready for none. Whether a job is live, needs the user or can be published is left to
 * isActive, needsYou and readyToPublish.
 */
#include "core/records/taskfacts.h"

#include "core/records/agentnames.h"
#include "core/records/coding/enumnames.h"
#include "core/records/job.h"
#include "core/records/jobrules.h"
#include "core/records/modeldefaults.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

const QString separator = QStringLiteral(" · ");

// A job that has not started counts from its creation, so the age of a queued job is the time it
// has waited.
QDateTime startOf(const Job &job) { return job.started.value_or(job.created); }

double secondsBetween(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 1000.0; }

} // namespace

TaskFacts::Mark TaskFacts::markForState(const std::optional<QString> &state)
{
    // An empty optional equals neither word, so it falls through to done.
    if (state == QLatin1StringView("running"))
        return Mark::current;
    if (state == QLatin1StringView("failed"))
        return Mark::failed;
    return Mark::done;
}

QString TaskFacts::elapsedText(double seconds)
{
    // The cap keeps the conversion to qint64 in range, as converting a larger double is undefined.
    // Part minutes are dropped: 119 seconds give "1m", and 7500 seconds are 125 minutes, "2h 5m".
    const qint64 minutes = seconds > 0 ? qint64(std::min(seconds, 1e15) / 60) : 0; // NaN counts as none
    if (minutes == 0)
        return QStringLiteral("now");
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + u'm';
}

QString TaskFacts::ageText(const Job &job, const QDateTime &now)
{
    // Minutes rounded to the nearest, as the timeline's durations are, so that the header and
    // the timeline beneath it read the same number.
    const auto rounded = [](double seconds) {
        // Times under a minute skip the rounding, or 45 seconds would read "1m" instead of "now".
        // 95 seconds round to 2 minutes, where elapsedText alone would say "1m".
        return seconds < 60 ? elapsedText(seconds) : elapsedText(std::round(std::min(seconds, 1e15) / 60) * 60);
    };
    // A job that is no longer active but has no finish time is also counted from its start,
    // without "ago".
    if (isActive(job) || !job.finished)
        return rounded(secondsBetween(startOf(job), now));
    const QString text = rounded(secondsBetween(*job.finished, now));
    return text == QLatin1StringView("now") ? text : text + QStringLiteral(" ago");
}

std::optional<QString> TaskFacts::pullRequestLabel(const std::optional<QString> &url)
{
    if (!url)
        return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host() != QLatin1StringView("github.com"))
        return std::nullopt;
    // "/acme/app/pull/42/files" splits into acme, app, pull, 42 and files, which gives "app#42".
    // The size check guards the reads at 2 and 3; further parts are ignored.
    const QStringList parts = parsed.path().split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 4 || parts.at(2) != QLatin1StringView("pull"))
        return std::nullopt;
    return parts.at(1) + u'#' + parts.at(3);
}

std::optional<QString> TaskFacts::resultLine(const Job &job)
{
    if (isActive(job))
        return std::nullopt;
    QStringList parts;
    if (job.commits && *job.commits >= 1) {
        parts.append(QString::number(*job.commits)
                     + (*job.commits == 1 ? QStringLiteral(" commit on ") : QStringLiteral(" commits on "))
                     + job.branch);
    }
    if (const std::optional<QString> label = pullRequestLabel(job.published))
        parts.append(*label);
    if (job.finished) {
        // Read at the finish, the moment the timeline reads its own time from.
        const QString took = elapsedText(secondsBetween(startOf(job), *job.finished));
        // A run under a minute comes back as "now", and "Took now" would make no sense, so the
        // part is dropped.
        if (took != QLatin1StringView("now"))
            parts.append(QStringLiteral("Took ") + took);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(separator);
}

bool TaskFacts::hasResult(const Job &job)
{
    // commits is tested for being there, not for its size: a count of 0 makes a result here
    // although resultLine leaves it out.
    return !job.summary.isEmpty() || resultLine(job) || job.commits || job.published || outgoingFooter(job)
        || job.pullRequestError || readyToPublish(job) || needsYou(job) || job.dismissed || job.report == true;
}

TaskFacts::WaitingFlags TaskFacts::waitingFlags(const Job &job)
{
    // The two flags are worked out separately. A queued job without start conditions is not
    // scheduled.
    return {.scheduled = job.status == Job::Status::queued && job.startWhen.has_value(),
            .needsUser = needsYou(job) || readyToPublish(job)};
}

QString TaskFacts::modeLabel(RunnerMode mode)
{
    switch (mode) {
    case RunnerMode::ask:
        return QStringLiteral("Ask");
    case RunnerMode::acceptEdits:
        return QStringLiteral("Accept edits");
    case RunnerMode::plan:
        return QStringLiteral("Plan");
    case RunnerMode::bypass:
        return QStringLiteral("Bypass");
    // Sandbox leaves the switch for the return below, which also gives the function a value for a
    // mode without a case. Having no default label lets the compiler warn about such a mode.
    case RunnerMode::sandbox:
        break;
    }
    return QStringLiteral("Sandbox");
}

QList<TaskFacts::DetailRow> TaskFacts::details(const Job &job, const std::optional<QString> &mode)
{
    // Base and model keep their rows when unset, with words in place of a name. Those words are
    // not monospaced, as they are no name the runner uses.
    QList<DetailRow> rows{
        {QStringLiteral("Repository"), job.repo, false},
        {QStringLiteral("Branch"), job.branch, true},
        job.base ? DetailRow{QStringLiteral("Base"), *job.base, true}
                 : DetailRow{QStringLiteral("Base"), QStringLiteral("Repository default"), false},
        job.model ? DetailRow{QStringLiteral("Model"), modelDisplayName(*job.model), false}
                  : DetailRow{QStringLiteral("Model"), QStringLiteral("Account default"), false},
    };
    if (mode) {
        if (const std::optional<RunnerMode> known = enumFromRaw<RunnerMode>(*mode))
            rows.append({QStringLiteral("Mode"), modeLabel(*known), false});
    }
    if (job.check)
        rows.append({QStringLiteral("Done when"), *job.check + QStringLiteral(" passes"), true});
    return rows;
}

QString TaskFacts::noteReply(const Job &pageJob, const Job &job, const QString &account)
{
    const QString agent = agentDisplayName(job.agent);
    // The follow-up sentence needs a different job that follows up this page's job and carries no
    // notes. A follow-up that already has notes gets the "Passed to" sentence instead.
    if (job.id != pageJob.id && job.followUpOf == pageJob.id && (!job.notes || job.notes->isEmpty())) {
        return QStringLiteral("This one’s finished, so I started a follow-up. ") + agent + QStringLiteral(" has it in ")
            + repoShortName(job) + QStringLiteral(" on ") + account + u'.';
    }
    // More than one round gives "this round"; one or an unset count gives "its current step".
    return QStringLiteral("Passed to ") + agent + QStringLiteral(". It’ll pick that up after ")
        + (job.rounds && *job.rounds > 1 ? QStringLiteral("this round") : QStringLiteral("its current step")) + u'.';
}

} // namespace talvo
