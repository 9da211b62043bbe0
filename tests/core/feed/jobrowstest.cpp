/*
 * Tests JobRows, a list of shared jobs, against plain Qt lists that hold the same jobs. One test
 * runs a long random sequence of changes on both and checks that copies taken on the way stay as
 * they were. Others cover equality, the state a move leaves behind, and decoding from JSON, where
 * the plain list's result or its error is the measure.
 */
#include "core/feed/jobrows.h"
#include "core/records/coding/decodeerror.h"
#include "core/records/coding/json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

namespace talvo::test {
namespace {

// Two calls with the same number give equal jobs in separate allocations, so a comparison that
// holds between them rests on the jobs and not on shared pointers.
JobRow row(int n)
{
    Job job;
    job.id = QString::number(n);
    return std::make_shared<const Job>(job);
}

QList<QString> ids(const JobRows &rows)
{
    QList<QString> ids;
    for (const Job &job : rows)
        ids.append(job.id);
    return ids;
}

QList<QString> ids(const QList<JobRow> &rows)
{
    QList<QString> ids;
    for (const JobRow &held : rows)
        ids.append(held->id);
    return ids;
}

// Inserts, replaces and removes at random places across many chunks, against a plain list;
// copies taken on the way must keep what they saw.
TEST(JobRows, ChangesAnywhereMatchAPlainListAndLeaveCopiesAlone)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(3);
    JobRows rows;
    QList<JobRow> plain;
    QList<std::pair<JobRows, QList<QString>>> copies;
    for (int step = 0; step < 3000; ++step) {
        // Of ten values five insert, three replace and two remove, so the list grows by about 0.3
        // rows a step, near 900 after 3000 steps. The size check after the loop confirms that it
        // did get long.
        const int what = int(random() % 10);
        // An empty list can only be inserted into, which also keeps the modulo in the other
        // branches from dividing by zero. An insert may land one past the last row, hence the + 1
        // in its range.
        if (plain.isEmpty() || what < 5) {
            // Mostly at the top, as new jobs arrive.
            const qsizetype at = what < 3 ? 0 : qsizetype(random() % (plain.size() + 1));
            rows.insert(at, row(step));
            plain.insert(at, row(step));
        } else if (what < 8) {
            const qsizetype at = qsizetype(random() % plain.size());
            rows.replace(at, row(step));
            plain[at] = row(step);
        } else {
            const qsizetype at = qsizetype(random() % plain.size());
            rows.remove(at);
            plain.remove(at);
        }
        // Twelve copies, at steps 0 to 2750, each with the ids it showed then. They are compared
        // after the loop, when later changes have had their chance to leak into them.
        if (step % 250 == 0)
            copies.append({rows, ids(rows)});
        ASSERT_EQ(rows.size(), plain.size());
    }
    EXPECT_EQ(ids(rows), ids(plain));
    EXPECT_GT(rows.size(), 500);
    // Reads by index, apart from the iteration that ids() uses; the stride samples the whole
    // length.
    for (qsizetype i = 0; i < plain.size(); i += 97)
        EXPECT_EQ(rows.at(i).id, plain.at(i)->id) << i;
    for (const auto &[copy, seen] : copies)
        EXPECT_EQ(ids(copy), seen);
}

TEST(JobRows, EqualByJobsInOrder)
{
    QList<Job> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.append(*row(i));
    const JobRows rows = JobRows::from(jobs);
    EXPECT_TRUE(rows == jobs);
    EXPECT_TRUE(rows == JobRows::from(jobs)) << "equal jobs in rows of their own";
    EXPECT_EQ(rows.toList(), jobs);

    JobRows moved = rows;
    // The length stays 200 and one job differs, so the contents alone must make the lists unequal.
    moved.replace(150, row(7));
    EXPECT_FALSE(moved == rows);
    EXPECT_FALSE(moved == jobs);
    moved.remove(199);
    // The first 199 jobs are equal here, so the length alone must tell the lists apart.
    EXPECT_FALSE(JobRows::from(jobs.first(199)) == rows) << "a shorter list";
    EXPECT_EQ(JobRows().value(0).id, QString()) << "outside the list";
}

TEST(JobRows, AListMovedFromIsEmpty)
{
    JobRows rows = JobRows::from(QList<Job>{*row(1), *row(2)});
    JobRows taken = std::move(rows);
    EXPECT_EQ(taken.size(), 2);
    EXPECT_TRUE(rows.isEmpty()); // NOLINT(bugprone-use-after-move): what a move leaves matters here
    EXPECT_EQ(rows.begin(), rows.end());
    rows = std::move(taken);
    EXPECT_EQ(ids(rows), (QList<QString>{row(1)->id, row(2)->id}));
    EXPECT_TRUE(taken.isEmpty()); // NOLINT(bugprone-use-after-move)
}

// A long list is read in two halves side by side: it must read as one pass would, the same
// jobs in the same order, and the same first job named when some do not read.
TEST(JobRows, AListReadInHalvesReadsAsOnePass)
{
    const struct
    {
        const char *name;
        int jobs;
        // Positions in the list, in no set order.
        QList<int> broken; // jobs whose status is not text
    } cases[] = {
        {"a short list", 40, {}},
        {"a long list", 2001, {}},
        {"a long list broken in its first half", 2001, {3}},
        {"a long list broken in its second half", 2001, {1500}},
        {"a long list broken in both halves", 2001, {1500, 7}},
        {"a long list broken at the middle", 2001, {1000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray list;
        for (int i = 0; i < c.jobs; ++i) {
            QJsonObject job = toJson(*row(i)).toObject();
            if (c.broken.contains(i))
                job.insert(QStringLiteral("status"), 5);
            list.append(job);
        }
        const QByteArray bytes = serializeJson(list);
        std::optional<QList<Job>> plain;
        QString plainError;
        // The plain list is decoded first and leaves either the jobs or the key path of its error
        // for the rows to match.
        try {
            plain = fromJson<QList<Job>>(bytes);
        } catch (const DecodeError &error) {
            plainError = error.keyPath();
        }
        try {
            const JobRows rows = fromJson<JobRows>(bytes);
            ASSERT_TRUE(plain.has_value());
            EXPECT_TRUE(rows == *plain);
        } catch (const DecodeError &error) {
            EXPECT_FALSE(plain.has_value());
            EXPECT_EQ(error.keyPath(), plainError);
            // The earliest broken job must be named, whichever half fails first: for {1500, 7} the
            // path is "[7].status".
            EXPECT_EQ(plainError,
                      QStringLiteral("[%1].status").arg(*std::min_element(c.broken.begin(), c.broken.end())));
        }
    }
}

} // namespace
} // namespace talvo::test
