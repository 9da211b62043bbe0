#include "core/settings/sharingtexts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
namespace T = SharingTexts;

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
        EXPECT_DOUBLE_EQ(T::usedPercent(c.grant), c.percent) << c.name;
}

TEST(SharingTexts, GrantLine)
{
    RunnerGrants::Grant everyone = grant(u"everyone"_s, 15, 1000, {{u"mia"_s, 130}});
    everyone.extra = 5;
    everyone.keyInVault = true;
    EXPECT_EQ(T::grantLine(everyone, false, true), u"Everyone used 13% of 20% this month"_s);

    RunnerGrants::Grant mia = grant(u"mia"_s, 30, 1000);
    EXPECT_EQ(T::grantLine(mia, false, false),
              u"Mia used 0% of 30% this month. Put its key in Talvo’s vault as anthropic-api-key to share it. Their "
              u"jobs run on this computer: share this computer too"_s);
    // The grant's own word on the vault comes before the runner's.
    mia.keyInVault = false;
    mia.keyName = u"work-key"_s;
    EXPECT_EQ(T::grantLine(mia, true, true),
              u"Mia used 0% of 30% this month. Put its key in Talvo’s vault as work-key to share it"_s);
    mia.keyInVault.reset();
    EXPECT_EQ(T::grantLine(mia, true, true), u"Mia used 0% of 30% this month"_s);

    EXPECT_EQ(T::grantLine(std::nullopt, false, false), u"Not shared"_s);
    EXPECT_EQ(T::grantLine(grant(u"nobody"_s, 20, 100), false, false), u"Not shared"_s);
}

TEST(SharingTexts, GrantBodyKeepsWhatWasNotPicked)
{
    const struct
    {
        const char *name;
        std::optional<RunnerGrants::Grant> grant;
        QString who;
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
        const GrantBody body = T::grantBody(u"acc"_s, c.grant, c.who, c.share, c.budget);
        EXPECT_EQ(body.account, c.body.account);
        EXPECT_EQ(body.who, c.body.who);
        EXPECT_EQ(body.share, c.body.share);
        EXPECT_EQ(body.budgetCents, c.body.budgetCents);
        EXPECT_EQ(body.resetsDay, c.body.resetsDay);
    }
}

TEST(SharingTexts, WhoOptionsAlwaysHoldTheCurrentChoice)
{
    QStringList values;
    for (const T::Choice &choice : T::whoOptions({u"mia"_s, u"al"_s}, u"zed"_s))
        values.append(choice.value + u'=' + choice.label);
    EXPECT_EQ(values,
              (QStringList{u"nobody=Nobody"_s, u"everyone=Everyone"_s, u"mia=Mia"_s, u"al=Al"_s, u"zed=Zed"_s}));
    EXPECT_EQ(T::whoOptions({u"mia"_s}, u"mia"_s).size(), 3);
    EXPECT_EQ(T::whoOptions({}, u"everyone"_s).size(), 2);
}

TEST(SharingTexts, WeekLine)
{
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
        EXPECT_EQ(T::weekLine({c.jobs, c.seconds, 0}), c.line);
}

TEST(SharingTexts, GuestAbout)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    const struct
    {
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
        EXPECT_EQ(T::guestAbout(guest, now), c.about);
    }
}

} // namespace
} // namespace talvo
