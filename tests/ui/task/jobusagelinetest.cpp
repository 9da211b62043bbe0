/*
 * Checks how a job's use of tokens, money and account limits becomes one headline and a row with a
 * bar per usage window. The static functions of JobUsageLine are called first with plain values:
 * headline builds the text pieces, windowRow the words of one window, and bar the two segment
 * widths from what windowRow returned. windowRows then joins a job's share with the account's
 * snapshot. The last test puts the same kinds of values through setValues on a real widget and
 * reads them back, the accessible name included.
 */
#include "ui/pages/task/timeline/jobusageline.h"

#include "support/screens.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using Tone = TextRun::Tone;
using Row = JobUsageLine::WindowRow;

// Window use is a fraction here, so 0.62 means 62%. An unset value means the account reports no
// such window, which is not the same as 0% used.
Usage::Snapshot account(std::optional<double> fiveHour, std::optional<double> sevenDay)
{
    Usage::Snapshot snapshot;
    snapshot.agent = QStringLiteral("claude");
    snapshot.name = QStringLiteral("Work");
    snapshot.fiveHour = fiveHour;
    snapshot.sevenDay = sevenDay;
    return snapshot;
}

// Keeps "no headline" apart from an empty one: nullopt passes through, so the cases with no
// expected text require that headline returned nothing.
std::optional<QString> headlineText(const std::optional<JobUsage> &usage, const std::optional<Usage::Snapshot> &owner)
{
    const std::optional<TextRuns> runs = JobUsageLine::headline(usage, owner);
    return runs ? std::optional(plainText(*runs)) : std::nullopt;
}

TEST(JobUsageLine, HeadlinePieces)
{
    JobUsage tokens;
    // Input and output are added before rounding: 1,200,000 + 30,000 = 1,230,000, shown as 1.2M.
    tokens.input = 1'200'000;
    tokens.output = 30'000;
    tokens.costUsd = 3.4;
    tokens.priced = QStringLiteral("plan");
    JobUsage cost;
    cost.costUsd = 0.5;
    // A count that is set to 0 still gives "0 tokens", while a default JobUsage, with its counts
    // unset, gives no headline.
    JobUsage zero;
    zero.output = 0;
    const struct
    {
        const char *name;
        std::optional<JobUsage> usage;
        std::optional<Usage::Snapshot> account;
        std::optional<QString> text;
    } cases[] = {
        {"all three", tokens, account(0.6, 0.2),
         QStringLiteral("1.2M tokens · $3.40 at API prices, covered by your plan · Work")},
        {"cost alone", cost, {}, QStringLiteral("$0.50 at API prices")},
        {"zero tokens count", zero, {}, QStringLiteral("0 tokens")},
        {"no token counts, no cost", JobUsage{}, {}, {}},
        {"account alone", {}, account({}, {}), QStringLiteral("Work")},
        {"nothing", {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headlineText(c.usage, c.account), c.text);
    }
    // Here the whole first run is compared, tone and flag too, because plainText drops them in the
    // cases above. The number must be a run of its own, apart from the word "tokens".
    const TextRuns runs = *JobUsageLine::headline(tokens, std::nullopt);
    EXPECT_EQ(runs.first(), (TextRun{QStringLiteral("1.2M"), Tone::primary, true})) << "the count stands out";
}

TEST(JobUsageLine, WindowRowsAndBars)
{
    const struct
    {
        const char *name;
        // The units differ: used is a fraction of the window, job is a percentage of it. 0.62 and
        // 4 stand for 62% and 4%.
        double used;
        std::optional<double> job;
        bool done;
        QString text;
        QString spoken;
        // Widths of the two segments, on a scale where 100% is 72 wide. The job's part is taken
        // out of the used part: 62% with 4% by the job gives 4 * 0.72 = 2.88 and (62 - 4) * 0.72 =
        // 41.76.
        JobUsageLine::Bar bar;
    } cases[] = {
        {"a share of the window",
         0.62,
         4,
         false,
         QStringLiteral("62% · this job ≈ 4%"),
         QStringLiteral("5-hour: 62% used, 4% by this job"),
         {4 * 0.72, 58 * 0.72}},
        {"done",
         0.62,
         4,
         true,
         QStringLiteral("62% · this job used ≈ 4%"),
         QStringLiteral("5-hour: 62% used, 4% by this job"),
         {4 * 0.72, 58 * 0.72}},
        {"over the limit shows 100%",
         1.3,
         {},
         false,
         QStringLiteral("100%"),
         QStringLiteral("5-hour: 100% used"),
         {0, 72}},
        {"a job above the used share is cut to it",
         0.1,
         30,
         false,
         QStringLiteral("10% · this job ≈ 10%"),
         QStringLiteral("5-hour: 10% used, 10% by this job"),
         {10 * 0.72, 0}},
        {"a zero share: words, no segment",
         0.5,
         0,
         false,
         QStringLiteral("50% · this job ≈ 0%"),
         QStringLiteral("5-hour: 50% used, 0% by this job"),
         {0, 36}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = JobUsageLine::windowRow(QStringLiteral("5-hour"), c.used, c.job, c.done);
        EXPECT_EQ(plainText(row.text), c.text);
        EXPECT_EQ(row.spoken, c.spoken);
        // The bar is built from the row's values and not from the case's, so words and bar are
        // checked as a pair. With 0.1 used and a job of 30, both must end at 10%: 7.2 for the job
        // and 0 for the rest.
        const JobUsageLine::Bar bar = JobUsageLine::bar(row.used, row.job);
        EXPECT_NEAR(bar.job, c.bar.job, 1e-9);
        EXPECT_NEAR(bar.rest, c.bar.rest, 1e-9);
        if (row.job) {
            EXPECT_EQ(row.text.last().tone, Tone::primary);
        }
    }

    // The first number belongs to the 5-hour window and the second to the week, as the label and
    // job of the second row show below.
    const WindowShare share{4, 9, true};
    EXPECT_TRUE(JobUsageLine::windowRows(share, std::nullopt, false).isEmpty()) << "no account, no rows";
    // An unset window gets no row, so an account with only the 5-hour value gives one.
    const QList<Row> rows = JobUsageLine::windowRows(std::nullopt, account(0.62, std::nullopt), false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(plainText(rows.first().text), QStringLiteral("62%")) << "no share: the used part alone";
    const QList<Row> both = JobUsageLine::windowRows(share, account(0.62, 0.3), false);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(1).label, QStringLiteral("Week"));
    EXPECT_EQ(both.at(1).job, 9);
}

TEST(JobUsageLine, Screen)
{
    JobUsage usage;
    usage.input = 820'000;
    usage.output = 41'000;
    usage.costUsd = 3.4;
    usage.priced = QStringLiteral("plan");
    JobUsageLine line;
    line.setValues(usage, WindowShare{4, 1.5, true}, account(0.62, 0.31), false);
    // The height is asked for after setValues, so that it fits the rows these values made.
    line.resize(520, line.sizeHint().height());
    ASSERT_EQ(line.rowViews().size(), 2);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line.rowViews().first())->text(QAccessible::Name),
              QStringLiteral("5-hour: 62% used, 4% by this job"));
    // 820,000 + 41,000 = 861,000 tokens, shown as 861k.
    EXPECT_EQ(line.headlineText(), QStringLiteral("861k tokens · $3.40 at API prices, covered by your plan · Work"));
    saveScreen(&line, QStringLiteral("usage-line"));
}

} // namespace
} // namespace talvo::test
