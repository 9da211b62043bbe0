/*
 * Checks how an account's raw state becomes the texts, tones and numbers of its row on the
 * settings page. Most tests start from a signed-in state without usage, change a few fields, build
 * the row for a fixed moment, locale and time zone, and compare whole strings. An empty optional
 * in an expectation means that the row must leave that part out. The last two tests cover the
 * logins a tool already has on this computer: how their ids are stored as text, and what the user
 * reads before removing an account.
 */
#include "core/settings/accountrow.h"
#include "core/settings/accountownlogins.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Tone = AccountRow::Tone;
using Line = AccountRow::Line;

// Expected weekdays and clock times are counted from this noon in UTC, so one day on is Thursday
// and three hours on is 3:00 PM. Moving it changes the texts in most tests below.
const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc()); // a Wednesday
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Has no usage, reset times or label, so a test sees only the effects of what it sets itself. The
// Plexum flag is on, which keeps the warning about connecting it out of the row.
AccountState signedIn(const QString &agent = u"claude"_s)
{
    AccountState state;
    state.account.id = u"a1b2c3d4"_s;
    state.account.agent = agent;
    state.account.name = u"Work"_s;
    state.runnerSignedIn = true;
    state.plexum = true;
    return state;
}

// Fixes the locale to US English and the zone to UTC, so the texts don't vary with the machine.
// With the default empty payer, the row's text has no "Paid by" part.
AccountRow rowOf(const AccountState &state, const QString &payer = {}, const QDateTime &at = now)
{
    return AccountRow::of(state, payer, at, english, QTimeZone::utc());
}

// Each case edits a fresh signed-in state, so nothing carries over from the case before.
TEST(AccountRow, WeekReserveAndLimits)
{
    const QDateTime tomorrow = now.addDays(1);
    struct Case
    {
        const char *name;
        std::function<void(AccountState &)> edit;
        std::optional<Line> fiveHour;
        std::optional<Line> reserveState;
        std::optional<bool> switchOn; // none: no reserve line
        std::optional<QString> weekText;
    };
    const Case cases[] = {
        {"0.8 exactly is reserved",
         [&](AccountState &s) {
             // The week's limit is inclusive: 0.8 is already reserved, while 0.79 in the next case
             // shows no reserve line at all.
             s.sevenDay = 0.8;
             s.sevenDayResets = tomorrow;
         },
         std::nullopt, Line{u"Reserved: only jobs you send it"_s, Tone::warning}, false, u"80% used"_s},
        {"0.79 is not",
         [&](AccountState &s) {
             s.sevenDay = 0.79;
             s.sevenDayResets = tomorrow;
         },
         std::nullopt, std::nullopt, std::nullopt, u"79% used"_s},
        {"lifted until tomorrow",
         [&](AccountState &s) {
             s.sevenDay = 0.9;
             s.sevenDayResets = now.addDays(3);
             // The lift ends at Thursday noon plus three hours, hence "Thu 3:00 PM". The week
             // itself resets later, on Saturday, so the text must take its time from the lift and
             // not from the reset.
             s.reserveLifted = tomorrow.addSecs(3 * 3600);
         },
         std::nullopt, Line{u"Past its reserve until Thu 3:00 PM"_s, Tone::faint}, true, u"90% used"_s},
        {"a lift that has passed",
         [&](AccountState &s) {
             s.sevenDay = 0.9;
             s.sevenDayResets = now.addDays(3);
             // A lift that ended a minute ago counts as no lift: the row is reserved again and its
             // switch is off.
             s.reserveLifted = now.addSecs(-60);
         },
         std::nullopt, Line{u"Reserved: only jobs you send it"_s, Tone::warning}, false, u"90% used"_s},
        {"a week that has reset",
         [&](AccountState &s) {
             s.sevenDay = 0.97;
             // Once the reset time has passed, the stored 0.97 is out of date. It reads as 0%
             // used, and so brings no reserve either.
             s.sevenDayResets = now.addSecs(-1);
         },
         std::nullopt, std::nullopt, std::nullopt, u"0% used"_s},
        {"5-hour at 0.85",
         [&](AccountState &s) {
             s.fiveHour = 0.85;
             // 7500 seconds ahead, written as 2 h 5 min.
             s.fiveHourResets = now.addSecs(2 * 3600 + 5 * 60);
         },
         Line{u"5-hour limit 85% used · resets in 2 h 5 min"_s, Tone::caution}, std::nullopt, std::nullopt,
         std::nullopt},
        {"5-hour at 0.95",
         [&](AccountState &s) {
             s.fiveHour = 0.95;
             // With half a minute left there is no whole minute to name, so the text says "soon".
             s.fiveHourResets = now.addSecs(30);
         },
         Line{u"5-hour limit 95% used · resets soon"_s, Tone::critical}, std::nullopt, std::nullopt, std::nullopt},
        {"5-hour at 0.8 exactly",
         [&](AccountState &s) {
             // Here 0.8 is still too low for a line, unlike the week's limit, which counts from
             // exactly 0.8.
             s.fiveHour = 0.8;
             s.fiveHourResets = now.addSecs(3600);
         },
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"5-hour reset passed",
         [&](AccountState &s) {
             s.fiveHour = 0.99;
             // A reset five seconds ago hides the line even at 99%, as the old figure no longer
             // holds.
             s.fiveHourResets = now.addSecs(-5);
         },
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountState state = signedIn();
        c.edit(state);
        const AccountRow row = rowOf(state);
        EXPECT_EQ(row.fiveHour, c.fiveHour);
        EXPECT_EQ(row.reserveState, c.reserveState);
        // Presence is compared first, so a reserve line that is missing or unexpected fails here,
        // and the check below reads the switch only when both sides have one.
        EXPECT_EQ(row.reserve.has_value(), c.switchOn.has_value());
        if (row.reserve && c.switchOn) {
            EXPECT_EQ(row.reserve->on, *c.switchOn);
        }
        EXPECT_EQ(row.weekText, c.weekText);
    }
}

// The same usage is read just after its reset and two days before it, to show that the reset time
// alone decides between 0 and 97.
TEST(AccountRow, TheWeekResetLeavesTheMeterAtNothingAndNoResetText)
{
    AccountState state = signedIn();
    state.sevenDay = 0.97;
    state.sevenDayResets = now.addSecs(-1);
    const AccountRow reset = rowOf(state, u"Ana"_s);
    // The meter is present and empty here, which differs from the signed-out row, where there is
    // no meter.
    EXPECT_EQ(reset.meter, 0.0);
    EXPECT_EQ(reset.about, u"Paid by Ana"_s);

    state.sevenDayResets = now.addDays(2);
    const AccountRow ahead = rowOf(state, u"Ana"_s);
    // The state holds a fraction and the meter a percentage, so 0.97 becomes 97. The comparison
    // allows for floating-point rounding.
    EXPECT_DOUBLE_EQ(*ahead.meter, 97);
    EXPECT_EQ(ahead.about, u"Paid by Ana · Resets Friday"_s);
    ASSERT_TRUE(ahead.reserve.has_value());
    // Before any lift, the text offers one up to the week's reset, two days after Wednesday noon.
    EXPECT_EQ(ahead.reserve->about,
              u"Talvo keeps 20% of each week in reserve; this lifts it for Work until Fri 12:00 PM."_s);
}

// Usage, reserve and limit are all set high, so the parts that are missing are missing because of
// the sign-in and not for want of data.
TEST(AccountRow, SignedOutKeepsOnlyTheReserveStateAndFullLines)
{
    AccountState state = signedIn();
    state.runnerSignedIn = false;
    state.sevenDay = 0.9;
    state.sevenDayResets = now.addDays(1);
    state.fiveHour = 0.99;
    state.fullUntil = now.addSecs(3 * 3600 + 5 * 60);
    const AccountRow row = rowOf(state, u"Ana"_s);
    EXPECT_EQ(row.about, u"Paid by Ana · Signed out"_s);
    EXPECT_EQ(row.meter, std::nullopt);
    EXPECT_EQ(row.weekText, std::nullopt);
    EXPECT_EQ(row.fiveHour, std::nullopt);
    EXPECT_EQ(row.reserve, std::nullopt);
    EXPECT_EQ(row.plexum, std::nullopt);
    EXPECT_EQ(row.reserveState, (Line{u"Reserved: only jobs you send it"_s, Tone::warning}));
    EXPECT_EQ(row.fullUntil, (Line{u"Full until 3:05 PM"_s, Tone::warning}));

    // The full line goes as soon as its time has passed, signed in or not.
    state.fullUntil = now.addSecs(-1);
    EXPECT_EQ(rowOf(state).fullUntil, std::nullopt);

    // Without the runner's flag, a label is what signs it in.
    state.runnerSignedIn.reset();
    // With neither flag nor label, the account counts as signed out.
    EXPECT_EQ(rowOf(state).about, u"Signed out"_s);
    state.label = u"Max"_s;
    EXPECT_EQ(rowOf(state).about, u"Resets Thursday"_s);
}

// The card's times are written alike, as the user's locale writes a time of day.
TEST(AccountRow, EveryTimeOnOneCardTakesTheLocalesFormat)
{
    // Usage has to be in the reserved range, or the row would have no reserve text to check.
    AccountState state = signedIn();
    state.sevenDay = 0.9;
    state.sevenDayResets = now.addDays(2).addSecs(4 * 3600 + 35 * 60); // Friday 16:35
    state.fullUntil = now.addSecs(5 * 3600 + 35 * 60); // 17:35
    const struct
    {
        QLocale locale;
        QString week;
        QString full;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), u"until Fri 16:35."_s, u"Full until 17:35"_s},
        {english, u"until Fri 4:35 PM."_s, u"Full until 5:35 PM"_s},
    };
    // Calls the row directly, because the helper above always uses US English. The two times come
    // from different fields, so a fixed format in either one fails for one of the locales.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const AccountRow row = AccountRow::of(state, QString(), now, c.locale, QTimeZone::utc());
        ASSERT_TRUE(row.reserve.has_value());
        EXPECT_TRUE(row.reserve->about.endsWith(c.week)) << row.reserve->about.toStdString();
        ASSERT_TRUE(row.fullUntil.has_value());
        EXPECT_EQ(row.fullUntil->text, c.full);
    }
}

TEST(AccountRow, StatusNotes)
{
    // Neither account has any usage; only the agent differs, and it picks the note.
    AccountState cursor = signedIn(u"cursor"_s);
    EXPECT_EQ(rowOf(cursor).about, u"Cursor doesn't report usage"_s);
    AccountState fresh = signedIn();
    EXPECT_EQ(rowOf(fresh).about, u"No usage yet: it updates after its next job"_s);
}

TEST(AccountRow, PlexumLine)
{
    // The counts matter only when connected: with the flag off, 1 of 4 jobs is ignored. An unset
    // flag reads like a false one, and zero jobs gives "connected" in place of "0 of 0".
    const struct
    {
        std::optional<bool> plexum;
        qint64 jobs, used;
        std::optional<QString> line;
        Tone tone;
    } cases[] = {
        {true, 1, 1, u"Plexum: used in 1 of 1 job"_s, Tone::faint},
        {true, 3, 2, u"Plexum: used in 2 of 3 jobs"_s, Tone::faint},
        {true, 0, 0, u"Plexum: connected"_s, Tone::faint},
        {false, 4, 1, u"Plexum: not connected: connect it in Connectors"_s, Tone::warning},
        {std::nullopt, 0, 0, u"Plexum: not connected: connect it in Connectors"_s, Tone::warning},
    };
    for (const auto &c : cases) {
        AccountState state = signedIn();
        state.plexum = c.plexum;
        state.plexumJobs = c.jobs;
        state.plexumUsed = c.used;
        EXPECT_EQ(plexumLine(state), c.line);
        // The row takes the same words as the free function and adds the tone.
        EXPECT_EQ(rowOf(state).plexum, (Line{*c.line, c.tone}));
    }
    AccountState out = signedIn();
    out.runnerSignedIn = false;
    EXPECT_EQ(plexumLine(out), std::nullopt);
}

TEST(OwnLogins, Codec)
{
    // A set has no order of its own, so the ids are sorted to make the stored text the same each
    // time.
    EXPECT_EQ(OwnLogins::encode({u"default"_s, u"codex"_s}), u"codex,default"_s);
    EXPECT_EQ(OwnLogins::decode(u"codex,default"_s), (QSet<QString>{u"codex"_s, u"default"_s}));
    // Empty parts between commas are dropped and don't become empty ids.
    EXPECT_EQ(OwnLogins::decode(u",codex,,"_s), QSet<QString>{u"codex"_s});
    EXPECT_TRUE(OwnLogins::decode(QString()).isEmpty());
    EXPECT_EQ(OwnLogins::encode({}), QString());
    EXPECT_EQ(OwnLogins::idFor(u"claude"_s), u"default"_s);
    EXPECT_EQ(OwnLogins::idFor(u"cursor"_s), std::nullopt);
    EXPECT_TRUE(OwnLogins::isOwnLogin({u"codex"_s, u"codex"_s, u"Codex"_s, {}, {}}));
    // The id must belong to the agent: "default" is the one for claude, so with codex it is an
    // ordinary account.
    EXPECT_FALSE(OwnLogins::isOwnLogin({u"default"_s, u"codex"_s, u"Codex"_s, {}, {}}));
}

TEST(OwnLogins, RemovalMessages)
{
    const QString keyring = u"Its keyring item for this account stays too; your keyring manager removes it."_s;
    const QString configured = u"It's in talvid's configuration, so it can't be added back here."_s;
    // In these rows, an id of eight lower-case hex digits is not taken as configured, while
    // capitals, seven digits or a plain word are. The keyring sentence comes only for claude
    // accounts that aren't the tool's own login.
    const struct
    {
        const char *id;
        const char *agent;
        bool own, keyring, configured;
        const char *maker;
    } cases[] = {
        {"default", "claude", true, false, false, ""},           {"codex", "codex", true, false, false, ""},
        {"a1b2c3d4", "claude", false, true, false, "Anthropic"}, {"A1B2C3D4", "claude", false, true, true, "Anthropic"},
        {"a1b2c3d", "claude", false, true, true, "Anthropic"},   {"work", "codex", false, false, true, "OpenAI"},
        {"0a1b2c3d", "cursor", false, false, false, "Cursor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const QString message =
            OwnLogins::removalMessage({QString::fromLatin1(c.id), QString::fromLatin1(c.agent), u"W"_s, {}, {}});
        EXPECT_EQ(message.startsWith(u"Talvo stops using "_s + (c.own ? u""_s : u"it"_s)), true);
        EXPECT_EQ(message.contains(u"own login on this computer; nothing of it is deleted"_s), c.own);
        EXPECT_EQ(message.contains(keyring), c.keyring);
        EXPECT_EQ(message.contains(configured), c.configured);
        // The rows for own logins have no maker to look for, as their message names the tool
        // instead.
        if (!c.own) {
            EXPECT_TRUE(message.contains(u"your account with "_s + QString::fromLatin1(c.maker)));
        }
    }
    // The table looks only for fragments, so one message is compared in full.
    EXPECT_EQ(OwnLogins::removalMessage({u"default"_s, u"claude"_s, u"Mine"_s, {}, {}}),
              u"Talvo stops using Claude Code's own login on this computer; nothing of it is deleted. Bring it back "
              "here any time with Use Claude Code's Own Login, under Add an account."_s);
}

} // namespace
} // namespace talvo::test
