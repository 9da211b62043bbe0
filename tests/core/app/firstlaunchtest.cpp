/*
 * Checks which first-launch step is needed, which agents' logins get adopted, how the window moves
 * between steps and which spoken words it keeps. The first tests call plain functions on values;
 * the rest share a fixture that points a feed at a fake runner. There a test sets the connection
 * and status by hand, drives the model, then reads the outcome from the model, the requests the
 * fake recorded, the recorded sleeps or the done counter. Adoption requests go out asynchronously,
 * so the adoption test waits for those it expects, and passes a later request through before
 * concluding that no more were sent.
 */
#include "core/app/firstlaunchmodel.h"
#include "core/composer/voice.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/sleep.h"

#include "loginitemfixture.h"
#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/fakerunner.h"
#include "support/feedseed.h"
#include "support/thiscomputer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using Step = FirstLaunchStep;
using Login = RunnerStatus::AvailableLogin;

// An empty runnerSignedIn means the runner has not said either way, which is a different case from
// false. The id is built from the agent alone, so "codex" gives "codex-1" and two accounts of one
// agent would share an id.
AccountState account(const QString &agent, std::optional<bool> runnerSignedIn, std::optional<QString> label)
{
    AccountState state;
    state.account.id = agent + QStringLiteral("-1");
    state.account.agent = agent;
    state.account.name = QStringLiteral("Personal");
    state.runnerSignedIn = runnerSignedIn;
    state.label = std::move(label);
    return state;
}

const QString someLabel = QStringLiteral("me@example.com");

// The order shows where several steps are open at once: an untrusted computer gives talk even with
// accounts and GitHub done, and missing accounts give agents before GitHub is looked at. A label
// makes up for a sign-in state that is not said, but not for one that is false.
TEST(FirstLaunchStep, TheFirstNeededStepFollowsTrustThenAccountsThenGitHub)
{
    const AccountState signedIn = account(QStringLiteral("claude"), true, std::nullopt);
    const struct
    {
        const char *name;
        bool trusted;
        QList<AccountState> accounts;
        bool gitHub;
        // Empty means that no step is needed.
        std::optional<Step> expected;
    } cases[] = {
        {"untrusted with everything done", false, {signedIn}, true, Step::talk},
        {"no accounts", true, {}, true, Step::agents},
        {"each account says not signed in, labels or not",
         true,
         {account(QStringLiteral("claude"), false, someLabel), account(QStringLiteral("codex"), false, std::nullopt)},
         true,
         Step::agents},
        {"not said and no label",
         true,
         {account(QStringLiteral("codex"), std::nullopt, std::nullopt)},
         true,
         Step::agents},
        {"not said but a label, GitHub not signed in",
         true,
         {account(QStringLiteral("codex"), std::nullopt, someLabel)},
         false,
         Step::github},
        {"a later account signed in is enough",
         true,
         {account(QStringLiteral("codex"), false, std::nullopt), signedIn},
         false,
         Step::github},
        {"all done", true, {signedIn}, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstNeededStep(c.trusted, c.accounts, c.gitHub), c.expected);
    }
    // The numeric form is range checked: 3 is the last step, and the numbers just outside, -1 and
    // 4, give no step instead of an invalid enum value.
    EXPECT_EQ(firstLaunchStep(-1), std::nullopt);
    EXPECT_EQ(firstLaunchStep(4), std::nullopt);
    EXPECT_EQ(firstLaunchStep(3), Step::github);
}

// Cursor appears twice with different login ids, l1 and l4, yet comes out once, at its first
// position: repeats are judged by agent and not by login.
TEST(FirstLaunchStep, AgentsToAdoptKeepOrderSkipThoseWithAccountsAndRepeats)
{
    const QList<Login> logins{{QStringLiteral("cursor"), QStringLiteral("l1")},
                              {QStringLiteral("claude"), QStringLiteral("l2")},
                              {QStringLiteral("codex"), QStringLiteral("l3")},
                              {QStringLiteral("cursor"), QStringLiteral("l4")}};
    EXPECT_EQ(agentsToAdopt(logins, {}),
              (QList<QString>{QStringLiteral("cursor"), QStringLiteral("claude"), QStringLiteral("codex")}));
    // An account not signed in still counts as the agent's.
    EXPECT_EQ(agentsToAdopt(logins, {account(QStringLiteral("claude"), false, std::nullopt)}),
              (QList<QString>{QStringLiteral("cursor"), QStringLiteral("codex")}));
    // Accounts alone yield nothing; only an available login can be adopted.
    EXPECT_TRUE(agentsToAdopt({}, {account(QStringLiteral("claude"), true, std::nullopt)}).isEmpty());
}

class FirstLaunchModelTest : public LoginItemTest
{
protected:
    // Setting the URL sends requests to the fake but brings no live connection, so tests set the
    // connection state themselves. The canned answer names claude whichever agent was posted, so
    // adoptions have to be read from the requests and not from the answers.
    FirstLaunchModelTest()
    {
        feed.followed().setURL(fake.base().toString()); // pointed at, not followed
        fake.on("POST", "/v1/accounts",
                FakeAnswer::json(200, R"({"account":{"id":"a","agent":"claude","name":"Own","payer":"me"}})"));
    }

    // Records the duration and finishes at once, so a long series of waits costs no real time. A
    // coroutine lambda reads its captures from the closure object, so the closure must stay alive
    // while the body runs.
    FirstLaunchModel::Sleep countingSleep()
    {
        return [this](std::chrono::milliseconds duration, CancellationToken) -> QCoro::Task<> {
            slept.append(duration);
            co_return;
        };
    }

    // Models made here share the fixture's feed, voice and done counter. One left alive can still
    // react to a later seed, so a test destroys it before checking the next one.
    std::unique_ptr<FirstLaunchModel> model(Step step, bool adoptsLogins)
    {
        // The polls wait on a sleep that never ends on its own, so nothing polls unasked.
        FirstLaunchModel::Parts parts{
            feed,
            voice,
            item(),
            [](std::chrono::milliseconds, CancellationToken cancel) { return sleepFor(std::chrono::hours(1), cancel); },
            [this] { ++done; },
            {}};
        return std::make_unique<FirstLaunchModel>(std::move(parts), step, adoptsLogins);
    }

    // Replaces both lists whole, so entries from an earlier seed do not linger. The lists are
    // moved into the status, which makes the lambda good for a single call.
    void seed(QList<Login> logins, QList<AccountState> accounts)
    {
        seedStatus(feed, [&](RunnerStatus &status) {
            status.availableLogins = std::move(logins);
            status.accounts = std::move(accounts);
        });
    }

    // Lists the agents in the order their requests arrived, repeats included. It counts requests
    // sent, whatever was answered, and the filter keeps GitHub queries out of the count.
    QList<QString> adopted() const
    {
        QList<QString> agents;
        for (const RecordedRequest &request : fake.requests())
            if (request.method == "POST" && request.target == "/v1/accounts")
                agents.append(QJsonDocument::fromJson(request.body).object().value(u"agent").toString());
        return agents;
    }

    // Declaration order matters from here on: feed is built from computer, and voice is given the
    // address of recognizers, so both must exist first. Destruction runs in reverse, so the users
    // go before what they use.
    FakeRunner fake;
    ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    std::shared_ptr<FakeHearing> hearing = std::make_shared<FakeHearing>();
    // Gains an entry for a talk some time after voice.listen returns, so tests wait for the size
    // to grow before using last().
    QList<FakeRecognizer *> recognizers;
    Voice voice{{fakeRecognizers(hearing, &recognizers), silentMicrophone, {}, {}}, nullptr};
    QList<std::chrono::milliseconds> slept;
    int done = 0;
};

// Nothing moves the connection on from connecting, so the wait runs to its limit: 20 sleeps of 250
// ms, or 5 seconds of nominal time. The label satisfies the agents step, which leaves GitHub to
// decide the result, and it counts as signed out without a request being made.
TEST_F(FirstLaunchModelTest, AnEngineNeverLiveIsWaitedForTwentyTimesThenGitHubCountsAsSignedOut)
{
    feed.following().setConnection(RunnerConnection::connecting());
    seed({}, {account(QStringLiteral("claude"), std::nullopt, someLabel)});
    const std::optional<Step> step = awaitTask(FirstLaunchModel::neededAtLaunch(feed, true, countingSleep()));
    EXPECT_EQ(step, Step::github);
    EXPECT_EQ(slept, QList<std::chrono::milliseconds>(20, 250ms));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(FirstLaunchModelTest, ALiveEngineIsAskedForGitHubOnceWithoutWaiting)
{
    const struct
    {
        const char *name;
        FakeAnswer answer;
        std::optional<Step> expected;
    } cases[] = {
        {"signed in: nothing needed", FakeAnswer::json(200, R"({"gh":true,"signedIn":true})"), std::nullopt},
        {"signed out", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"), Step::github},
        {"an engine without GitHub", FakeAnswer(404), Step::github},
        {"a failure", FakeAnswer::json(500, R"({"error":"boom"})"), Step::github},
    };
    feed.following().setConnection(RunnerConnection::live());
    // With trust given and an account signed in, the GitHub answer alone decides the expected
    // step.
    seed({}, {account(QStringLiteral("claude"), true, std::nullopt)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runner for each case keeps its answer and request log apart from the others, so
        // the count of one below holds per case.
        FakeRunner runner;
        runner.on("GET", "/v1/github", c.answer);
        feed.followed().setURL(runner.base().toString());
        slept.clear();
        EXPECT_EQ(awaitTask(FirstLaunchModel::neededAtLaunch(feed, true, countingSleep())), c.expected);
        EXPECT_TRUE(slept.isEmpty());
        // An assert and not an expect, because at(0) below needs an entry.
        ASSERT_EQ(runner.requests().size(), 1);
        EXPECT_EQ(runner.requests().at(0).target, "/v1/github");
    }
}

// A problem is set before the move so that there is something to clear. Going back from hello
// clears it although the step stays put; only finishing from github leaves it, and that calls done
// once instead of changing the step.
TEST_F(FirstLaunchModelTest, MovingClearsTheProblemAndTheLastStepFinishesInstead)
{
    const struct
    {
        const char *name;
        Step from;
        bool advance; // else back
        Step to;
        bool problemStays;
        int done;
    } cases[] = {
        {"back from hello stays", Step::hello, false, Step::hello, false, 0},
        {"back from github", Step::github, false, Step::agents, false, 0},
        {"on from hello", Step::hello, true, Step::talk, false, 0},
        {"on from agents", Step::agents, true, Step::github, false, 0},
        {"on from github finishes", Step::github, true, Step::github, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture, not the model, so it would carry over between cases.
        done = 0;
        auto m = model(c.from, false);
        m->setProblem(QStringLiteral("GitHub\u2019s sign-in ended without signing in."));
        if (c.advance)
            m->advance();
        else
            m->move(-1);
        EXPECT_EQ(m->step(), c.to);
        EXPECT_EQ(m->problem().has_value(), c.problemStays);
        EXPECT_EQ(done, c.done);
    }
}

// Of claude, codex, claude and cursor, the second claude is a repeat and cursor already has an
// account, which leaves two requests: claude, then codex.
TEST_F(FirstLaunchModelTest, OwnLoginsAreAdoptedOneAgentAfterAnotherWhileTheListLasts)
{
    feed.following().setConnection(RunnerConnection::live());
    seed({{QStringLiteral("claude"), QStringLiteral("l1")},
          {QStringLiteral("codex"), QStringLiteral("l2")},
          {QStringLiteral("claude"), QStringLiteral("l3")},
          {QStringLiteral("cursor"), QStringLiteral("l4")}},
         {account(QStringLiteral("cursor"), true, std::nullopt)});

    auto adopting = model(Step::hello, true);
    adopting->start();
    ASSERT_TRUE(waitUntil([&] { return adopted().size() == 2; }));
    EXPECT_EQ(adopted(), (QList<QString>{QStringLiteral("claude"), QStringLiteral("codex")}));
    // This covers all requests so far, so it also fails if anything but an adoption was sent: a
    // body without "default" reads as false.
    for (const RecordedRequest &request : fake.requests())
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(u"default").toBool(), true);

    // The same list again changes nothing; a new one adopts again.
    seed({{QStringLiteral("claude"), QStringLiteral("l1")},
          {QStringLiteral("codex"), QStringLiteral("l2")},
          {QStringLiteral("claude"), QStringLiteral("l3")},
          {QStringLiteral("cursor"), QStringLiteral("l4")}},
         {account(QStringLiteral("cursor"), true, std::nullopt)});
    // An adoption sent reaches the runner before a later request is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(adopted().size(), 2);
    // Codex was already posted once, but the seeded status still shows no account for it, so a
    // changed list brings a third request.
    seed({{QStringLiteral("codex"), QStringLiteral("l2")}}, {account(QStringLiteral("cursor"), true, std::nullopt)});
    ASSERT_TRUE(waitUntil([&] { return adopted().size() == 3; }));
    EXPECT_EQ(adopted().last(), QStringLiteral("codex"));
    // Destroyed before the count is taken, since this model would otherwise adopt from the lists
    // seeded below.
    adopting.reset();

    // A window at a later launch's step, or an engine not live, adopts nothing (the GitHub
    // step asks GitHub, which is no adoption).
    const qsizetype before = adopted().size();
    auto later = model(Step::github, false);
    later->start();
    // Claude has a login and no account here, so it could be adopted; only the false passed for
    // adoptsLogins holds it back.
    seed({{QStringLiteral("claude"), QStringLiteral("l1")}}, {});
    ASSERT_TRUE(fake.passLaterRequest());
    later.reset();
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    // This model may adopt and the last seeded list still offers claude, so the offline connection
    // is what stops it.
    auto offline = model(Step::hello, true);
    offline->start();
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(adopted().size(), before);
}

TEST_F(FirstLaunchModelTest, HeardKeepsTheLastWordsSaidSinceTheWindowShowed)
{
    // The talk starts before a model exists, so there are already words when the window first
    // shows.
    voice.listen(TalkKey::Key::controlOption, {});
    ASSERT_TRUE(waitUntil([&] { return recognizers.size() == 1; }));
    recognizers.last()->hear(QStringLiteral("before the window"), false);
    ASSERT_EQ(voice.words(), QStringLiteral("before the window"));

    auto m = model(Step::talk, false);
    m->start();
    EXPECT_EQ(m->heard(), QString()); // present at first show: not copied
    recognizers.last()->hear(QStringLiteral("hi Talvo"), false);
    EXPECT_EQ(m->heard(), QStringLiteral("hi Talvo"));
    // The first talk is finished before the next begins, so the second listen gets its own
    // recognizer.
    awaitTask(voice.finish(true));
    voice.listen(TalkKey::Key::controlOption, {}); // a new talk starts with no words
    ASSERT_TRUE(waitUntil([&] { return recognizers.size() == 2; }));
    EXPECT_TRUE(voice.words().isEmpty());
    // The voice's words went back to empty, but the empty text did not overwrite what the model
    // had kept.
    EXPECT_EQ(m->heard(), QStringLiteral("hi Talvo"));
    awaitTask(voice.finish(true));

    // A new window starts over.
    auto again = model(Step::talk, false);
    again->start();
    // Kept words belong to one model: m is still alive with its text, and the new one starts
    // empty.
    EXPECT_EQ(again->heard(), QString());
}

} // namespace
} // namespace talvo::test
