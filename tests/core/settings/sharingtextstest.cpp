/*
 * Checks how the settings pages word what is shared: grants of account use, jobs done for others,
 * guests on this computer and the state of the VM's image. The SharingTexts functions under test
 * are static and get their inputs as plain values, so the cases run without a runner or a window.
 * One group turns stored values into sentences, labels and rows; another turns picks in the page
 * back into the values a request carries. Small builders fill in the fields a case cares about,
 * and most tests walk a table of inputs and expected results.
 */
#include "core/settings/sharingtexts.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// The reset day is fixed at 9 so that grantBody's cases can tell a day kept from the grant from
// the day 1 a body gets without one. The map goes from a person to the cents they have spent;
// without it nothing counts as used.
RunnerGrants::Grant grant(const QString &who, qint64 share, qint64 budgetCents, QMap<QString, qint64> used = {})
{
    RunnerGrants::Grant made;
    made.who = who;
    made.share = share;
    made.budgetCents = budgetCents;
    made.resetsDay = 9;
    made.usedCents = std::move(used);
    return made;
}

TEST(SharingTexts, UsedPercent)
{
    // The percentage is spent cents over budget cents, and who the grant names picks the entries:
    // for everyone (50 + 75) / 1000 gives 12.5, for mia alone 50 / 1000 gives 5. It may pass 100,
    // as 3 cents against a budget of 0, taken as 1, give 300. In the last row a plain sum would
    // overflow qint64, so adding 5 has to stay at the maximum.
    const struct
    {
        const char *name;
        RunnerGrants::Grant grant;
        double percent;
    } cases[] = {
        {"everyone sums every entry", grant(u"everyone"_s, 20, 1000, {{u"mia"_s, 50}, {u"al"_s, 75}}), 12.5},
        {"one person counts only theirs", grant(u"mia"_s, 20, 1000, {{u"mia"_s, 50}, {u"al"_s, 75}}), 5.0},
        {"no entry spends nothing", grant(u"mia"_s, 20, 1000, {{u"al"_s, 75}}), 0.0},
        {"a budget of 0 counts as 1", grant(u"everyone"_s, 20, 0, {{u"mia"_s, 3}}), 300.0},
        {"sums saturate", grant(u"everyone"_s, 20, 1, {{u"a"_s, std::numeric_limits<qint64>::max()}, {u"b"_s, 5}}),
         double(std::numeric_limits<qint64>::max()) * 100.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(SharingTexts::usedPercent(c.grant), c.percent) << c.name;
}

TEST(SharingTexts, GrantLine)
{
    // 130 of 1000 cents makes 13%, and the 20% is the share of 15 plus the extra 5. The grant says
    // its key is in the vault, which outweighs the false passed second; the true passed third
    // leaves out the hint about sharing this computer.
    RunnerGrants::Grant everyone = grant(u"everyone"_s, 15, 1000, {{u"mia"_s, 130}});
    everyone.extra = 5;
    everyone.keyInVault = true;
    EXPECT_EQ(SharingTexts::grantLine(everyone, false, true), u"Everyone used 13% of 20% this month"_s);

    // Nothing is spent here, so the line starts from 0%. With both flags false both hints follow,
    // the vault's first, and a grant that names no key gets anthropic-api-key in the sentence.
    RunnerGrants::Grant mia = grant(u"mia"_s, 30, 1000);
    EXPECT_EQ(SharingTexts::grantLine(mia, false, false),
              u"Mia used 0% of 30% this month. Put its key in Talvo’s vault as anthropic-api-key to share it. Their "
              u"jobs run on this computer: share this computer too"_s);
    // The grant's own word on the vault comes before the runner's.
    mia.keyInVault = false;
    mia.keyName = u"work-key"_s;
    EXPECT_EQ(SharingTexts::grantLine(mia, true, true),
              u"Mia used 0% of 30% this month. Put its key in Talvo’s vault as work-key to share it"_s);
    // Once the grant has no word of its own, the second argument decides: true means the key is
    // there, and the hint goes.
    mia.keyInVault.reset();
    EXPECT_EQ(SharingTexts::grantLine(mia, true, true), u"Mia used 0% of 30% this month"_s);

    // A missing grant and one made out to nobody read the same, and neither gets the hints,
    // although both flags are false.
    EXPECT_EQ(SharingTexts::grantLine(std::nullopt, false, false), u"Not shared"_s);
    EXPECT_EQ(SharingTexts::grantLine(grant(u"nobody"_s, 20, 100), false, false), u"Not shared"_s);
}

TEST(SharingTexts, GrantBodyKeepsWhatWasNotPicked)
{
    // What wasn't picked comes from the grant, and without a grant from the defaults: a share of
    // 20, 40000 cents and day 1. Cents must pass through untouched, because 12345 is no whole
    // number of dollars and a trip through the dollar choices would change it.
    const struct
    {
        const char *name;
        std::optional<RunnerGrants::Grant> grant;
        QString who;
        // An empty optional means the control wasn't touched. The budget here is in dollars while
        // the body holds cents, so a pick of 1000 becomes 100000.
        std::optional<qint64> share, budget;
        GrantBody body;
    } cases[] = {
        {"no grant", std::nullopt, u"everyone"_s, std::nullopt, std::nullopt, {u"acc"_s, u"everyone"_s, 20, 40000, 1}},
        {"a who change keeps the cents",
         grant(u"mia"_s, 30, 12345),
         u"al"_s,
         std::nullopt,
         std::nullopt,
         {u"acc"_s, u"al"_s, 30, 12345, 9}},
        {"a share change keeps the cents",
         grant(u"mia"_s, 30, 12345),
         u"mia"_s,
         50,
         std::nullopt,
         {u"acc"_s, u"mia"_s, 50, 12345, 9}},
        {"a picked budget is whole dollars",
         grant(u"mia"_s, 30, 12345),
         u"mia"_s,
         std::nullopt,
         1000,
         {u"acc"_s, u"mia"_s, 30, 100000, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GrantBody body = SharingTexts::grantBody(u"acc"_s, c.grant, c.who, c.share, c.budget);
        EXPECT_EQ(body.account, c.body.account);
        EXPECT_EQ(body.who, c.body.who);
        EXPECT_EQ(body.share, c.body.share);
        EXPECT_EQ(body.budgetCents, c.body.budgetCents);
        EXPECT_EQ(body.resetsDay, c.body.resetsDay);
    }
}

TEST(SharingTexts, WhoOptionsAlwaysHoldTheCurrentChoice)
{
    // Joining value and label into one string lets a single comparison check the values, the
    // labels and their order.
    QStringList values;
    for (const SharingTexts::Choice &choice : SharingTexts::whoOptions({u"mia"_s, u"al"_s}, u"zed"_s))
        values.append(choice.value + u'=' + choice.label);
    // The two fixed choices come first, then the people in the order given, then the current
    // choice if it is in neither. Without that last entry the select would have no option to show
    // for zed, who isn't among the people.
    EXPECT_EQ(values,
              (QStringList{u"nobody=Nobody"_s, u"everyone=Everyone"_s, u"mia=Mia"_s, u"al=Al"_s, u"zed=Zed"_s}));
    // A current choice already offered isn't added again: nobody, everyone and mia make 3, and
    // everyone is one of the fixed 2.
    EXPECT_EQ(SharingTexts::whoOptions({u"mia"_s}, u"mia"_s).size(), 3);
    EXPECT_EQ(SharingTexts::whoOptions({}, u"everyone"_s).size(), 2);
}

TEST(SharingTexts, WeekLine)
{
    // No jobs decides the line whatever the seconds say, so 500 is ignored. Otherwise whole
    // minutes count and the rest is cut: 59 s is 0 min, 3900 s is 65 min or 1 h 5 min, and 7260 s
    // is 121 min or 2 h 1 min.
    const struct
    {
        qint64 jobs, seconds;
        QString line;
    } cases[] = {
        {0, 500, u"None this week."_s},
        {1, 59, u"This week: 1 job, 0 min."_s},
        {1, 2520, u"This week: 1 job, 42 min."_s},
        {3, 3900, u"This week: 3 jobs, 1 h 5 min."_s},
        {2, 7260, u"This week: 2 jobs, 2 h 1 min."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SharingTexts::weekLine({c.jobs, c.seconds, 0}), c.line);
}

TEST(SharingTexts, GuestAbout)
{
    // The time is passed in, so the minutes shown don't depend on when the test runs.
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    const struct
    {
        // The rows hold the odd inputs: a trailing slash still gives web, an agent that isn't
        // codex reads as Claude Code, and an empty repo leaves its place between the dots empty.
        // 750 seconds are cut to 12 min, and a start ten minutes ahead of now shows 0 min instead
        // of a negative time.
        QString agent, repo, state;
        qint64 startedSecondsAgo;
        QString about;
    } cases[] = {
        {u"claude"_s, u"acme/web"_s, u"running"_s, 12 * 60 + 30, u"Claude Code on Mia’s account · web · 12 min"_s},
        {u"codex"_s, u"acme/web/"_s, u"paused"_s, 60, u"Codex on Mia’s account · web · 1 min · Paused"_s},
        {u"cursor"_s, u""_s, u"running"_s, -600, u"Claude Code on Mia’s account ·  · 0 min"_s},
    };
    for (const auto &c : cases) {
        RunnerSharingMac::Guest guest;
        guest.fromOwner = u"mia"_s;
        guest.agent = c.agent;
        guest.repo = c.repo;
        guest.state = c.state;
        guest.started = now.addSecs(-c.startedSecondsAgo);
        EXPECT_EQ(SharingTexts::guestAbout(guest, now), c.about);
    }
}

// The talvi differs from the owner in these tests because a row's key is built from the first and
// its name from the second.
SphereMember member(const QString &talvi, const QString &owner, bool active)
{
    SphereMember made;
    made.talvi = talvi;
    made.owner = owner;
    made.active = active;
    return made;
}

TEST(SharingTexts, PeopleRowsAreActiveMembersThenThoseStillWaiting)
{
    // Of the three people chosen, mia is dropped from the waiting rows because she is an active
    // member already. bo stays there since his membership is inactive, and zed since he has none.
    const QList<SphereMember> members{member(u"t-mia"_s, u"mia"_s, true), member(u"t-al"_s, u"al"_s, true),
                                      member(u"t-bo"_s, u"bo"_s, false)};
    const QList<SharingTexts::Person> rows =
        SharingTexts::peopleRows(members, QList<QString>{u"bo"_s, u"zed"_s, u"mia"_s});
    const QList<SharingTexts::Person> expected{{u"member/t-mia"_s, u"mia"_s, false},
                                               {u"member/t-al"_s, u"al"_s, false},
                                               {u"waiting/bo"_s, u"bo"_s, true},
                                               {u"waiting/zed"_s, u"zed"_s, true}};
    EXPECT_EQ(rows, expected);
    // Without a list of chosen people there are no waiting rows, which leaves the two active
    // members.
    EXPECT_EQ(SharingTexts::peopleRows(members, std::nullopt).size(), 2);

    // Whom an account may go to: the active members but the user; duplicates stay.
    const QList<SphereMember> twice{member(u"t1"_s, u"mia"_s, true), member(u"t2"_s, u"me"_s, true),
                                    member(u"t3"_s, u"mia"_s, true), member(u"t4"_s, u"bo"_s, false)};
    EXPECT_EQ(SharingTexts::sharingPeople(twice, u"me"_s), (QList<QString>{u"mia"_s, u"mia"_s}));
    // With no known user there is no one to leave out, so me stays in the list.
    EXPECT_EQ(SharingTexts::sharingPeople(twice, std::nullopt), (QList<QString>{u"mia"_s, u"me"_s, u"mia"_s}));

    // A switch turned on appends once; off takes every occurrence.
    EXPECT_EQ(SharingTexts::withPerson({u"mia"_s}, u"zed"_s, true), (QList<QString>{u"mia"_s, u"zed"_s}));
    EXPECT_EQ(SharingTexts::withPerson({u"mia"_s}, u"mia"_s, true), QList<QString>{u"mia"_s});
    EXPECT_EQ(SharingTexts::withPerson({u"zed"_s, u"mia"_s, u"zed"_s}, u"zed"_s, false), QList<QString>{u"mia"_s});
}

TEST(SharingTexts, WhenAndWhoSelectsMapToTheRunnersValues)
{
    // Both values together give both, in whichever order they are stored. An empty list or a value
    // the select doesn't know falls back to away, so the select has something to show.
    const struct
    {
        QList<QString> when;
        QString choice;
    } shown[] = {
        {{u"schedule"_s, u"away"_s}, u"both"_s},
        {{}, u"away"_s},
        {{u"schedule"_s}, u"nights"_s},
        {{u"away"_s}, u"away"_s},
        {{u"holidays"_s}, u"away"_s},
    };
    for (const auto &c : shown)
        EXPECT_EQ(SharingTexts::whenChoice(c.when), c.choice) << c.when.join(u',').toStdString();
    EXPECT_EQ(SharingTexts::whenList(u"nights"_s), QList<QString>{u"schedule"_s});
    // The list comes back in a fixed order, which needn't be the stored one: schedule, away reads
    // as both and is written as away, schedule.
    EXPECT_EQ(SharingTexts::whenList(u"both"_s), (QList<QString>{u"away"_s, u"schedule"_s}));
    EXPECT_EQ(SharingTexts::whenList(u"away"_s), QList<QString>{u"away"_s});

    // The runner's people is the select's chosen; the other values checked here pass through
    // unchanged in both directions.
    EXPECT_EQ(SharingTexts::whoChoice(u"people"_s), u"chosen"_s);
    EXPECT_EQ(SharingTexts::whoStored(u"chosen"_s), u"people"_s);
    EXPECT_EQ(SharingTexts::whoChoice(u"ask"_s), u"ask"_s);
    EXPECT_EQ(SharingTexts::whoStored(u"everyone"_s), u"everyone"_s);
}

TEST(SharingTexts, ImageLine)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end.
    // The C locale fixes the decimal point that the sizes below expect. The loop uses EXPECT,
    // which goes on after a failure, so the restore is still reached.
    const QLocale was;
    QLocale::setDefault(QLocale::c());
    const auto image = [](QString state, std::optional<qint64> done, std::optional<qint64> total,
                          std::optional<QString> error = std::nullopt) {
        return RunnerSharingMac::Image{std::move(state), done, total, std::move(error)};
    };
    // The rows follow the order of the decisions. A ready VM needs no line, even with a failed
    // image; then come no image, fetching and failed, matched by exact case. For other states the
    // total decides: 2'000'000'000 gives 2.0 GB to get, while 0 or none reads as not bundled.
    // Sizes count in thousands, so 1'500'000'000 bytes are 1.5 GB, and a missing count while
    // fetching shows as 0.
    const struct
    {
        const char *name;
        bool ready;
        std::optional<RunnerSharingMac::Image> image;
        std::optional<QString> line;
    } cases[] = {
        {"ready", true, image(u"failed"_s, 0, 0), std::nullopt},
        {"no image", false, std::nullopt, u"This computer needs Talvo’s VM before it can run anyone’s jobs."_s},
        {"fetching", false, image(u"fetching"_s, 1'500'000'000, 6'400'000'000),
         u"Getting the VM’s image: 1.5 GB of 6.4 GB."_s},
        {"fetching, counts missing", false, image(u"fetching"_s, std::nullopt, std::nullopt),
         u"Getting the VM’s image: 0 bytes of 0 bytes."_s},
        {"failed with its error", false, image(u"failed"_s, 0, 0, u"Disk full."_s), u"Disk full."_s},
        {"failed", false, image(u"failed"_s, 0, 0), u"The VM’s image couldn’t be fetched."_s},
        {"Failed is another state", false, image(u"Failed"_s, 0, 0), u"The VM isn’t bundled in this build of Talvo."_s},
        {"to get", false, image(u"missing"_s, 0, 2'000'000'000),
         u"Turning it on gets the VM’s image first (2.0 GB)."_s},
        {"not bundled", false, image(u"missing"_s, 0, std::nullopt), u"The VM isn’t bundled in this build of Talvo."_s},
    };
    for (const auto &c : cases) {
        RunnerSharingMac mac;
        mac.ready = c.ready;
        mac.image = c.image;
        EXPECT_EQ(SharingTexts::imageLine(mac), c.line) << c.name;
    }
    QLocale::setDefault(was);
}

TEST(SharingTexts, TheCardAcceptsRequestsOnlyWhileSomethingIsShared)
{
    RunnerSharingMac off;
    RunnerSharingMac on;
    on.settings.on = true;
    // A list that isn't empty is not enough: its one grant goes to nobody, so nothing is shared by
    // it. Either this computer being on or one grant to a real person suffices, and unknown
    // settings or grants count as not shared.
    RunnerGrants none;
    none.grants = {grant(u"nobody"_s, 20, 100)};
    RunnerGrants some = none;
    some.grants.append(grant(u"mia"_s, 20, 100));
    EXPECT_FALSE(SharingTexts::acceptsRequests(off, none));
    EXPECT_FALSE(SharingTexts::acceptsRequests(std::nullopt, std::nullopt));
    EXPECT_TRUE(SharingTexts::acceptsRequests(on, std::nullopt));
    EXPECT_TRUE(SharingTexts::acceptsRequests(off, some));

    // The first grant that names the account is its grant; one without an account is no one's.
    RunnerGrants listed;
    // The first grant is left without an account, and the two after it name the same one, so the
    // lookup has to skip al and stop at mia before it reaches bo.
    listed.grants = {grant(u"al"_s, 10, 100), grant(u"mia"_s, 20, 100), grant(u"bo"_s, 30, 100)};
    listed.grants[1].account = u"acc"_s;
    listed.grants[2].account = u"acc"_s;
    EXPECT_EQ(SharingTexts::grantOf(listed, u"acc"_s)->who, u"mia"_s);
    EXPECT_FALSE(SharingTexts::grantOf(listed, u"other"_s));
}

} // namespace
} // namespace talvo
