/*
 * Covers the first-launch steps, from the texts and controls of single rows up to a running
 * FirstLaunchModel. The `FirstLaunchRows` tests mostly feed tables of cases to plain functions,
 * whose order of precedence is what they pin down. `FirstLaunchStepsTest` runs the model against a
 * fake runner, a hand clock and a set of tools it can fill and empty. Its polls are followed by
 * counting sleeps: a test advances the clock, waits until the model sleeps again, and then looks
 * at the requests made and the state left behind.
 */
#include "core/app/firstlaunchengine.h"
#include "core/app/firstlaunchmodel.h"
#include "core/app/firstlaunchrows.h"
#include "core/composer/voice.h"
#include "core/feed/drafts.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/shell.h"
#include "core/platform/sleep.h"

#include "loginitemfixture.h"
#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/fakerunner.h"
#include "support/feedseed.h"
#include "support/handclock.h"
#include "support/thiscomputer.h"
#include "support/toolpath.h"
#include "support/urlcatcher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using Kind = FirstLaunchAgent::Kind;
using Action = SetupControl::Action;
using Status = RunnerLoginItem::Status;

// The id joins agent and name, as in `codex-A`, so accounts of one agent stay apart. An empty
// `signedIn` stands for an account whose sign-in state the runner has not told.
AccountState account(const QString &agent, const QString &name, std::optional<bool> signedIn)
{
    AccountState state;
    state.account.id = agent + QStringLiteral("-") + name;
    state.account.agent = agent;
    state.account.name = name;
    state.runnerSignedIn = signedIn;
    return state;
}

RunnerRepo repo(const QString &name)
{
    RunnerRepo repo;
    repo.repo = name;
    repo.defaultBranch = QStringLiteral("main");
    return repo;
}

const QString claude = QStringLiteral("claude");
const QString codex = QStringLiteral("codex");
const QString cursor = QStringLiteral("cursor");

// A signed-in account settles the state before the tool is looked at, but it counts only while the
// engine is live: `work` gives `connected` even with the tool missing, and `waiting` once `live`
// is false. A missing tool is told whether or not the engine is live. Lacking `acp` makes Cursor
// outdated and leaves Claude alone.
TEST(FirstLaunchRows, AnAgentsStateTakesSignInFirstThenTheToolThenTheEngine)
{
    // Accounts of several agents share one list, so `agentState` has to pass over those of others:
    // with `work` and `outA` in the list, Claude still has none and gets `connect`.
    const AccountState work = account(cursor, QStringLiteral("Work"), true);
    const AccountState home = account(cursor, QStringLiteral("Home"), true);
    const AccountState outA = account(codex, QStringLiteral("A"), false);
    const AccountState outB = account(codex, QStringLiteral("B"), std::nullopt); // no label: signed out
    const struct
    {
        const char *name;
        QString agent;
        bool installed;
        bool acp;
        bool live;
        QList<AccountState> accounts;
        Kind kind;
        // The signed-in accounts in list order; filled for `connected` and empty for every other
        // kind.
        QList<QString> names;
        // The account to sign in to, which is the first signed-out one of this agent; empty unless
        // the kind is `signIn`.
        QString account;
    } cases[] = {
        {"signed in without acp", cursor, true, false, true, {work}, Kind::connected, {QStringLiteral("Work")}, {}},
        {"signed in, tool missing",
         cursor,
         false,
         true,
         true,
         {work, home},
         Kind::connected,
         {QStringLiteral("Work"), QStringLiteral("Home")},
         {}},
        {"signed in but the engine is not live", cursor, true, true, false, {work}, Kind::waiting, {}, {}},
        {"missing, engine not live", claude, false, true, false, {}, Kind::missing, {}, {}},
        {"cursor without acp", cursor, true, false, true, {}, Kind::outdated, {}, {}},
        {"another agent ignores acp", claude, true, false, true, {}, Kind::connect, {}, {}},
        {"installed, offline, accounts known", codex, true, true, false, {outA}, Kind::waiting, {}, {}},
        {"two signed out: the first",
         codex,
         true,
         true,
         true,
         {work, outA, outB},
         Kind::signIn,
         {},
         QStringLiteral("A")},
        {"no account of its own", claude, true, true, true, {work, outA}, Kind::connect, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FirstLaunchAgent state = agentState(c.agent, c.installed, c.acp, c.live, c.accounts);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.names, c.names);
        EXPECT_EQ(state.account.name, c.account);
    }
}

// Connected and waiting offer nothing to press: one is a label, the other a disabled button, and
// both carry `Action::none`. The other states get an enabled button whose action fits them.
TEST(FirstLaunchRows, EachStateHasItsLineAndControl)
{
    FirstLaunchAgent connected{Kind::connected, {QStringLiteral("Personal"), QStringLiteral("Work")}, {}};
    FirstLaunchAgent signIn{Kind::signIn, {}, account(codex, QStringLiteral("Personal"), false).account};
    const struct
    {
        const char *name;
        FirstLaunchAgent state;
        QString agent;
        QString title;
        QString line;
        SetupControl::Kind kind;
        QString text;
        // Button texts repeat from row to row, so this name adds the agent: `Copy Command` becomes
        // `Copy Command for Cursor`. The label's name is its plain text.
        QString accessibleName;
        bool enabled;
        Action action;
        // The bare command, without the backticks that the line puts around it; empty when the
        // action is not a copy.
        QString copied;
    } cases[] = {
        {"connected",
         connected,
         claude,
         QStringLiteral("Claude Code"),
         QStringLiteral("Personal, Work"),
         SetupControl::Kind::label,
         QStringLiteral("Connected"),
         QStringLiteral("Connected"),
         true,
         Action::none,
         {}},
        {"signed out",
         signIn,
         codex,
         QStringLiteral("Codex"),
         QStringLiteral("Personal: signed out"),
         SetupControl::Kind::button,
         QStringLiteral("Sign In"),
         QStringLiteral("Sign In to Codex"),
         true,
         Action::signIn,
         {}},
        {"missing",
         {Kind::missing, {}, {}},
         claude,
         QStringLiteral("Claude Code"),
         QStringLiteral("Not installed. Run `curl -fsSL https://claude.ai/install.sh | bash` in a terminal, and "
                        "Talvo finds it."),
         SetupControl::Kind::button,
         QStringLiteral("Copy Command"),
         QStringLiteral("Copy Command for Claude Code"),
         true,
         Action::copy,
         QStringLiteral("curl -fsSL https://claude.ai/install.sh | bash")},
        {"outdated",
         {Kind::outdated, {}, {}},
         cursor,
         QStringLiteral("Cursor"),
         QStringLiteral("Update the Cursor CLI: `cursor-agent update`. Talvo needs its `acp` command."),
         SetupControl::Kind::button,
         QStringLiteral("Copy Command"),
         QStringLiteral("Copy Command for Cursor"),
         true,
         Action::copy,
         QStringLiteral("cursor-agent update")},
        {"waiting",
         {Kind::waiting, {}, {}},
         codex,
         QStringLiteral("Codex"),
         QStringLiteral("Found on this computer."),
         SetupControl::Kind::button,
         QStringLiteral("Connect"),
         QStringLiteral("Connect Codex"),
         false,
         Action::none,
         {}},
        {"connect",
         {Kind::connect, {}, {}},
         codex,
         QStringLiteral("Codex"),
         QStringLiteral("Found. Connect an account so Talvo can send it jobs."),
         SetupControl::Kind::button,
         QStringLiteral("Connect"),
         QStringLiteral("Connect Codex"),
         true,
         Action::connect,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agentDetail(c.state, c.agent), c.line);
        const SetupControl control = agentControl(c.state, c.agent, c.title);
        EXPECT_EQ(control.kind, c.kind);
        EXPECT_EQ(control.text, c.text);
        EXPECT_EQ(control.accessibleName, c.accessibleName);
        EXPECT_EQ(control.enabled, c.enabled);
        EXPECT_EQ(control.action, c.action);
        EXPECT_EQ(control.copyText, c.copied);
    }
    // The control carries the signed-out account itself, so whoever handles the press knows which
    // of an agent's accounts to sign in to.
    EXPECT_EQ(agentControl(signIn, codex, QStringLiteral("Codex")).account, signIn.account);

    // Codex names what it needs first; git is copied, never installed from here.
    EXPECT_EQ(notInstalledHint(QStringLiteral("npm install -g @openai/codex"), codex),
              QStringLiteral("Not installed. Run `npm install -g @openai/codex` in a terminal (it needs Node.js: "
                             "nodejs.org, or `sudo apt install nodejs npm`), and Talvo finds it."));
    EXPECT_EQ(gitDetail(true), QStringLiteral("Installed"));
    EXPECT_EQ(gitControl(true).kind, SetupControl::Kind::label);
    EXPECT_EQ(gitControl(false).copyText, QStringLiteral("sudo apt install git"));
    EXPECT_EQ(gitControl(false).accessibleName, QStringLiteral("Copy Command for Git"));
}

TEST(FirstLaunchRows, GitHubTextsAndThePagesState)
{
    EXPECT_EQ(repositoryCountText(0), QStringLiteral("No repositories yet"));
    EXPECT_EQ(repositoryCountText(1), QStringLiteral("1 repository ready"));
    EXPECT_EQ(repositoryCountText(12), QStringLiteral("12 repositories ready"));
    EXPECT_EQ(spelledCode(QStringLiteral("ABCD-1234")), QStringLiteral("Code A B C D - 1 2 3 4"));

    GitHubLogin in{true, true, QStringLiteral("octo"), std::nullopt};
    GitHubLogin out{true, false, std::nullopt, std::nullopt};
    const GitHubSignIn code{gitHubDeviceLoginPage(), QStringLiteral("ABCD-1234"), {}};
    // The order of the checks: an engine that is not live hides everything else, then a signed-in
    // login wins, then a code, and what remains is not connected. A code left over from a finished
    // sign-in therefore does not cover the signed-in page.
    const struct
    {
        const char *name;
        bool live;
        // Empty until the first answer about GitHub has come; a code can be on show even then.
        std::optional<GitHubLogin> gitHub;
        std::optional<GitHubSignIn> signIn;
        GitHubPageState state;
    } cases[] = {
        {"not live hides a sign-in", false, in, code, GitHubPageState::engineNotice},
        {"signed in wins over a code", true, in, code, GitHubPageState::signedIn},
        {"a code", true, out, code, GitHubPageState::code},
        {"a code before the first answer", true, std::nullopt, code, GitHubPageState::code},
        {"nothing yet", true, std::nullopt, std::nullopt, GitHubPageState::notConnected},
        {"signed out", true, out, std::nullopt, GitHubPageState::notConnected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gitHubPageState(c.live, c.gitHub, c.signIn), c.state);
    }
    // A list that is not known yet differs from an empty one: `nullopt` says that repositories are
    // being looked for, while zero has a sentence of its own in `repositoryCountText`.
    EXPECT_EQ(signedInLines(in, std::nullopt),
              (QList<QString>{QStringLiteral("Signed in as octo"), QStringLiteral("Finding your repositories\u2026")}));
    in.user.reset();
    EXPECT_EQ(signedInLines(in, QList<RunnerRepo>{repo(QStringLiteral("a/b"))}),
              (QList<QString>{QStringLiteral("Signed in"), QStringLiteral("1 repository ready")}));
}

TEST(FirstLaunchRows, TheHomeDraftNamesTheFirstRepositoryAndNeverReplacesTheUsers)
{
    // The seed takes the last part of the first repository's name once trailing slashes are off:
    // `brindle/talvo/` gives `talvo`. A name of nothing but slashes gives no seed, and the next
    // repository is not tried in its place.
    const struct
    {
        const char *name;
        QList<RunnerRepo> repos;
        std::optional<QString> seed;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"owner and name",
         {repo(QStringLiteral("brindle/talvo"))},
         QStringLiteral("Find a small bug in talvo and fix it")},
        {"a trailing slash",
         {repo(QStringLiteral("brindle/talvo/"))},
         QStringLiteral("Find a small bug in talvo and fix it")},
        {"only slashes", {repo(QStringLiteral("///")), repo(QStringLiteral("a/b"))}, std::nullopt},
        {"only the first counts",
         {repo(QStringLiteral("a/first")), repo(QStringLiteral("a/second"))},
         QStringLiteral("Find a small bug in first and fix it")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(homeDraftSeed(c.repos), c.seed);
    }

    // The settings live in a temporary folder and the time is a fixed moment handed in, so a
    // draft's age is exact and nothing of the user's is touched.
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QString seed = QStringLiteral("Find a small bug in talvo and fix it");
    // Six days old at `now`, so the user's words still stand and the seed is turned away. With
    // `now` moved on by two days they are eight days old, past the week, and the seed takes their
    // place.
    saveDraft(QStringLiteral("my own words"), Drafts::homeKey(), settings, now.addDays(-6));
    seedHomeDraft(seed, settings, now);
    EXPECT_EQ(draftText(Drafts::homeKey(), settings, now), QStringLiteral("my own words"));
    // A week old counts as gone.
    seedHomeDraft(seed, settings, now.addDays(2));
    EXPECT_EQ(draftText(Drafts::homeKey(), settings, now.addDays(2)), seed);
}

// Installation, masking, the problem, the start error and the offline text rank in this order, and
// connecting does not hide a known start error. The waiting sentence is the last resort, and an
// offline state with an empty text falls through to it as well.
TEST(FirstLaunchRows, TheEngineNoticeSaysWaitingOnlyWhenNothingElseIsKnown)
{
    const RunnerConnection offline = RunnerConnection::offline(QStringLiteral("Connection refused."));
    const QString problem = QStringLiteral("systemctl failed.");
    const QString lastError = QStringLiteral("port 7777 is taken");
    const struct
    {
        const char *name;
        bool installed;
        // In these cases only `requiresApproval` changes the sentence: `notRegistered` ends at the
        // same waiting text as `enabled`.
        Status status;
        std::optional<QString> problem;
        std::optional<QString> lastError;
        RunnerConnection connection;
        QString expected;
    } cases[] = {
        {"not installed", false, Status::requiresApproval, problem, lastError, offline,
         RunnerLoginItem::notInstalledSentence},
        {"masked", true, Status::requiresApproval, problem, lastError, offline,
         QStringLiteral("Talvo\u2019s engine is blocked: its user service is masked (systemctl --user unmask "
                        "com.brindle.talvo.talvid.service).")},
        {"the problem before the start error", true, Status::enabled, problem, lastError, offline,
         QStringLiteral("Talvo\u2019s engine couldn\u2019t start: systemctl failed.")},
        {"the start error while connecting", true, Status::enabled, std::nullopt, lastError,
         RunnerConnection::connecting(), QStringLiteral("Talvo\u2019s engine couldn\u2019t start: port 7777 is taken")},
        {"offline", true, Status::enabled, std::nullopt, std::nullopt, offline,
         QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Connection refused.")},
        {"connecting", true, Status::notRegistered, std::nullopt, std::nullopt, RunnerConnection::connecting(),
         QStringLiteral("Waiting for Talvo\u2019s engine on this computer\u2026")},
        {"offline without a reason", true, Status::enabled, std::nullopt, std::nullopt, RunnerConnection::offline({}),
         QStringLiteral("Waiting for Talvo\u2019s engine on this computer\u2026")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstLaunchEngine::messageFor(c.installed, c.status, c.problem, c.lastError, c.connection),
                  c.expected);
    }
}

// Shared between a test and the refreshes it holds back. Once `go` is set, `started` and `done`
// becoming equal tells the test that no refresh is still out.
struct HeldRefreshes
{
    bool go = false;
    int started = 0;
    int done = 0;
};

// An environment refresh that waits until the test lets it go.
QCoro::Task<> heldRefresh(std::shared_ptr<HeldRefreshes> held, Tools::RefreshEnvironment refresh)
{
    // Counted before the wait, so a refresh that is held can already be seen. The frame has its
    // own share of `held`, which keeps the counters alive even when the model that asked for the
    // refresh is gone.
    ++held->started;
    while (!held->go)
        co_await sleepFor(std::chrono::milliseconds(5));
    co_await refresh();
    // Counted after the real refresh, so equal counts mean that the work has ended and not merely
    // that it was let go.
    ++held->done;
}

// Holds what a FirstLaunchModel works with, while the model itself is a local of each test and so
// is destroyed before the feed, the voice and the clock. By default the runner answers the status
// request and git is found.
class FirstLaunchStepsTest : public LoginItemTest
{
protected:
    FirstLaunchStepsTest()
    {
        // Requests go to the fake through this address, while each test sets the connection state
        // by hand.
        feed.followed().setURL(fake.base().toString());
        fake.on("GET", "/v1/status",
                FakeAnswer::json(200, R"({"runner":{"version":"1.0","host":"h"},"accounts":[],"github":"ok"})"));
        path.put(QStringLiteral("git"), QStringLiteral("echo git version 2.39"));
    }

    // The hand clock's sleep, counted: a poll that sleeps has finished its pass.
    FirstLaunchModel::Sleep sleep()
    {
        return [this](std::chrono::milliseconds duration, CancellationToken cancel) {
            // The count and the hand clock's sleep belong to one call, so nothing of the test runs
            // between them.
            ++sleeps;
            return clock.sleep()(duration, std::move(cancel));
        };
    }

    std::unique_ptr<FirstLaunchModel> model(FirstLaunchStep step)
    {
        // `Parts` is filled by position, so the order here must follow its declaration. Sleep and
        // current time both come from the one hand clock: advancing it wakes the sleepers and
        // moves the model's time together, which the wait for repositories depends on.
        FirstLaunchModel::Parts parts{feed,
                                      voice,
                                      item(),
                                      sleep(),
                                      {},
                                      path.refresh(),
                                      &settings,
                                      [this] { return clock.now; },
                                      FirstLaunchEngine::Setup{true, [this] {
                                                                   // Tells a fresh read of the start error from a
                                                                   // remembered one.
                                                                   ++reads;
                                                                   return lastStartError;
                                                               }}};
        return std::make_unique<FirstLaunchModel>(std::move(parts), step, false);
    }

    FakeRunner fake;
    ThisComputer computer{settings};
    // Takes its checks and device from `computer`, which therefore has to be declared before it.
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    std::shared_ptr<FakeHearing> hearing = std::make_shared<FakeHearing>();
    QList<FakeRecognizer *> recognizers;
    // The model's parts need a voice, so it gets a fake recognizer and a silent microphone; none
    // of the tests below looks at it.
    Voice voice{{fakeRecognizers(hearing, &recognizers), silentMicrophone, {}, {}}, nullptr};
    HandClock clock;
    ToolPath path;
    int reads = 0;
    int sleeps = 0;
    std::optional<QString> lastStartError;
};

TEST_F(FirstLaunchStepsTest, TheAgentsPollRefreshesEveryThreeSecondsAndProbesGitUntilFound)
{
    feed.following().setConnection(RunnerConnection::live());
    // Taken away before the model is built, so its first look finds no git and the poll has
    // something to wait for.
    path.remove(QStringLiteral("git"));
    auto m = model(FirstLaunchStep::agents);
    m->start();
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; })); // the look is done
    EXPECT_FALSE(m->tools().commandLineTools());

    // Nothing before three seconds have passed since the look.
    clock.advance(2900ms);
    // A count of zero proves little while a request may still be on its way, so a later one is
    // passed through before counting.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("GET", "/v1/status"), 0);
    clock.advance(100ms);
    // 2,900 ms and 100 ms make the three seconds. The second pass asks for the status once and
    // looks for git again, still without finding it.
    ASSERT_TRUE(waitUntil([&] { return sleeps == 2; }));
    EXPECT_EQ(fake.count("GET", "/v1/status"), 1);
    EXPECT_FALSE(m->tools().commandLineTools());

    // Git turns up: the next pass finds it, and the passes after it probe no more.
    path.put(QStringLiteral("git"), QStringLiteral("echo git version 2.39"));
    clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 3; }));
    EXPECT_TRUE(m->tools().commandLineTools());
    EXPECT_EQ(fake.count("GET", "/v1/status"), 2);
    // Taken away again as a trap: if the fourth pass still probed, `commandLineTools()` would turn
    // false. The status request goes on as before, so only the probe has ended.
    path.remove(QStringLiteral("git"));
    clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 4; }));
    EXPECT_EQ(fake.count("GET", "/v1/status"), 3);
    EXPECT_TRUE(m->tools().commandLineTools());

    // A step change ends the poll.
    m->move(-1);
    // Thirty seconds would be room for ten passes, so a count that stays at 3 shows that the poll
    // is over and not just slow.
    clock.advance(30s);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("GET", "/v1/status"), 3);
}

TEST_F(FirstLaunchStepsTest, TheGitHubPollAsksEveryTwoSecondsUntilSignedInWithRepositories)
{
    feed.following().setConnection(RunnerConnection::live());
    // GitHub is signed in from the first answer on but names no repositories. Such an empty list
    // is not taken at its word at first, so the model leaves `repos()` unset for a while.
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":true,"user":"octo"})"));
    fake.on("GET", "/v1/repos", FakeAnswer::json(200, R"({"repos":[]})"));
    auto m = model(FirstLaunchStep::github);
    QSignalSpy changed(m.get(), &FirstLaunchModel::gitHubChanged);
    m->start();
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
    EXPECT_EQ(fake.count("GET", "/v1/github"), 1);
    EXPECT_EQ(fake.count("GET", "/v1/repos"), 1);
    ASSERT_TRUE(m->gitHub().has_value());
    EXPECT_EQ(m->gitHub()->user, QStringLiteral("octo"));
    EXPECT_EQ(m->repos(), std::nullopt); // still finding them
    EXPECT_EQ(changed.size(), 1);

    // One request of each per two seconds; an answer equal to the last tells nothing.
    clock.advance(1900ms);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("GET", "/v1/github"), 1);
    clock.advance(100ms);
    // Pass 1 ran at 0 s and this loop starts at 2 s, so pass n runs at 2(n - 1) seconds and pass
    // 10 at 18 s. The clock is left alone after the tenth pass, so the checks below see the state
    // just before the empty list is believed.
    for (int pass = 2; pass <= 10; ++pass) {
        ASSERT_TRUE(waitUntil([&] { return sleeps == pass; }));
        if (pass < 10)
            clock.advance(2s);
    }
    EXPECT_EQ(fake.count("GET", "/v1/github"), 10);
    EXPECT_EQ(fake.count("GET", "/v1/repos"), 10);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(m->repos(), std::nullopt); // 18 s after GitHub was first seen signed in

    clock.advance(2s); // 20 s: an empty list is believed
    ASSERT_TRUE(waitUntil([&] { return sleeps == 11; }));
    ASSERT_TRUE(m->repos().has_value());
    EXPECT_TRUE(m->repos()->isEmpty());
    EXPECT_EQ(changed.size(), 2);
    // An empty list seeds no draft, as there is no repository to name.
    EXPECT_EQ(draftText(Drafts::homeKey(), settings, QDateTime::currentDateTimeUtc()), QString());

    // Repositories arrive: the first one's name is offered in the home composer, and with
    // nothing left to wait for the poll ends.
    fake.on("GET", "/v1/repos",
            FakeAnswer::json(200, R"({"repos":[{"repo":"brindle/talvo","defaultBranch":"main","listed":true}]})"));
    clock.advance(2s);
    // Waits for the list and not for a twelfth sleep: the pass that finds a repository is the last
    // one and does not sleep again, so such a wait would run out.
    ASSERT_TRUE(waitUntil([&] { return m->repos() && m->repos()->size() == 1; }));
    EXPECT_EQ(draftText(Drafts::homeKey(), settings, QDateTime::currentDateTimeUtc()),
              QStringLiteral("Find a small bug in talvo and fix it"));
    const qsizetype asked = fake.count("GET", "/v1/github");
    // Eleven passes with an empty list and one with a repository.
    EXPECT_EQ(asked, 12);
    clock.advance(10s);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("GET", "/v1/github"), asked);
    EXPECT_EQ(fake.count("GET", "/v1/repos"), asked);
    EXPECT_EQ(sleeps, 11);
}

TEST_F(FirstLaunchStepsTest, ASignInThatEndsUnsignedDropsTheCodeWithASentence)
{
    feed.following().setConnection(RunnerConnection::live());
    fake.on(
        "POST", "/v1/github/sign-in",
        FakeAnswer::json(200, R"({"url":"https://github.com/login/device","userCode":"ABCD-1234","expiresAt":"x"})"));
    fake.on("GET", "/v1/github",
            FakeAnswer::json(200,
                             R"({"gh":true,"signedIn":false,"signIn":{"url":"https://github.com/login/device",)"
                             R"("userCode":"ABCD-1234","expiresAt":"x"}})"));
    // Has to be there before the sign-in begins, because that opens GitHub's page and the test
    // reads the address from here.
    UrlCatcher browser(QStringLiteral("https"));
    auto m = model(FirstLaunchStep::github);
    m->start();
    // The first pass ends before the sign-in begins, so no answer is left that was asked for too
    // early.
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
    awaitTask(m->beginGitHubSignIn());
    ASSERT_TRUE(m->gitHubSignIn().has_value());
    EXPECT_EQ(browser.opened(), QList<QUrl>{gitHubDeviceLoginPage()});

    // The engine still has it: nothing changes.
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 2; }));
    EXPECT_EQ(m->gitHubPageState(), GitHubPageState::code);
    EXPECT_EQ(m->problem(), std::nullopt);

    // It no longer has it.
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
    // The third pass meets a code on show, an answer that names no sign-in and a login that is
    // still signed out. These together mean that the sign-in is over, so the code goes and the
    // sentence says why the page fell back.
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 3; }));
    EXPECT_EQ(m->gitHubSignIn(), std::nullopt);
    EXPECT_EQ(m->problem(), QStringLiteral("GitHub\u2019s sign-in ended without signing in."));
    EXPECT_EQ(m->gitHubPageState(), GitHubPageState::notConnected);

    // With no code shown the same answer says nothing; a signed-in one clears the sentence.
    m->setProblem(std::nullopt);
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 4; }));
    EXPECT_EQ(m->problem(), std::nullopt);
}

TEST_F(FirstLaunchStepsTest, AnAnswerAskedBeforeASignInBeganIsDroppedAndOnePressStartsOne)
{
    feed.following().setConnection(RunnerConnection::live());
    // Asked before the sign-in, answered once it is shown: it knows of no sign-in yet.
    const FirstLaunchModel *shown = nullptr;
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})").delayUntil([&] {
        // Null while the rules are being set up, since the model does not exist yet. The condition
        // looks through the pointer later, so the answer leaves only once this model shows its
        // code.
        return shown && shown->gitHubSignIn().has_value();
    }));
    // The delay keeps the first press waiting, so the second one falls within it.
    fake.on("POST", "/v1/github/sign-in",
            FakeAnswer::json(200, R"({"url":"https://github.com/login/device","userCode":"WXYZ-9876","expiresAt":"x"})")
                .delay(50ms));
    UrlCatcher browser(QStringLiteral("https"));
    auto m = model(FirstLaunchStep::github);
    shown = m.get();
    m->start();
    // The poll's request has to be out before the press; that is what makes its answer older than
    // the sign-in.
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/github") == 1; }));
    m->openGitHub();
    m->openGitHub(); // a second press while the first waits
    EXPECT_TRUE(m->openingGitHub());
    // The pass sleeps only after the late answer has come in, so from here on the model has had
    // its chance to act on it.
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
    EXPECT_FALSE(m->openingGitHub());
    EXPECT_EQ(fake.count("POST", "/v1/github/sign-in"), 1);
    EXPECT_EQ(browser.opened().size(), 1);
    ASSERT_TRUE(m->gitHubSignIn().has_value());
    EXPECT_EQ(m->gitHubSignIn()->userCode, QStringLiteral("WXYZ-9876"));
    // Had the late answer been taken, it would have looked like a sign-in that ended: the code
    // gone, a sentence in `problem()` and a signed-out login in `gitHub()`.
    EXPECT_EQ(m->problem(), std::nullopt);
    EXPECT_EQ(m->gitHub(), std::nullopt);
}

TEST_F(FirstLaunchStepsTest, ConnectAddsOnePersonalAccountAndTellsWhatWentWrong)
{
    feed.following().setConnection(RunnerConnection::live());
    fake.on("POST", "/v1/accounts",
            FakeAnswer::json(200, R"({"id":"p","agent":"codex","name":"Personal","payer":""})").delay(100ms));
    auto m = model(FirstLaunchStep::agents);
    // Left over from before, so the check for no problem further down shows that a new attempt
    // clears it.
    m->setProblem(QStringLiteral("an earlier problem"));

    // Two presses while the first waits: one request.
    m->connectAgent(codex);
    m->connectAgent(codex);
    EXPECT_TRUE(m->connecting(codex));
    // Success hands the new account on as the one to sign in to. It is known only from the
    // runner's answer, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return m->signingIn().has_value(); }));
    EXPECT_FALSE(m->connecting(codex));
    EXPECT_EQ(fake.count("POST", "/v1/accounts"), 1);
    EXPECT_EQ(m->signingIn()->id, QStringLiteral("p"));
    EXPECT_EQ(m->problem(), std::nullopt);
    // The model was never started, so no poll runs beside the press and the last request is the
    // account's. The agent goes out by its key, the name is `Personal` and the payer is left
    // blank.
    const QJsonObject body = QJsonDocument::fromJson(fake.requests().last().body).object();
    EXPECT_EQ(body.value(u"agent").toString(), codex);
    EXPECT_EQ(body.value(u"name").toString(), QStringLiteral("Personal"));
    EXPECT_EQ(body.value(u"payer").toString(), QString());

    // Emptied so that the refused attempt below can be seen to leave it empty.
    m->setSigningIn(std::nullopt);
    // The text under `error` in the refusal becomes the problem word for word.
    fake.on("POST", "/v1/accounts", FakeAnswer::json(409, R"({"error":"Codex has an account called Personal."})"));
    awaitTask(m->addPersonalAccount(codex));
    EXPECT_EQ(m->problem(), QStringLiteral("Codex has an account called Personal."));
    EXPECT_EQ(m->signingIn(), std::nullopt);

    // Without an address there is nobody to ask: neither action may send a request, and the
    // problem says that the engine is not connected.
    feed.followed().setURL(std::nullopt);
    const qsizetype before = fake.requests().size();
    awaitTask(m->addPersonalAccount(codex));
    awaitTask(m->beginGitHubSignIn());
    EXPECT_EQ(m->problem(), QStringLiteral("Talvo isn't connected to its engine on this computer yet."));
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(FirstLaunchStepsTest, TheEngineNoticeReadsTheStartErrorOnChangesAndTriesAgain)
{
    feed.following().setConnection(RunnerConnection::connecting());
    auto m = model(FirstLaunchStep::agents);
    FirstLaunchEngine &engine = m->engine();
    EXPECT_EQ(engine.message(), QStringLiteral("Waiting for Talvo\u2019s engine on this computer\u2026"));
    // Building the model while the engine is not live reads the start error once; after that the
    // sentence comes from what was remembered.
    const int first = reads;
    EXPECT_EQ(first, 1);
    for (int look = 0; look < 5; ++look)
        EXPECT_FALSE(engine.message().isEmpty()); // reading the message reads no file
    EXPECT_EQ(reads, first);

    // Setting the value tells the engine nothing. It is the connection change on the next line
    // that causes the second read, and the start error then wins over the offline text.
    lastStartError = QStringLiteral("port 7777 is taken");
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    EXPECT_EQ(engine.message(), QStringLiteral("Talvo\u2019s engine couldn\u2019t start: port 7777 is taken"));
    EXPECT_EQ(reads, first + 1);

    // Live: no notice, nothing read.
    feed.following().setConnection(RunnerConnection::live());
    EXPECT_TRUE(engine.live());
    EXPECT_EQ(reads, first + 1);
    systemctl.clearCalls();
    // While the engine is live there is no notice to keep up to date, so coming back to the
    // application must neither ask systemctl nor read the start error.
    engine.activated();
    // A refresh of the service started after any the activation started, and ended.
    awaitTask(item().refresh());
    // Lets what the end of the refresh has queued run before the calls are compared.
    spinFor(0ms);
    EXPECT_EQ(systemctl.calls(), QStringList{QStringLiteral("is-enabled ") + ours}) << "only the test's own";
    EXPECT_EQ(reads, first + 1);

    // Try Again registers the service, then follows anew; a second press meanwhile does nothing.
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    systemctl.clearCalls();
    // `connecting` may be followed at once by another state, so each one is noted as it is told.
    QList<RunnerConnection::State> states;
    QObject::connect(&feed.store(), &FeedStore::runnerChanged, &feed,
                     [&] { states.append(feed.state().runner.connection.state); });
    engine.tryAgain();
    // Already set when the press returns, which is how the second press can tell that one is under
    // way.
    EXPECT_TRUE(engine.retrying());
    engine.tryAgain();
    ASSERT_TRUE(waitUntil([&] { return states.contains(RunnerConnection::State::connecting); }));
    EXPECT_FALSE(engine.retrying());
    // Counted and not merely looked for: two would mean that the second press registered the
    // service again.
    EXPECT_EQ(systemctl.calls().count(QStringLiteral("enable --now ") + ours), 1);
}

// Three endings are tried: `stop()` on a model that lives on, the destruction of a started model,
// and destruction while GitHub's sign-in is being requested. In each one the answers come back
// only after the end, and the test waits until they have been read before it checks or goes on.
TEST_F(FirstLaunchStepsTest, AWindowClosedWhileALookAndAGitHubRequestAreHeldHearsNothingLater)
{
    feed.following().setConnection(RunnerConnection::live());
    // The answers and the looks' environment refreshes are held until the window has closed.
    const auto refreshes = std::make_shared<HeldRefreshes>();
    // True once the answers may leave. The same flag frees the environment refreshes, so one
    // assignment below lets everything go.
    const auto held = [refreshes] { return refreshes->go; };
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":true})").delayUntil(held));
    fake.on("POST", "/v1/accounts",
            FakeAnswer::json(200, R"({"id":"p","agent":"codex","name":"Personal","payer":""})").delayUntil(held));
    // As in `model()`, except that the environment refresh is the held one and the engine's setup
    // is left empty.
    FirstLaunchModel::Parts parts{feed,      voice,
                                  item(),    sleep(),
                                  {},        [this, refreshes] { return heldRefresh(refreshes, path.refresh()); },
                                  &settings, [this] { return clock.now; },
                                  {}};
    auto m = std::make_unique<FirstLaunchModel>(std::move(parts), FirstLaunchStep::github, false);
    m->start();
    // GitHub's request has to be out before the step changes, so that its answer is owed to a
    // model that has moved on and then stopped.
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/github") == 1; }));
    m->move(-1); // agents: the look starts
    m->becameActive(); // and a second one
    m->connectAgent(codex);
    // Makes sure that a look is really being held; without one the silence checked below would
    // prove nothing.
    ASSERT_TRUE(m->tools().looking());
    QSignalSpy tools(&m->tools(), &Tools::changed);
    QSignalSpy gitHub(m.get(), &FirstLaunchModel::gitHubChanged);
    QSignalSpy signingIn(m.get(), &FirstLaunchModel::signingInChanged);
    m->stop(); // the window closes
    // What `stop()` itself tells about the tools does not count. The other two spies are not
    // emptied, so GitHub and the account to sign in to must stay quiet during the stop as well.
    tools.clear();
    refreshes->go = true;
    // Every refresh done and the account's answer and every other read; then a git probe of the
    // test's own, started after any a look would go on to, has ended.
    const auto allBack = [&](qsizetype accounts) {
        if (!waitUntil([&] {
                // The first condition keeps `0 == 0` from passing before a refresh has begun. The
                // account requests are given as a total, since the fake goes on counting from one
                // round to the next.
                return refreshes->started > 0 && refreshes->done == refreshes->started
                    && fake.count("POST", "/v1/accounts") == accounts && fake.isEveryClientGone();
            }))
            return false;
        awaitTask(
            Shell::run({QStringLiteral("git"), QStringLiteral("--version")}, std::nullopt, std::nullopt, {}, 600));
        // One more turn of the event loop, so that whatever the end of the probe has queued has
        // run too.
        return passTimer(0ms);
    };
    ASSERT_TRUE(allBack(1));
    EXPECT_TRUE(tools.isEmpty());
    EXPECT_TRUE(gitHub.isEmpty());
    EXPECT_TRUE(signingIn.isEmpty());
    // The refreshes went through, yet the looks that waited for them recorded no tool.
    EXPECT_TRUE(m->tools().installed().isEmpty());
    // And the model itself may go while they are still out.
    m->move(+1);
    m->start();
    m->connectAgent(codex);
    m.reset();
    // One account request from the first round and one from this one.
    ASSERT_TRUE(allBack(2));

    // Or while GitHub's sign-in starts, whatever the engine then answers: checked once the
    // answer, which lands in the same turn as what follows it, has been read.
    const QByteArray answers[] = {R"({"error":"GitHub is down."})", R"({"url":"https://example.com/x"})"};
    // The first answer is a failure with status 500, the second a success that brings an address
    // but no code. The pending sign-in has to end without its model in either case.
    for (const QByteArray &answer : answers) {
        fake.on("POST", "/v1/github/sign-in",
                FakeAnswer::json(answer.contains("error") ? 500 : 200, answer).delay(100ms));
        // Taken anew in each round, because the request of the round before is still counted.
        const qsizetype asked = fake.count("POST", "/v1/github/sign-in");
        // Hides the signal spy of the same name for this block. The model is not started, so the
        // sign-in is the only request it has out.
        auto signingIn = model(FirstLaunchStep::github);
        signingIn->openGitHub();
        ASSERT_TRUE(signingIn->openingGitHub());
        signingIn.reset();
        // Both parts are needed: the count shows that the request has arrived, and a client that
        // is gone shows that the answer has been read, which is when a late step would touch the
        // destroyed model.
        ASSERT_TRUE(waitUntil([&] {
            return fake.count("POST", "/v1/github/sign-in") == asked + 1
                && fake.isEveryClientGone("/v1/github/sign-in");
        }));
    }
}

} // namespace
} // namespace talvo::test
