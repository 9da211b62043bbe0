#include "core/feed/jobrows.h"

#include <algorithm>

namespace talvo {

JobRows JobRows::from(const QList<Job> &jobs)
{
    QList<JobRow> rows;
    rows.reserve(jobs.size());
    for (const Job &job : jobs)
        rows.append(std::make_shared<const Job>(job));
    return JobRows(std::move(rows));
}

Job JobRows::value(qsizetype i) const
{
    return i >= 0 && i < m_rows.size() ? *m_rows.at(i) : Job{};
}

QList<Job> JobRows::toList() const
{
    QList<Job> jobs;
    jobs.reserve(m_rows.size());
    for (const JobRow &row : m_rows)
        jobs.append(*row);
    return jobs;
}

bool JobRows::operator==(const JobRows &other) const
{
    return std::equal(m_rows.cbegin(), m_rows.cend(), other.m_rows.cbegin(), other.m_rows.cend(),
                      [](const JobRow &a, const JobRow &b) { return a == b || *a == *b; });
}

bool JobRows::operator==(const QList<Job> &jobs) const
{
    return std::equal(begin(), end(), jobs.cbegin(), jobs.cend());
}

} // namespace talvo
