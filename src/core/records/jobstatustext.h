#pragma once

// The words shown about a job wherever it is listed: its one-line state, its card badge,
// the texts of an interrupted job and its review line.

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace talvo {

struct Job;

// The colour role of a job's badge; views pick the colour.
enum class JobBadgeTone { active, good, attention, bad, quiet };

struct JobBadge
{
    QString label;
    JobBadgeTone tone = JobBadgeTone::quiet;

    bool operator==(const JobBadge &) const = default;
};

QString statusLine(const Job &job);
JobBadge statusBadge(const Job &job);

// What the runner proposes for an interrupted job that is not dismissed.
std::optional<QString> interruptedNextStep(const Job &job);
// "Out of usage" when the job stopped at a usage limit, else "Needs you".
QString interruptedTitle(const Job &job);
// The runner's next step is either a button's few words ("Try again") or a whole sentence of
// advice ("It carries on when the limit resets, or move it to another account.").
bool isSentence(const QString &nextStep);
// The words of the button that takes the job up again: the next step when it is a button's
// words, else "Try again". None while there is no next step.
std::optional<QString> retryLabel(const Job &job);
// When an interrupted job may run again, the time of day in hours and minutes in the given
// locale: "At 14:05, or now with “Try again”." A next step that is a sentence is shown itself,
// followed by the reset time when there is one.
std::optional<QString> retryText(const Job &job, const QLocale &locale = QLocale());

std::optional<QString> reviewText(const Job &job);

// Whether the job has settled. `among` is the list the job is shown with; the answer does
// not depend on it yet.
bool isSettled(const Job &job, const QList<Job> &among);

} // namespace talvo
