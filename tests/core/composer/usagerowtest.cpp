/*
 * Checks the figures behind a usage display: which weekly share a row shows for an account, what
 * warning level a set of weeks gives, and how a runner's share splits into left and used. The
 * clock is a fixed value passed in, so reset times compare the same on any day.
 */
#include "core/composer/usagerow.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace talvo {
namespace {

const QDateTime usageRowNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

TEST(UsageRowTest, OneRowPerAccountWithTheWeekToShow)
{
    const auto state = [](const char *id, std::optional<double> sevenDay, std::optional<QDateTime> resets,
                          std::optional<bool> signedIn) {
        AccountState account;
        account.account = {QString::fromUtf8(id), QStringLiteral("claude"), QStringLiteral("Work"), {}, {}};
        account.label = QStringLiteral("Pro");
        account.sevenDay = sevenDay;
        account.sevenDayResets = resets;
        account.runnerSignedIn = signedIn;
        return account;
    };
    // Account a shows its share as given, since its reset is still ahead. For b the reset passed a
    // second ago, so 0.9 is out of date and becomes 0. Account c hides its share because it is
    // signed out; an unset sign-in, as in a and b, does not.
    const QList<UsageRow> rows =
        UsageRow::rows({state("a", 0.4, usageRowNow.addDays(2), {}), state("b", 0.9, usageRowNow.addSecs(-1), {}),
                        state("c", 0.9, usageRowNow.addDays(2), false), state("d", {}, {}, true)},
                       usageRowNow);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(
        rows[0],
        (UsageRow{QStringLiteral("a"), QStringLiteral("claude"), QStringLiteral("Work"), 0.4, usageRowNow.addDays(2)}));
    EXPECT_EQ(rows[1].week, 0.0) << "the week reset since the runner last said";
    EXPECT_EQ(rows[2].week, std::nullopt) << "signed out";
    EXPECT_EQ(rows[3].week, std::nullopt) << "no weekly share";
    EXPECT_TRUE(UsageRow::rows({}, usageRowNow).isEmpty());
}

TEST(UsageRowTest, WarningLevelRisesStrictlyPastEightyAndNinety)
{
    struct Case
    {
        QList<std::optional<double>> weeks;
        int level;
    };
    // The highest week decides and empty ones are skipped. Exactly 0.8 and 0.9 stay on the lower
    // level, and a week above 1 is still level 2.
    const QList<Case> cases{
        {{}, 0},    {{std::nullopt}, 0}, {{0.8}, 0},      {{0.85, std::nullopt}, 1},
        {{0.9}, 1}, {{0.95, 0.1}, 2},    {{0.2, 1.4}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UsageRow::warningLevel(c.weeks), c.level) << c.weeks.size();
}

TEST(ShareFiguresTest, LeftStaysWithinTheShare)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    struct Case
    {
        const char *what;
        qint64 share, limit, used;
        ShareFigures figures;
    };
    // What is left is rounded down and used is the rest: 1 cent of 1000 leaves 19.98 of 20, shown
    // as 19 left, 1 used and 1 / 20 = 0.05. No limit counts as fully used. In the last two rows,
    // plain 64-bit products or differences would overflow.
    const QList<Case> cases{
        {"a quarter used", 20, 1000, 250, {15, 5, 0.25}},
        {"truncated", 20, 1000, 1, {19, 1, 0.05}},
        {"share 0", 0, 1000, 250, {0, 0, 0}},
        {"limit 0", 20, 0, 0, {0, 20, 1}},
        {"limit 0, share 0", 0, 0, 0, {0, 0, 0}},
        {"negative limit", 20, -1000, 0, {0, 20, 1}},
        {"over the limit", 20, 1000, 1500, {0, 20, 1}},
        {"negative cents", 20, 1000, -200, {20, 0, 0}},
        {"huge cents", 100, most / 2, 1, {99, 1, 0.01}},
        {"huge share and cents", most, most, -most, {most, 0, 0}},
    };
    for (const Case &c : cases) {
        RunnerShares::Share share;
        share.share = c.share;
        share.limitCents = c.limit;
        share.usedCents = c.used;
        const ShareFigures figures = ShareFigures::of(share);
        EXPECT_EQ(figures.left, c.figures.left) << c.what;
        EXPECT_EQ(figures.used, c.figures.used) << c.what;
        // Fractions such as 1 / 20 have no exact binary form, so a few units of rounding are
        // allowed.
        EXPECT_DOUBLE_EQ(figures.fraction, c.figures.fraction) << c.what;
    }
}

} // namespace
} // namespace talvo
