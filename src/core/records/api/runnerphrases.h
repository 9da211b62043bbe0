#pragma once

// Short texts built from runner records, shared by the menu, the home page, the task page
// and the settings: a model's display name, an account's usage line, the summary of the jobs
// that need the user and the day phrase of a coming event.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <array>
#include <cstddef>
#include <optional>

namespace talvo {

struct Job;

// "Signed out", "No usage yet", or the used shares of the allowances: "5h 42% · week 90%".
// A share too large to write as a whole percentage is left out.
QString usageLine(bool signedIn, std::optional<double> fiveHour, std::optional<double> sevenDay);

// "1 job failed", "3 jobs failed"; nothing for no job.
std::optional<QString> jobCountPhrase(qint64 count, const QString &singular, const QString &plural);

// What the jobs that need the user wait for: "1 job is ready to publish, 2 jobs failed".
std::optional<QString> jobsSummary(const QList<Job> &jobs);

// The same summary counted one job at a time, over any list of jobs without copying them.
class JobsSummary
{
public:
    static constexpr std::size_t headings = 6;

    void add(const Job &job);
    std::optional<QString> text() const;

private:
    std::array<qint64, headings> m_counts{};
};

// When an event comes: "today at 9:30 AM", "tomorrow at …", the weekday within the coming six
// days ("Monday at …"), else, a day gone by included, the month and day ("Mar 9 at …"). Days
// are counted in `zone`.
QString dayPhrase(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale(),
                  const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace talvo
