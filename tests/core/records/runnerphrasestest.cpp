// The short texts built from runner records: model names, usage lines, the summary of
// jobs that need the user and day phrases.

#include "core/records/api/runnerphrases.h"
#include "core/records/modeldefaults.h"

#include "apitesting.h"
#include "jobfixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace talvo {
namespace {

QString s(const char *text) { return QString::fromUtf8(text); }

TEST(RunnerPhrases, ModelDisplayNames)
{
    // The family name is capitalised and the two trailing numbers join with a dot, so sonnet-5-5
    // reads as Sonnet 5.5. A claude- identifier without a version, like claude-next, comes back
    // whole, prefix included.
    EXPECT_EQ(modelDisplayName(s("claude-sonnet-5-5")), s("Sonnet 5.5"));
    EXPECT_EQ(modelDisplayName(s("gpt-6-astra")), s("GPT-6-Astra"));
    EXPECT_EQ(modelDisplayName(s("Auto")), s("Auto"));
    EXPECT_EQ(modelDisplayName(s("claude-next")), s("claude-next"));
}

TEST(RunnerPhrases, UsageLines)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A signed-out runner says so even when it has figures. Shares are fractions rounded to whole
    // percents: 0.125 is 12.5 and reads 13%, 0.424 reads 42%. Nothing is capped at 100, so 1.5
    // reads 150%. A NaN or a number as large as 1e300 counts as absent and leaves the other window
    // standing alone.
    const struct
    {
        bool signedIn;
        std::optional<double> fiveHour, sevenDay;
        const char *expected;
    } cases[] = {
        {false, 0.5, 0.5, "Signed out"},
        {true, std::nullopt, std::nullopt, "No usage yet"},
        {true, std::nullopt, 0.5, "week 50%"},
        {true, 0.125, std::nullopt, "5h 13%"},
        {true, 0.424, 0.9, "5h 42% \u00b7 week 90%"},
        {true, 1.5, 0.0, "5h 150% \u00b7 week 0%"},
        {true, nan, 0.2, "week 20%"},
        {true, 1e300, std::nullopt, "No usage yet"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(usageLine(c.signedIn, c.fiveHour, c.sevenDay), s(c.expected)) << c.expected;
}

TEST(RunnerPhrases, JobsSummary)
{
    Job ready = test::makeJob();
    ready.base = s("dev");
    ready.commits = 1;
    const Job failed = test::makeJob(Job::Status::failed);
    const Job interrupted = test::makeJob(Job::Status::interrupted);
    // This is the same failure with only the dismissal added, so its silence below comes from that
    // field.
    Job dismissed = failed;
    dismissed.dismissed = test::at(12);
    Job republish = test::publishedJob();
    republish.commits = 3;
    republish.pullRequest = test::pullRequest(PullRequestStatus::State::merged);
    Job unmerged = test::publishedJob();
    unmerged.review = test::review(Review::Verdict::approved);
    unmerged.macCheck = test::macCheck(s("c2"), MacCheck::State::error);

    // With nothing to report the result is nullopt, not an empty string.
    EXPECT_EQ(jobsSummary({}), std::nullopt);
    EXPECT_EQ(jobsSummary({test::makeJob(Job::Status::running), dismissed}), std::nullopt);
    // The sentence keeps its own order, not the list's: the ready job is second in the list yet
    // named first. The three failures are counted together.
    EXPECT_EQ(jobsSummary({failed, ready, failed, failed}), s("1 job is ready to publish, 3 jobs failed"));
    EXPECT_EQ(jobsSummary({interrupted}), s("1 job needs you"));
    EXPECT_EQ(jobsSummary({republish}), s("1 job wasn't published"));
    EXPECT_EQ(jobsSummary({unmerged, unmerged}), s("2 jobs weren't merged"));

    // A count of zero gives no phrase at all. The second argument is the wording for one job and
    // the third for several, so 2 picks "need you".
    EXPECT_EQ(jobCountPhrase(0, s("failed"), s("failed")), std::nullopt);
    EXPECT_EQ(jobCountPhrase(2, s("needs you"), s("need you")), s("2 jobs need you"));
}

TEST(RunnerPhrases, DayPhrases)
{
    const QLocale us(QStringLiteral("en_US"));
    const QDateTime now = test::utc(2026, 3, 10, 15, 0); // a Tuesday
    // The locale's time format may put a narrow no-break space (U+202F) before AM or PM. It is
    // swapped for a plain one so the expected texts can be typed normally.
    const auto phrase = [&](const QDateTime &date, const QTimeZone &zone = QTimeZone::utc()) {
        return dayPhrase(date, now, us, zone).replace(QChar(0x202f), u' ');
    };
    EXPECT_EQ(phrase(test::utc(2026, 3, 10, 21, 30)), s("today at 9:30 PM"));
    EXPECT_EQ(phrase(test::utc(2026, 3, 11, 0, 1)), s("tomorrow at 12:01 AM"));
    // Weekday names end at six full days of elapsed time, not at a calendar day. March 16 at 15:00
    // is exactly six days off and reads as a date, while one second earlier on that same Monday
    // still reads as a weekday.
    EXPECT_EQ(phrase(now.addDays(5)), s("Sunday at 3:00 PM"));
    EXPECT_EQ(phrase(now.addDays(6)), s("Mar 16 at 3:00 PM"));
    EXPECT_EQ(phrase(now.addDays(6).addSecs(-1)), s("Monday at 2:59 PM"));
    // Gone by: earlier today is still today; yesterday and before read as their date.
    EXPECT_EQ(phrase(now.addSecs(-3600)), s("today at 2:00 PM"));
    EXPECT_EQ(phrase(now.addDays(-1)), s("Mar 9 at 3:00 PM"));
    EXPECT_EQ(phrase(now.addDays(-6)), s("Mar 4 at 3:00 PM"));
    EXPECT_EQ(phrase(now.addDays(-30)), s("Feb 8 at 3:00 PM"));
    // In New York it is 11:00 on the same day; 02:00 UTC the next day is still today there.
    const QTimeZone newYork("America/New_York");
    EXPECT_EQ(phrase(test::utc(2026, 3, 11, 2, 0), newYork), s("today at 10:00 PM"));

    const QLocale german(QStringLiteral("de_DE"));
    // The locale supplies the day name and the 24-hour clock, while the joining "at" stays
    // English.
    EXPECT_EQ(dayPhrase(now.addDays(2), now, german, QTimeZone::utc()), s("Donnerstag at 15:00"));
}

} // namespace
} // namespace talvo
