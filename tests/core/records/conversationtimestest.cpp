// Clock times and ages of conversations, under pinned locales and time zones.

#include "core/records/conversation/conversationtimes.h"
#include "core/records/api/conversation.h"

#include "apitesting.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

const QDateTime now = test::utc(2026, 3, 10, 15, 15);

// Minutes are rounded to the nearest, with halves going up: 89 seconds is 1m and 90 is 2m. That is
// why 3570 seconds gives 60m just below the hour. Hours and days are cut off instead, so 86399
// seconds stays 23h. A date in the future, the -3600 case, reads as now.
TEST(ConversationTimes, ShortAge)
{
    const struct
    {
        qint64 seconds;
        const char *expected;
    } cases[] = {
        {0, "now"},      {59, "now"},    {-3600, "now"},  {60, "1m"},         {89, "1m"},
        {90, "2m"},      {3569, "59m"},  {3570, "60m"},   {3599, "60m"},      {3600, "1h"},
        {86'399, "23h"}, {86'400, "1d"}, {172'799, "1d"}, {6'048'000, "70d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortAge(now.addSecs(-c.seconds), now), QString::fromLatin1(c.expected)) << c.seconds;

    // A conversation without any date is as old as dates go.
    RunnerConversation undated;
    const QString age = shortAge(activityDate(undated), now);
    EXPECT_TRUE(age.endsWith(u'd'));
    // With the unit letter removed, the rest must be a plain number of days; over 700000 of them
    // is more than 1900 years.
    EXPECT_GT(age.chopped(1).toLongLong(), 700'000);
}

TEST(ConversationTimes, ActivityDate)
{
    RunnerConversation c;
    c.created = now.addDays(-2);
    // The creation date stands in only while there is no activity; once set, the activity date
    // wins.
    EXPECT_EQ(activityDate(c), now.addDays(-2));
    c.lastActivity = now.addDays(-1);
    EXPECT_EQ(activityDate(c), now.addDays(-1));
}

TEST(ConversationTimes, HourAndMinuteFollowTheLocaleAndZone)
{
    const QTimeZone berlin("Europe/Berlin");
    // Stops the test if the system has no data for this zone. Berlin is one hour ahead of UTC on
    // this date, hence 16:15.
    ASSERT_TRUE(berlin.isValid());
    const struct
    {
        const char *locale;
        QTimeZone zone;
        const char *expected;
    } cases[] = {
        {"en_US", QTimeZone::utc(), "3:15\u202fPM"},
        {"de_DE", QTimeZone::utc(), "15:15"},
        {"de_DE", berlin, "16:15"},
        {"C", QTimeZone::utc(), "15:15"}, // its short form has seconds; they are left out
    };
    for (const auto &c : cases) {
        QString text = hourMinuteText(now, QLocale(QString::fromLatin1(c.locale)), c.zone);
        text.replace(u' ', QChar(0x202f)); // the space before the marker differs between locale data versions
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.locale;
    }
    // The user's zone: TZ is UTC in the tests.
    EXPECT_EQ(hourMinuteText(now, QLocale(QStringLiteral("de_DE"))), QStringLiteral("15:15"));
}

TEST(ConversationTimes, MonthAndDayInTheLocalesOrder)
{
    const QDate march9(2026, 3, 9);
    EXPECT_EQ(monthAndDayText(march9, QLocale(QStringLiteral("en_US"))), QStringLiteral("Mar 9"));
    EXPECT_EQ(monthAndDayText(march9, QLocale(QStringLiteral("en_GB"))), QStringLiteral("9 Mar"));
}

TEST(Conversations, UpsertLeavesOneCopyOfAnID)
{
    RunnerConversation a, b;
    a.id = b.id = QStringLiteral("a");
    b.title = QStringLiteral("newer");
    RunnerConversation c;
    c.id = QStringLiteral("c");
    // The list holds the id twice, and both old entries must go. Counting by the full value also
    // shows that the remaining one carries the new title.
    const auto list = upsertConversation(b, {a, c, a});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.count(b), 1);
}

TEST(Conversations, OnlyTheWordsAsAWholeAreTrimmed)
{
    RunnerConversation c;
    c.id = QStringLiteral("c");
    c.title = QStringLiteral("Fix it");
    // The space before the line break stays, so the first line is "Fix it " and differs from the
    // title. In the next case the space ends the whole text and is trimmed.
    EXPECT_FALSE(wordsMatchConversation(QStringLiteral("Fix it \nplease"), c));
    EXPECT_TRUE(wordsMatchConversation(QStringLiteral("Fix it\nplease "), c));
}

} // namespace
} // namespace talvo
