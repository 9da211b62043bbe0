/*
 * Checks how a job and the runner's extras lead to at most one decision card, what that card says,
 * and what picking one of its options does. The helpers build a share, a permission, a question
 * and an interrupted job with fixed values, and the tests change the fields that matter to them.
 * chooseCard() takes the job plus an Inputs value that points at the extras; answer() then turns
 * the card and an option into an action. Where dates are compared as text, locale and time zone
 * are passed in, so the result doesn't depend on the machine.
 */
#include "core/app/taskdecision.h"

#include "core/records/jobfixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Kind = TaskCard::Kind;

// Builds a loan of the given percent of a limit; limit and used are both in cents. The agent
// defaults to claude, which is what the usableShares() rows need to match their job. from and
// owner carry the same "t" and "ana" that the tests put into RunsOnMac.
RunnerShares::Share share(qint64 percent, qint64 limit, qint64 used, const QString &agent = u"claude"_s)
{
    RunnerShares::Share s;
    s.grant = u"g"_s;
    s.from = u"t"_s;
    s.owner = u"ana"_s;
    s.agent = agent;
    s.account = u"Work"_s;
    s.share = percent;
    s.limitCents = limit;
    s.usedCents = used;
    return s;
}

// The id comes back as the card's identity and as card.permission; the other fields are filler
// that no expectation here reads.
RunnerPermission permission(const QString &id)
{
    RunnerPermission p;
    p.id = id;
    p.title = u"Run ls"_s;
    p.detail = u"ls -la"_s;
    p.rule = u"Bash(ls:*)"_s;
    return p;
}

// The text doubles as the card's identity, which is how the cases tell the extras' question from
// the job's.
Plan::Question question(const QString &text)
{
    Plan::Question q;
    q.text = text;
    q.options = {u"A"_s, u"B"_s};
    return q;
}

// An interrupted job that the runner proposes to pick up again.
Job interrupted()
{
    Job job = makeJob(Job::Status::interrupted);
    // Needs its two sentences: the came-back card takes the first as its title, without the full
    // stop, and the second as what happened.
    job.reason = u"Came back from Ana's Mac. It stopped there."_s;
    job.nextStep = u"Try again"_s;
    // The end time goes into the card's identity, so the expected stamp has to be made from the
    // same value.
    job.finished = at(12);
    return job;
}

TEST(TaskDecisionTest, ChoosesOneCardInOrder)
{
    struct Case
    {
        const char *name;
        Job::Status status;
        // The flags pick what the loop adds to interrupted(); kind and identity are what must come
        // out, with nullopt for no card.
        bool withPermission;
        bool extrasQuestion;
        bool jobQuestion;
        bool runsOn;
        bool resumes;
        QList<RunnerShares::Share> shares;
        std::optional<Kind> kind;
        QString identity;
    };
    const QList<RunnerShares::Share> lent = {share(50, 10000, 4000)};
    // Seconds since the epoch with three decimals. A whole second still ends in .000, and the
    // identities wouldn't match without it.
    const QString stamp = QString::number(double(at(12).toMSecsSinceEpoch()) / 1000.0, 'f', 3);
    // The rows form a ladder: a live job's permission comes first, then its question, then the
    // came-back card, the share card and the plain interrupted one. A lower row shows only when
    // the conditions above it fail.
    const QList<Case> cases = {
        {"a permission of a live job",
         Job::Status::running,
         true,
         true,
         true,
         false,
         false,
         {},
         Kind::permission,
         u"p1"_s},
        {"a permission of an ended job does not count",
         Job::Status::interrupted,
         true,
         false,
         false,
         false,
         false,
         {},
         Kind::interrupted,
         u"j-1-"_s + stamp},
        {"the extras' question wins",
         Job::Status::running,
         false,
         true,
         true,
         false,
         false,
         {},
         Kind::question,
         u"extras"_s},
        {"the job's question", Job::Status::running, false, false, true, false, false, {}, Kind::question, u"job"_s},
        {"an extras question alone asks nothing",
         Job::Status::running,
         false,
         true,
         false,
         false,
         false,
         {},
         std::nullopt,
         {}},
        {"came back beats a share", Job::Status::interrupted, false, false, false, true, true, lent, Kind::cameBack,
         u"j-1-"_s + stamp},
        {"a share", Job::Status::interrupted, false, false, false, false, true, lent, Kind::share,
         u"j-1-share-"_s + stamp},
        {"no share without a reset time", Job::Status::interrupted, false, false, false, false, false, lent,
         Kind::interrupted, u"j-1-"_s + stamp},
        {"no share without shares",
         Job::Status::interrupted,
         false,
         false,
         false,
         false,
         true,
         {},
         Kind::interrupted,
         u"j-1-"_s + stamp},
        {"a done job with nothing pending", Job::Status::done, false, false, false, false, false, {}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        // Starts from the interrupted job and overwrites the status, so a running row still
        // carries a finish time and a next step. Those alone must not bring up a card.
        Job job = interrupted();
        job.status = c.status;
        if (c.resumes)
            job.resumesAt = at(18);
        if (c.jobQuestion)
            job.question = question(u"job"_s);
        RunnerJobExtras extras;
        if (c.withPermission)
            extras.permission = permission(u"p1"_s);
        // This question replaces the job's own but can't stand in for it: with jobQuestion false
        // the row expects no card.
        if (c.extrasQuestion)
            extras.question = Question{question(u"extras"_s)};
        if (c.runsOn)
            extras.runsOn = RunnerJobExtras::RunsOnMac{u"t"_s, u"ana"_s};
        TaskDecision::Inputs inputs{&extras, c.shares, true, QLocale(QLocale::English), QTimeZone::utc()};
        const std::optional<TaskCard> card = TaskDecision::chooseCard(job, inputs);
        EXPECT_EQ(card.has_value(), c.kind.has_value()) << c.name;
        // isPending() gets no shares and still has to agree with chooseCard(). It can, because a
        // share swaps one card of an interrupted job for another and adds none.
        EXPECT_EQ(TaskDecision::isPending(job, &extras), c.kind.has_value()) << c.name;
        if (card && c.kind) {
            EXPECT_EQ(card->kind, *c.kind) << c.name;
            EXPECT_EQ(card->identity, c.identity) << c.name;
        }
    }
    // Pending without extras or shares: every interrupted job with a next step has a card.
    EXPECT_TRUE(TaskDecision::isPending(interrupted(), nullptr));
}

TEST(TaskDecisionTest, CardTexts)
{
    RunnerJobExtras extras;
    extras.permission = permission(u"p1"_s);
    Job job = interrupted();
    job.status = Job::Status::running;
    TaskDecision::Inputs inputs{&extras, {}, true, QLocale(QLocale::English), QTimeZone::utc()};
    TaskCard card = *TaskDecision::chooseCard(job, inputs);
    EXPECT_EQ(card.spec.kind, u"Permission"_s);
    EXPECT_EQ(card.spec.hint, u"Your words go with a Deny, for the agent."_s);
    EXPECT_TRUE(card.keyboard);
    EXPECT_EQ(card.permission, u"p1"_s);
    // The hint speaks of words that go along with a Deny, so without the box it disappears, and
    // the keyboard flag with it.
    inputs.box = false;
    card = *TaskDecision::chooseCard(job, inputs);
    EXPECT_FALSE(card.spec.hint);
    EXPECT_FALSE(card.keyboard);

    // Came back: the status line's first sentence is the title, the rest under it.
    extras = {};
    // inputs holds a pointer to this object, so refilling it changes what the next chooseCard()
    // call sees. box is still false from above.
    extras.runsOn = RunnerJobExtras::RunsOnMac{u"t"_s, u"ana"_s};
    card = *TaskDecision::chooseCard(interrupted(), inputs);
    EXPECT_EQ(card.spec.title, u"Came back from Ana's Mac"_s);
    EXPECT_EQ(card.spec.happened, u"It stopped there."_s);
    ASSERT_EQ(card.spec.options.size(), 2);
    // The label is composed with a typographic apostrophe, while the title above keeps the
    // straight one from the job's reason. Both are compared exactly.
    EXPECT_EQ(card.spec.options.at(1).label, u"Wait for Ana’s Mac"_s);

    // The share card: the owner capitalised, the day with the reset time.
    Job codex = interrupted();
    codex.agent = u"codex"_s;
    // 3 March 2026 is a Tuesday, and 15:00 in UTC with the English locale reads as Tue 3:00 PM.
    codex.resumesAt = QDateTime(QDate(2026, 3, 3), QTime(15, 0), QTimeZone::utc());
    card = *TaskDecision::chooseCard(
        codex, {nullptr, {share(50, 10000, 4000)}, true, QLocale(QLocale::English), QTimeZone::utc()});
    // The name comes from the job's agent, codex, and not from the share, whose agent is claude
    // here.
    EXPECT_EQ(card.spec.title, u"Your Codex is full until Tue 3:00 PM"_s);
    // 50% is the share as lent, 30% what remains of it: 50 * (10000 - 4000) / 10000.
    EXPECT_EQ(card.spec.happened,
              u"Ana shares 50% of Work’s month with you, and 30% is left. It would run on Ana’s "
              u"Mac, on that account, and you get the pull request."_s);
    EXPECT_EQ(card.spec.options.constFirst().label, u"Use Ana’s share"_s);
}

TEST(TaskDecisionTest, SixOptionsKeepTheRecommendedFirstAndThreeMore)
{
    Job job = makeJob(Job::Status::running);
    Plan::Question q = question(u"Which?"_s);
    q.options = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    // Counts from zero, so 4 names the option "5". The card puts it first and fills up to four
    // with the others in their own order: 1, 2 and 3. "4" and "6" are dropped.
    q.recommended = 4;
    job.question = q;
    const TaskCard card = *TaskDecision::chooseCard(job, {});
    QStringList labels;
    for (const CardOption &option : card.spec.options)
        labels.append(option.label);
    EXPECT_EQ(labels, QStringList({u"5"_s, u"1"_s, u"2"_s, u"3"_s}));
}

TEST(TaskDecisionTest, AnswersMapToActions)
{
    using A = TaskDecision::Answer::Kind;
    RunnerJobExtras extras;
    extras.permission = permission(u"p1"_s);
    Job live = interrupted();
    live.status = Job::Status::running;
    const TaskCard asking = *TaskDecision::chooseCard(live, {&extras, {}, true});
    const auto answerTo = [](const TaskCard &card, const QString &answer) {
        CardOption option;
        option.label = answer;
        option.answer = answer;
        return TaskDecision::answer(card, option);
    };
    EXPECT_EQ(answerTo(asking, u"allow"_s).kind, A::permission);
    EXPECT_EQ(answerTo(asking, u"always"_s).decision, RunnerPermission::Decision::always);
    EXPECT_EQ(answerTo(asking, u"deny"_s).decision, RunnerPermission::Decision::deny);
    EXPECT_EQ(answerTo(asking, u"maybe"_s).kind, A::none) << "an unknown answer does nothing";

    const TaskCard sharing = *TaskDecision::chooseCard(
        [] {
            // The reset time together with a share makes this a share card; the job without either
            // gives the Try again card further down.
            Job job = interrupted();
            job.resumesAt = at(18);
            return job;
        }(),
        {nullptr, {share(50, 10000, 4000)}, true});
    EXPECT_EQ(answerTo(sharing, u"Use Ana’s share"_s).kind, A::useShareThenRetry);
    EXPECT_EQ(answerTo(sharing, u"Wait for the reset"_s).kind, A::later);

    const TaskCard retry = *TaskDecision::chooseCard(interrupted(), {});
    const TaskDecision::Answer again = answerTo(retry, u"Try again"_s);
    EXPECT_EQ(again.kind, A::message);
    // Compared through the function, so that a new wording of the message needs no change here.
    EXPECT_EQ(again.text, TaskDecision::retryMessage());
}

TEST(TaskDecisionTest, SharesLeft)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    struct Case
    {
        const char *name;
        RunnerShares::Share share;
        // Whole percent, from share * (limit - used) / limit: 50 * 6000 / 10000 = 30, and 50 *
        // -2000 / 10000 = -10. nullopt means that there is no result, for a limit of zero or a
        // step that would overflow.
        std::optional<qint64> left;
        // True needs more than zero left and the job's own agent, so the codex row has 30 left and
        // still can't be used.
        bool usable;
        QString sentenceLeft; // the sentence's "left", clamped to 0 … share
    };
    // The overflow rows break different steps: 50 times the largest qint64 is too big as a
    // product, while taking -1 from that number already overflows the difference, with a share of
    // 1 that would leave the product alone.
    const QList<Case> cases = {
        {"half of a month with 40% used", share(50, 10000, 4000), 30, true, u"30"_s},
        {"past the limit", share(50, 10000, 12000), -10, false, u"0"_s},
        {"all used", share(50, 10000, 10000), 0, false, u"0"_s},
        {"limit 0", share(50, 0, 0), std::nullopt, false, u"0"_s},
        {"the product overflows", share(50, top, 0), std::nullopt, false, u"0"_s},
        {"the difference overflows", share(1, top, -1), std::nullopt, false, u"0"_s},
        {"another agent's", share(50, 10000, 4000, u"codex"_s), 30, false, u"30"_s},
    };
    const Job job = makeJob();
    for (const Case &c : cases) {
        EXPECT_EQ(TaskDecision::shareLeft(c.share), c.left) << c.name;
        EXPECT_EQ(TaskDecision::usableShares({c.share}, job).size(), c.usable ? 1 : 0) << c.name;
        EXPECT_TRUE(TaskDecision::shareText(c.share).contains(u"and "_s + c.sentenceLeft + u"% is left"_s)) << c.name;
    }
}

} // namespace
} // namespace talvo::test
