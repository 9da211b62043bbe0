#pragma once

// The feed's jobs as shared, immutable rows. A copy of the list costs one pointer per row,
// and a change replaces one row: a view that keeps a copy of the list never makes the next
// event copy thousands of jobs.

#include "core/records/job.h"

#include <QList>

#include <iterator>
#include <memory>

namespace talvo {

using JobRow = std::shared_ptr<const Job>;

class JobRows
{
public:
    // Reads rows as jobs, so that a range-for sees `const Job &`.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Job;
        using difference_type = qsizetype;
        using pointer = const Job *;
        using reference = const Job &;

        const_iterator() = default;
        explicit const_iterator(QList<JobRow>::const_iterator at)
            : m_at(at)
        {
        }
        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->get(); }
        reference operator[](difference_type n) const { return *m_at[n]; }
        const_iterator &operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator &operator--() { --m_at; return *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        const_iterator &operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_at <=> b.m_at; }

    private:
        QList<JobRow>::const_iterator m_at;
    };
    using iterator = const_iterator;
    using value_type = Job;

    JobRows() = default;
    explicit JobRows(QList<JobRow> rows)
        : m_rows(std::move(rows))
    {
    }
    static JobRows from(const QList<Job> &jobs);

    qsizetype size() const { return m_rows.size(); }
    qsizetype count() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Job &at(qsizetype i) const { return *m_rows.at(i); }
    const Job &operator[](qsizetype i) const { return *m_rows.at(i); }
    const Job &first() const { return *m_rows.first(); }
    const Job &constFirst() const { return *m_rows.constFirst(); }
    const Job &last() const { return *m_rows.last(); }
    const Job &constLast() const { return *m_rows.constLast(); }
    // The job at `i`, or a default job outside the list.
    Job value(qsizetype i) const;
    const JobRow &row(qsizetype i) const { return m_rows.at(i); }
    const QList<JobRow> &rows() const { return m_rows; }
    QList<JobRow> &rows() { return m_rows; }
    QList<Job> toList() const;

    const_iterator begin() const { return const_iterator(m_rows.cbegin()); }
    const_iterator end() const { return const_iterator(m_rows.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Equal jobs in the same order; a shared row is equal without a look at its fields.
    bool operator==(const JobRows &other) const;
    bool operator==(const QList<Job> &jobs) const;

private:
    QList<JobRow> m_rows;
};

} // namespace talvo
