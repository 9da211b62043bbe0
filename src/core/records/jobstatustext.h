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
// When an interrupted job may run again, with the time of day in the given locale.
std::optional<QString> retryText(const Job &job, const QLocale &locale = QLocale());

std::optional<QString> reviewText(const Job &job);

// Whether the job has settled. `among` is the list the job is shown with; the answer does
// not depend on it yet.
bool isSettled(const Job &job, const QList<Job> &among);

} // namespace talvo
