/*
 * Pins down the wording and arithmetic used to show agents' usage limits: reset times, weekly
 * pace, the reserve, percentages and which account has room. Accounts and windows are built by
 * hand and passed to the Usage functions, along with a fixed moment, locale and time zone where
 * the result depends on them. The returned text is compared exactly, the pace within a small
 * tolerance. Because the moment is passed in, expected weekdays and hours can be worked out from
 * the fixed Tuesday noon. Use is a fraction, where 1 is the whole limit.
 */
#include "core/composer/usage.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Usage::Snapshot;
using Usage::Window;

// Tuesday noon, UTC, in US English: every text below is read there.
const QDateTime usageNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QTimeZone utc = QTimeZone::utc();

// Negative seconds give a moment already past; the cast cuts to whole milliseconds. in(3600) is
// Tuesday 1:00 PM.
QDateTime in(double seconds) { return usageNow.addMSecs(qint64(seconds * 1000)); }

// With a label and no runner flag set here, the account counts as signed in. It has no usage
// figures until a test adds them.
Snapshot account(const QString &agent, const QString &name)
{
    Snapshot snapshot;
    snapshot.agent = agent;
    snapshot.name = name;
    snapshot.label = QStringLiteral("Pro");
    return snapshot;
}

TEST(UsageTest, ResetPhrasesRoundToWholeSecondsAndSwitchToADateAfterADay)
{
    struct Case
    {
        double seconds;
        const char *longForm;
        const char *shortForm;
    };
    // Seconds are rounded first, then minutes are cut down: 59.6 s becomes 60 s and reads 1
    // minute, 59.4 s becomes 59 s and is still soon, and 179 s reads 2 minutes. From 86,400 s on,
    // a weekday and time replace the duration, so the long and short forms agree there.
    const QList<Case> cases{
        {-30, "resets soon", "resets soon"},
        {59.4, "resets soon", "resets soon"},
        {59.6, "resets in 1 minute", "resets in 1 min"},
        {3600, "resets in 1 hour", "resets in 1 h"},
        {7260, "resets in 2 hours 1 minute", "resets in 2 h 1 min"},
        {2 * 60 + 59, "resets in 2 minutes", "resets in 2 min"},
        {86'399, "resets in 23 hours 59 minutes", "resets in 23 h 59 min"},
        {86'400, "resets Wed 12:00 PM", "resets Wed 12:00 PM"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Usage::resetPhrase(in(c.seconds), usageNow, false, english, utc), QString::fromUtf8(c.longForm))
            << c.seconds;
        EXPECT_EQ(Usage::resetPhrase(in(c.seconds), usageNow, true, english, utc), QString::fromUtf8(c.shortForm))
            << c.seconds;
    }
}

TEST(UsageTest, ResetSentenceCountsWholeHoursUpAndNamesTheDayBeyondOne)
{
    // One hour is the least it names, even ten minutes after the reset; 2.5 hours count up to 3.
    EXPECT_EQ(Usage::resetText(in(-600), usageNow, english, utc), QStringLiteral("Resets in 1 h"));
    EXPECT_EQ(Usage::resetText(in(2.5 * 3600), usageNow, english, utc), QStringLiteral("Resets in 3 h"));
    EXPECT_EQ(Usage::resetText(in(2 * 86'400), usageNow, english, utc), QStringLiteral("Resets Thursday"));
    // The day is the zone's: just before midnight in UTC is already the next day in Tokyo.
    const QDateTime lateMonday(QDate(2026, 3, 16), QTime(23, 0), QTimeZone::utc());
    // 23:00 UTC on Monday is 08:00 on Tuesday in Tokyo, so a day taken from UTC would read Monday.
    EXPECT_EQ(Usage::resetText(lateMonday, usageNow, english, QTimeZone("Asia/Tokyo")),
              QStringLiteral("Resets Tuesday"));
}

TEST(UsageTest, PaceRunsOutOnlyWhenUseIsAheadOfTheWeek)
{
    // Compared exactly with the fields below, so no row can use -1 as a real offset; rows past
    // their reset use -60.
    constexpr double none = -1; // no reset time, no pace, no run-out time
    struct Case
    {
        const char *what;
        int hours;
        double used;
        double resetIn; // seconds
        double gone;
        double runsOutIn; // seconds
    };
    const double week = Usage::weekSeconds;
    // 0.6 of 168 hours is 100.8 hours, which leaves 67.2 until the reset.
    const double elapsed = 0.6 * week; // 60 % of the week gone
    // The run-out time assumes the average rate so far, so the rest lasts elapsed × (1 − used) /
    // used: 25.2 hours at 0.8 and 11.2 at 0.9. The share gone stays within 0 and 1, whether the
    // reset is over a week off or already past. With the week all gone, use of 1.0 is level with
    // it and gets no run-out time, while 1.2 is ahead and has run out now. Thirty seconds in is
    // too early for a forecast, though 0.5 is far ahead.
    const QList<Case> cases{
        {"the 5-hour window", 5, 0.9, 600, none, none},
        {"no reset", 168, 0.9, none, none, none},
        {"reset beyond a week", 168, 0.5, week + 3600, 0, none},
        {"behind the week", 168, 0.5, week - elapsed, 0.6, none},
        {"used 0", 168, 0, week - elapsed, 0.6, none},
        {"under a minute in", 168, 0.5, week - 30, 30 / week, none},
        {"at 0.8", 168, 0.8, week - elapsed, 0.6, 0.2 * elapsed / 0.8},
        {"at 0.9", 168, 0.9, week - elapsed, 0.6, 0.1 * elapsed / 0.9},
        {"past reset, all used", 168, 1.0, -60, 1, none},
        {"past reset, over the limit", 168, 1.2, -60, 1, 0},
    };
    for (const Case &c : cases) {
        Window window{c.hours, c.used, std::nullopt};
        if (c.resetIn != none)
            window.resets = in(c.resetIn);
        const std::optional<Usage::Pace> pace = Usage::pace(window, usageNow);
        ASSERT_EQ(pace.has_value(), c.gone != none) << c.what;
        // The check above has already confirmed that this row expects no pace, so an empty result
        // ends it.
        if (!pace)
            continue;
        EXPECT_NEAR(pace->gone, c.gone, 1e-9) << c.what;
        ASSERT_EQ(pace->runsOut.has_value(), c.runsOutIn != none) << c.what;
        if (pace->runsOut) {
            // in() cuts to whole milliseconds, so a difference of one is rounding.
            EXPECT_LE(std::abs(pace->runsOut->msecsTo(in(c.runsOutIn))), 1) << c.what;
        }
    }
}

TEST(UsageTest, WindowsAreLabelledInDaysWhenWholeDays)
{
    // Only multiples of 24 hours become days, so 36 stays in hours. The inner parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((Window{5, 0, {}}.label()), QStringLiteral("5-hour"));
    EXPECT_EQ((Window{24, 0, {}}.label()), QStringLiteral("1-day"));
    EXPECT_EQ((Window{36, 0, {}}.label()), QStringLiteral("36-hour"));
    EXPECT_EQ((Window{168, 0, {}}.label()), QStringLiteral("7-day"));
}

TEST(UsageTest, SignedInFollowsTheRunnersFlagElseTheLabel)
{
    Snapshot snapshot = account(QStringLiteral("claude"), QStringLiteral("Work"));
    // An explicit false outweighs the label that account() set; once the flag is unset, the
    // label's presence alone decides.
    snapshot.runnerSignedIn = false;
    EXPECT_FALSE(snapshot.isSignedIn());
    snapshot.runnerSignedIn.reset();
    EXPECT_TRUE(snapshot.isSignedIn());
    snapshot.label.reset();
    EXPECT_FALSE(snapshot.isSignedIn());
    EXPECT_EQ(Usage::statusText(snapshot), QStringLiteral("Signed out"));
}

TEST(UsageTest, AgentsSortClaudeAndCodexFirstThenByName)
{
    // codex is given twice to show that duplicates collapse into one entry.
    const QList<QString> sorted =
        Usage::sortedAgents({QStringLiteral("gemini"), QStringLiteral("codex"), QStringLiteral("claude"),
                             QStringLiteral("codex"), QStringLiteral("aider")});
    EXPECT_EQ(sorted,
              (QList<QString>{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("aider"),
                              QStringLiteral("gemini")}));
    // These ids become names by capitalising each word, unlike claude, which the account sentences
    // call Claude Code.
    EXPECT_EQ(Usage::agentName(QStringLiteral("qwen")), QStringLiteral("Qwen"));
    EXPECT_EQ(Usage::agentName(QStringLiteral("open hands")), QStringLiteral("Open Hands"));
    EXPECT_EQ(Usage::agentName(QStringLiteral("gemini")), QStringLiteral("Gemini"));
    EXPECT_EQ(Usage::agentSymbol(QStringLiteral("qwen")), QStringLiteral("cpu"));
    EXPECT_EQ(Usage::statusText(account(QStringLiteral("qwen"), QStringLiteral("Work"))),
              QStringLiteral("Qwen doesn't report usage"));
}

TEST(UsageTest, AccountSentenceTellsEachWindowItsPaceAndTheReserve)
{
    Snapshot work = account(QStringLiteral("claude"), QStringLiteral("Work"));
    work.fiveHour = 0.12;
    work.fiveHourResets = in(3 * 3600 + 40 * 60);
    work.sevenDay = 0.8;
    work.sevenDayResets = in(0.4 * Usage::weekSeconds); // 60 % gone: runs out in 25.2 hours
    work.running = 1;
    // The run-out falls on Wednesday at 1:12 PM, more than a day off, so just the weekday is
    // named, and it takes the place of the reset time. Use of exactly 0.8 already counts as
    // reserved.
    EXPECT_EQ(Usage::accountText(work, usageNow, english, utc),
              QStringLiteral("Claude Code, Work: 12% of the 5-hour limit used, resets in 3 hours 40 minutes, "
                             "80% of the 7-day limit used, 60% of the week gone, runs out Wed at this pace, "
                             "Reserved: only jobs you send it, 1 agent running"));

    // At 0.5 the reserve isn't reached, so the lift goes unmentioned, and zero running agents drop
    // the last clause. Use behind the week brings back the reset: 67.2 hours after Tuesday noon is
    // Friday 7:12 AM.
    work.reserveLiftedUntil = in(3600);
    work.sevenDay = 0.5;
    work.running = 0;
    EXPECT_EQ(Usage::accountText(work, usageNow, english, utc),
              QStringLiteral("Claude Code, Work: 12% of the 5-hour limit used, resets in 3 hours 40 minutes, "
                             "50% of the 7-day limit used, 60% of the week gone, resets Fri 7:12 AM"));
    // 100.8 × 0.15 / 0.85 is about 17.79 hours, under a day, so a duration is given instead of a
    // weekday. Now that use is into the reserve, the lift shows its end.
    work.sevenDay = 0.85;
    EXPECT_TRUE(Usage::accountText(work, usageNow, english, utc)
                    .endsWith(QStringLiteral("runs out in 17 hours 47 minutes at this pace, "
                                             "Past its reserve until Tue 1:00 PM")));

    Snapshot signedOut = account(QStringLiteral("claude"), QStringLiteral("Work"));
    signedOut.runnerSignedIn = false;
    signedOut.running = 2;
    EXPECT_EQ(Usage::accountText(signedOut, usageNow, english, utc),
              QStringLiteral("Claude Code, Work: Signed out, 2 agents running"));
}

TEST(UsageTest, ReservedAccountsOfferOnlyThoseNotFull)
{
    // Both windows reset in the future, so the fractions still count. Without a lifted time the
    // reserve is in force.
    const auto state = [](const char *id, double sevenDay, std::optional<double> fiveHour,
                          std::optional<QDateTime> lifted = std::nullopt) {
        AccountState account;
        account.account.id = QString::fromUtf8(id);
        account.label = QStringLiteral("Pro");
        account.sevenDay = sevenDay;
        account.sevenDayResets = in(86'400);
        account.fiveHour = fiveHour;
        account.fiveHourResets = in(3600);
        account.reserveLifted = lifted;
        return account;
    };
    // Only open qualifies: at 0.9 it is into its reserve, yet not full. weekFull is out at 0.95 of
    // the week, hourFull at 0.96 of its five hours, lifted because its reserve is off for another
    // minute, and notReserved because 0.5 doesn't reach the reserve.
    const QList<AccountState> accounts{
        state("open", 0.9, 0.2),           state("weekFull", 0.95, 0.2),   state("hourFull", 0.94, 0.96),
        state("lifted", 0.9, 0.2, in(60)), state("notReserved", 0.5, 0.2),
    };
    const QList<QString> ids{QStringLiteral("weekFull"), QStringLiteral("missing"),     QStringLiteral("hourFull"),
                             QStringLiteral("lifted"),   QStringLiteral("notReserved"), QStringLiteral("open")};
    const QList<AccountState> usable = Usage::reservedAccounts(ids, accounts, usageNow);
    ASSERT_EQ(usable.size(), 1);
    EXPECT_EQ(usable.first().account.id, QStringLiteral("open"));
    // Having no list of ids gives no accounts, rather than all of them.
    EXPECT_TRUE(Usage::reservedAccounts(std::nullopt, accounts, usageNow).isEmpty());
}

TEST(UsageTest, ShortLinesNameTheAccountWithTheMostRoom)
{
    const auto with = [](const char *agent, double fiveHour, double sevenDay) {
        Snapshot snapshot = account(QString::fromUtf8(agent), QStringLiteral("Work"));
        snapshot.fiveHour = fiveHour;
        snapshot.sevenDay = sevenDay;
        return snapshot;
    };
    EXPECT_EQ(Usage::planningLine({with("claude", 0.2, 0.1), with("codex", 0.49, 0.3)}, english),
              QStringLiteral("All limits under 50%"));
    // One window at exactly 0.5 is enough to end the short answer above. Codex's fuller window is
    // 0.2 against Claude's 0.5, so Codex is named.
    EXPECT_EQ(Usage::planningLine({with("claude", 0.5, 0.1), with("codex", 0.2, 0.1)}, english),
              QStringLiteral("Most room: Codex, Work · Pro (20% used)"));
    EXPECT_EQ(Usage::planningLine({}, english), QStringLiteral("No account is signed in."));
    // Signed in but without figures, which must read differently from having no account.
    EXPECT_EQ(Usage::planningLine({account(QStringLiteral("claude"), QStringLiteral("Work"))}, english),
              QStringLiteral("No usage yet: it updates after the next job."));
    EXPECT_EQ(Usage::mostRoomLine({}, usageNow, english), QStringLiteral("None yet"));
    // The figure comes from the week, 1 − 0.12, and not from the five-hour window's 0.2.
    EXPECT_EQ(Usage::mostRoomLine({with("claude", 0.5, 0.4), with("codex", 0.2, 0.12)}, usageNow, english),
              QStringLiteral("Most room: Work on Codex, 88% left this week"));
    EXPECT_EQ(Usage::useAnywayText(with("claude", 0, 0.84), english), QStringLiteral("Use Work anyway (84% of week)"));

    Snapshot reset = with("claude", 0.9, 0.7);
    // Once the reset has passed, the stored 0.7 belongs to the week before and counts as 0.
    reset.sevenDayResets = in(-1);
    EXPECT_EQ(Usage::weekUsedText(reset, usageNow, english), QStringLiteral("0% used"));
    reset.label = QStringLiteral("me@example.com · Max");
    EXPECT_EQ(reset.title(), QStringLiteral("Work"));
}

TEST(UsageTest, FiveHourLineWarnsOnlyPastEightyPercent)
{
    Snapshot work = account(QStringLiteral("claude"), QStringLiteral("Work"));
    // The threshold itself stays silent; use has to be above 0.8.
    work.fiveHour = 0.8;
    work.fiveHourResets = in(4800);
    EXPECT_EQ(Usage::fiveHourLine(work, usageNow, english, utc), std::nullopt);
    work.fiveHour = 0.86;
    EXPECT_EQ(Usage::fiveHourLine(work, usageNow, english, utc),
              QStringLiteral("5-hour limit 86% used · resets in 1 h 20 min"));
    // The same 86% is dropped as soon as its window has reset.
    work.fiveHourResets = in(-1);
    EXPECT_EQ(Usage::fiveHourLine(work, usageNow, english, utc), std::nullopt);
}

TEST(UsageTest, PercentsAreWholeAndClamped)
{
    EXPECT_EQ(Usage::percentText(0.426, english), QStringLiteral("43%"));
    EXPECT_EQ(Usage::percentText(1.3, english), QStringLiteral("100%"));
    EXPECT_EQ(Usage::percentText(-0.1, english), QStringLiteral("0%"));
    // NaN compares false with both bounds, so it needs its own expectation beside the clamped
    // values.
    EXPECT_EQ(Usage::percentText(std::nan(""), english), QStringLiteral("0%"));

    Snapshot work = account(QStringLiteral("claude"), QStringLiteral("Work"));
    work.sevenDayResets = QDateTime(QDate(2026, 3, 16), QTime(9, 0), QTimeZone::utc());
    EXPECT_EQ(work.reserveLiftText(english, utc),
              QStringLiteral("Talvo keeps 20% of each week in reserve; this lifts it for Work until Mon 9:00 AM."));
    // Without a reset time there is no day to name, so the sentence ends in words instead.
    work.sevenDayResets.reset();
    EXPECT_TRUE(work.reserveLiftText(english, utc).endsWith(QStringLiteral("until its week resets.")));
}

} // namespace
} // namespace talvo
