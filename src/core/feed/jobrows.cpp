#include "core/feed/jobrows.h"

#include "core/records/coding/decodeerror.h"
#include "core/records/coding/json.h"

#include <algorithm>
#include <future>

namespace talvo {

namespace {

// Small enough that copying one is cheap, large enough that the list of chunks stays short.
constexpr qsizetype chunkRows = 64;

} // namespace

JobRows JobRows::from(QList<Job> jobs)
{
    JobRows rows;
    // A job moves for a fraction of what copying its dozens of fields costs.
    const bool owned = jobs.isDetached();
    rows.m_chunks.reserve((jobs.size() + chunkRows - 1) / chunkRows);
    rows.m_starts.reserve(rows.m_chunks.capacity());
    for (qsizetype start = 0; start < jobs.size(); start += chunkRows) {
        auto chunk = std::make_shared<Chunk>();
        const qsizetype end = std::min(jobs.size(), start + chunkRows);
        chunk->reserve(end - start);
        for (qsizetype i = start; i < end; ++i) {
            if (owned)
                chunk->append(std::make_shared<const Job>(std::move(jobs[i])));
            else
                chunk->append(std::make_shared<const Job>(std::as_const(jobs).at(i)));
        }
        rows.m_chunks.append(std::move(chunk));
        rows.m_starts.append(start);
    }
    rows.m_size = jobs.size();
    return rows;
}

JobRows JobRows::from(const QList<JobRow> &rows)
{
    JobRows made;
    made.m_chunks.reserve((rows.size() + chunkRows - 1) / chunkRows);
    made.m_starts.reserve(made.m_chunks.capacity());
    for (qsizetype start = 0; start < rows.size(); start += chunkRows) {
        made.m_chunks.append(std::make_shared<Chunk>(rows.sliced(start, std::min(chunkRows, rows.size() - start))));
        made.m_starts.append(start);
    }
    made.m_size = rows.size();
    return made;
}

namespace {

// Beyond this many jobs, the second half of a list is read on a thread of its own.
constexpr qsizetype readInHalves = 1000;

// The jobs from `first` up to `last`; an error names the job's place in the whole list.
QList<JobRow> decodeRange(JsonView::ArrayIterator first, const JsonView::ArrayIterator &last, qsizetype index)
{
    QList<JobRow> rows;
    for (; !(first == last); ++first, ++index) {
        auto job = std::make_shared<Job>();
        try {
            decodeJson(*first, *job);
        } catch (DecodeError &error) {
            error.prependIndex(index);
            throw;
        }
        rows.append(std::move(job));
    }
    return rows;
}

} // namespace

void decodeJson(const JsonView &json, JobRows &rows)
{
    if (!json.isArray())
        throwWrongType(json, "a list");
    const JsonView::Range<JsonView::ArrayIterator> elements = json.elements();
    const qsizetype count = json.size();
    if (count < readInHalves) {
        rows = JobRows::from(decodeRange(elements.begin(), elements.end(), 0));
        return;
    }
    JsonView::ArrayIterator middle = elements.begin();
    for (qsizetype i = 0; i < count / 2; ++i)
        ++middle;
    // Should the first half not read, the second's future waits for its thread as it goes,
    // and the error told is the first job's that did not read, as in one pass.
    std::future<QList<JobRow>> second = std::async(
        std::launch::async, [middle, last = elements.end(), count] { return decodeRange(middle, last, count / 2); });
    QList<JobRow> decoded = decodeRange(elements.begin(), middle, 0);
    decoded.append(second.get());
    rows = JobRows::from(decoded);
}

qsizetype JobRows::chunkOf(qsizetype i) const
{
    return std::upper_bound(m_starts.cbegin(), m_starts.cend(), i) - m_starts.cbegin() - 1;
}

JobRows::Chunk &JobRows::own(qsizetype chunk)
{
    std::shared_ptr<Chunk> &held = m_chunks[chunk];
    if (held.use_count() > 1)
        held = std::make_shared<Chunk>(*held);
    return *held;
}

const JobRow &JobRows::row(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < m_size);
    const qsizetype chunk = chunkOf(i);
    return m_chunks.at(chunk)->at(i - m_starts.at(chunk));
}

Job JobRows::value(qsizetype i) const { return i >= 0 && i < m_size ? at(i) : Job{}; }

QList<Job> JobRows::toList() const
{
    QList<Job> jobs;
    jobs.reserve(m_size);
    for (const Job &job : *this)
        jobs.append(job);
    return jobs;
}

void JobRows::replace(qsizetype i, JobRow row)
{
    Q_ASSERT(i >= 0 && i < m_size);
    const qsizetype chunk = chunkOf(i);
    own(chunk)[i - m_starts.at(chunk)] = std::move(row);
}

void JobRows::insert(qsizetype i, JobRow row)
{
    Q_ASSERT(i >= 0 && i <= m_size);
    if (m_chunks.isEmpty()) {
        m_chunks.append(std::make_shared<Chunk>());
        m_starts.append(0);
    }
    const qsizetype chunk = chunkOf(i);
    Chunk &rows = own(chunk);
    rows.insert(i - m_starts.at(chunk), std::move(row));
    for (qsizetype later = chunk + 1; later < m_starts.size(); ++later)
        ++m_starts[later];
    ++m_size;
    if (rows.size() >= 2 * chunkRows) {
        // Split in halves, so that both have room to grow.
        auto second = std::make_shared<Chunk>(rows.sliced(chunkRows));
        rows.resize(chunkRows);
        m_chunks.insert(chunk + 1, std::move(second));
        m_starts.insert(chunk + 1, m_starts.at(chunk) + chunkRows);
    }
}

void JobRows::remove(qsizetype i)
{
    Q_ASSERT(i >= 0 && i < m_size);
    const qsizetype chunk = chunkOf(i);
    Chunk &rows = own(chunk);
    rows.remove(i - m_starts.at(chunk));
    for (qsizetype later = chunk + 1; later < m_starts.size(); ++later)
        --m_starts[later];
    --m_size;
    if (rows.isEmpty()) {
        m_chunks.remove(chunk);
        m_starts.remove(chunk);
    }
}

bool JobRows::operator==(const JobRows &other) const
{
    if (m_size != other.m_size)
        return false;
    for (qsizetype i = 0; i < m_size; ++i) {
        const JobRow &a = row(i);
        const JobRow &b = other.row(i);
        if (a != b && !(*a == *b))
            return false;
    }
    return true;
}

bool JobRows::operator==(const QList<Job> &jobs) const
{
    return m_size == jobs.size() && std::equal(begin(), end(), jobs.cbegin());
}

} // namespace talvo
