#pragma once

// The words and tests that describe one job: its age, the result of a finished job, the label
// of its pull request, the rows of its details, which waiting actions it calls for and the
// reply after a note was handed over. Pure: the time is always passed in.

#include "core/records/api/runnermode.h"
#include "core/records/transcript/jobfacts.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

struct Job;

struct TaskFacts
{
    // In the order rows are ranked: finished, in progress, waiting for the user, still to
    // come, left out, failed.
    enum class Mark { done, current, needs, upcoming, skipped, failed };

    struct DetailRow
    {
        QString name;
        QString value;
        bool mono = false; // the value is a name the runner uses as it is: shown monospaced
        bool operator==(const DetailRow &) const = default;
    };

    struct WaitingFlags
    {
        bool scheduled = false; // queued until its start conditions hold
        bool needsUser = false;
        bool operator==(const WaitingFlags &) const = default;
    };

    // A runner state word as a mark: "running" is current, "failed" failed, anything else
    // (or none) done.
    static Mark markForState(const std::optional<QString> &state);

    // A short elapsed time: "now" under a minute, "5m" under an hour, then "2h 5m" (the hours
    // keep counting past a day). Negative seconds count as none.
    static QString elapsedText(double seconds);

    // How long a live job has been going ("12m"), or how long ago a finished one ended
    // ("5m ago", or "now" in its first minute); past the first minute, to the nearest minute.
    static QString ageText(const Job &job, const QDateTime &now);

    // "app#42" for a pull request on GitHub's own web host; nothing for any other address,
    // a subdomain of that host included.
    static std::optional<QString> pullRequestLabel(const std::optional<QString> &url);

    // "3 commits on fix-login · app#42 · Took 5m" for a finished job; nothing for a live one
    // or when none of the parts applies. The time is the elapsed text from the start to the
    // finish, in whole minutes; none under a minute.
    static std::optional<QString> resultLine(const Job &job);

    // The job has something for its Result section to show.
    static bool hasResult(const Job &job);

    static WaitingFlags waitingFlags(const Job &job);

    // Repository, branch, base, model, the runner-side permission mode when it is one of the
    // runner's words, and the check that tells when it is done.
    static QList<DetailRow> details(const Job &job, const std::optional<QString> &mode);

    // The shown name of a permission mode.
    static QString modeLabel(RunnerMode mode);

    // What the page says once a note written on `pageJob`'s page was taken by `job`: a
    // follow-up started for it, or passed to the agent at work.
    static QString noteReply(const Job &pageJob, const Job &job, const QString &account);
};

} // namespace talvo
