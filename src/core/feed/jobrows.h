#pragma once

// The feed's jobs as shared, immutable rows, held in chunks that are themselves shared. A
// copy of the list costs nothing until one of the two changes, and then a change copies one
// chunk and the list of chunks, never every row: a view that keeps a copy of the jobs does
// not make the next event copy thousands of them.

#include "core/records/coding/jsonview.h"
#include "core/records/job.h"

#include <QList>

#include <iterator>
#include <memory>
#include <utility>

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
        const_iterator(const JobRows *rows, qsizetype at)
            : m_rows(rows)
            , m_at(at)
        {
        }
        reference operator*() const { return m_rows->at(m_at); }
        pointer operator->() const { return &m_rows->at(m_at); }
        reference operator[](difference_type n) const { return m_rows->at(m_at + n); }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) { return {m_rows, m_at++}; }
        const_iterator &operator--()
        {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) { return {m_rows, m_at--}; }
        const_iterator &operator+=(difference_type n)
        {
            m_at += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            m_at -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_at <=> b.m_at; }

    private:
        const JobRows *m_rows = nullptr;
        qsizetype m_at = 0;
    };
    using iterator = const_iterator;
    using value_type = Job;

    JobRows() = default;
    JobRows(const JobRows &) = default;
    JobRows &operator=(const JobRows &) = default;
    // A list moved from is empty, as a QList is.
    JobRows(JobRows &&other) noexcept
        : m_chunks(std::move(other.m_chunks))
        , m_starts(std::move(other.m_starts))
        , m_size(std::exchange(other.m_size, 0))
    {
    }
    JobRows &operator=(JobRows &&other) noexcept
    {
        m_chunks = std::move(other.m_chunks);
        m_starts = std::move(other.m_starts);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }
    // Takes the jobs over when nothing else shares the list, and copies them otherwise.
    static JobRows from(QList<Job> jobs);
    static JobRows from(const QList<JobRow> &rows);

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const Job &at(qsizetype i) const { return *row(i); }
    const Job &operator[](qsizetype i) const { return at(i); }
    const Job &first() const { return at(0); }
    const Job &constFirst() const { return at(0); }
    const Job &last() const { return at(m_size - 1); }
    const Job &constLast() const { return at(m_size - 1); }
    // The job at `i`, or a default job outside the list.
    Job value(qsizetype i) const;
    const JobRow &row(qsizetype i) const;
    QList<Job> toList() const;

    void replace(qsizetype i, JobRow row);
    void insert(qsizetype i, JobRow row);
    void remove(qsizetype i);

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Equal jobs in the same order; a shared row is equal without a look at its fields.
    bool operator==(const JobRows &other) const;
    bool operator==(const QList<Job> &jobs) const;

private:
    using Chunk = QList<JobRow>;
    // The chunk that holds row `i` (the last one for the row just past the end).
    qsizetype chunkOf(qsizetype i) const;
    // The chunk, copied first when a copy of the list shares it.
    Chunk &own(qsizetype chunk);

    QList<std::shared_ptr<Chunk>> m_chunks;
    QList<qsizetype> m_starts; // the row each chunk starts at
    qsizetype m_size = 0;
};

// A JSON list of jobs read straight into rows, as strictly as a QList<Job>: thousands of
// jobs are not made twice, and a long list is read in two halves side by side.
void decodeJson(const JsonView &json, JobRows &rows);

} // namespace talvo
