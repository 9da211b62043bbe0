/*
 * Drives the agents and GitHub steps of the first launch window against a scripted runner, shell
 * scripts in place of the command line tools and a clock turned by hand. A test scripts answers
 * and tools, sets the feed's connection and opens the window at one step. From there it advances
 * the clock and waits on the fixture's count of sleeps, which tells that the model's poll has
 * ended another pass. Scripting an answer again replaces the one before, and that is how a test
 * moves the runner from state to state.
 */
#include "ui/design/spinner.h"
#include "ui/onboarding/agentspage.h"
#include "ui/onboarding/enginenotice.h"
#include "ui/onboarding/firstlaunchwindow.h"
#include "ui/onboarding/githubpage.h"
#include "ui/onboarding/rowcontrol.h"
#include "ui/onboarding/setupcard.h"

#include "core/app/firstlaunchmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/app/tools.h"
#include "core/composer/voice.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"

#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/fakerunner.h"
#include "support/feedseed.h"
#include "support/handclock.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "support/toolpath.h"
#include "support/urlcatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using LaunchStep = FirstLaunchStep;

const QString claude = QStringLiteral("claude");
const QString codex = QStringLiteral("codex");
const QString cursor = QStringLiteral("cursor");

// The id is joined from agent and name, so Claude's account "Work" gets claude-Work. Two accounts
// of one agent need different names, or they would share an id.
AccountState account(const QString &agent, const QString &name, bool signedIn)
{
    AccountState state;
    state.account.id = agent + QStringLiteral("-") + name;
    state.account.agent = agent;
    state.account.name = name;
    state.runnerSignedIn = signedIn;
    return state;
}

// Serves twice: alone as the answer to the sign-in request, and nested as signIn in the polled
// status. The poll after a sign-in therefore carries the very code that the sign-in returned.
const QByteArray deviceCode =
    R"({"url":"https://github.com/login/device","userCode":"ABCD-1234","expiresAt":"2026-12-15T19:00:00Z"})";

// Members are declared in the order they are needed: the folder, the settings kept in it, then
// what is built from the settings. The window comes last because its model holds callbacks that
// reach back into this fixture for the clock, the count of sleeps and the browser.
class SetupStepsTest : public testing::Test
{
protected:
    SetupStepsTest()
    {
        feed.followed().setURL(fake.base().toString());
        fake.on("GET", "/v1/status",
                FakeAnswer::json(200, R"({"runner":{"version":"1.0","host":"h"},"accounts":[],"github":"ok"})"));
        // Only Claude and Cursor are found to begin with. Git and Codex are left out, so a test
        // that needs them puts them on the path itself, before open() for the first look or later
        // for a following pass.
        path.put(claude, QStringLiteral("exit 0"));
        // Fails for the acp argument alone: "cursor-agent acp" exits with 1, another call with 0.
        // Cursor is thus found but without acp, which earns it the update command instead of an
        // install command.
        path.put(QStringLiteral("cursor-agent"), QStringLiteral("[ \"$1\" = acp ] && exit 1; exit 0"));
    }

    ~SetupStepsTest() override
    {
        // The window goes before the other members, and the events its end leaves queued are run
        // while the feed, the clock and the fakes are still there to receive them.
        window.reset();
        QApplication::processEvents();
    }

    // Builds the model over the fixture's parts and shows the window at the given step. lookTakes
    // stretches the search for tools, so a test can check the page while it is still searching.
    // browser has to be set by now, since its presence decides here whether the model gets it or
    // nullptr.
    FirstLaunchWindow &open(LaunchStep step, std::chrono::milliseconds lookTakes = 0ms)
    {
        FirstLaunchModel::Parts parts{
            feed,
            voice,
            item,
            [this](std::chrono::milliseconds duration, CancellationToken cancel) {
                // Counted as the poll asks for its pause, before the clock holds it. The tests
                // take sleeps == 2 as the sign that the second pass is done, and can then check
                // its results without another wait.
                ++sleeps;
                return clock.sleep()(duration, std::move(cancel));
            },
            {},
            path.refresh(lookTakes),
            &settings,
            [this] { return clock.now; },
            FirstLaunchEngine::Setup{true, [] { return std::optional<QString>(); }},
            browser ? std::function<bool(const QUrl &)>([this](const QUrl &page) { return browser(page); }) : nullptr};
        window = std::make_unique<FirstLaunchWindow>(std::make_unique<FirstLaunchModel>(std::move(parts), step, false),
                                                     nullptr);
        window->show();
        return *window;
    }

    // Accounts are seeded before the connection turns live, so a page that redraws on the
    // connection finds them in place. It can be called before open() as well as after it, and a
    // second call replaces the whole list of accounts.
    void live(QList<AccountState> accounts)
    {
        seedStatus(feed, [&](RunnerStatus &status) { status.accounts = std::move(accounts); });
        feed.following().setConnection(RunnerConnection::live());
    }

    QTemporaryDir home{TestHome::path() + QStringLiteral("/setup-steps-XXXXXX")};
    Settings settings{home.filePath(QStringLiteral("settings.conf"))};
    ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    RunnerLoginItem item{
        RunnerLoginItem::Setup{.unitFolder = home.filePath(QStringLiteral("units")), .home = home.path()}};
    std::shared_ptr<FakeHearing> hearing = std::make_shared<FakeHearing>();
    QList<FakeRecognizer *> recognizers;
    Voice voice{{fakeRecognizers(hearing, &recognizers), silentMicrophone, {}, {}}, nullptr};
    FakeRunner fake;
    ToolPath path;
    HandClock clock;
    int sleeps = 0;
    std::function<bool(const QUrl &)> browser; // none: the desktop's, caught by a UrlCatcher
    std::unique_ptr<FirstLaunchWindow> window;
};

TEST_F(SetupStepsTest, AgentRowsAreMadeOnceAndMoveOnInPlace)
{
    feed.following().setConnection(RunnerConnection::connecting());
    FirstLaunchWindow &w = open(LaunchStep::agents, 300ms);
    AgentsPage *page = w.agentsPage();
    ASSERT_TRUE(page->isVisible());

    // The first draw: a fresh Tools finds nothing yet and takes git for there.
    EXPECT_TRUE(w.model().tools().looking());
    EXPECT_TRUE(page->spinner()->isVisible());
    EXPECT_TRUE(page->notice()->isVisible());
    EXPECT_FALSE(page->intro()->isVisible());
    EXPECT_EQ(page->notice()->messageLabel()->text(),
              QStringLiteral("Waiting for Talvo\u2019s engine on this computer\u2026"));
    EXPECT_EQ(page->gitCard()->row()->lines(), QList<QString>{QStringLiteral("Installed")});
    for (const QString &agent : {claude, codex, cursor})
        EXPECT_TRUE(page->agentCard(agent)->row()->lines().value(0).startsWith(QStringLiteral("Not installed.")));
    saveScreen(&w, QStringLiteral("first-launch-agents-looking"));

    // After the look (and the one the window's coming to the front started): git missing, Claude
    // waiting for the engine, Cursor without acp.
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1 && !w.model().tools().looking(); }));
    EXPECT_FALSE(page->spinner()->isVisible());
    EXPECT_EQ(page->gitControl()->control().copyText, QStringLiteral("sudo apt install git"));
    EXPECT_EQ(page->agentCard(claude)->row()->lines(), QList<QString>{QStringLiteral("Found on this computer.")});
    EXPECT_FALSE(page->agentControl(claude)->button()->isEnabled());
    EXPECT_EQ(page->agentControl(cursor)->control().copyText, QStringLiteral("cursor-agent update"));
    saveScreen(&w, QStringLiteral("first-launch-agents-engine-notice"));

    // Live: the same cards and controls move on; only rows whose words changed are touched.
    QList<QWidget *> widgets;
    for (const QString &agent : {claude, codex, cursor})
        widgets << page->agentCard(agent) << page->agentControl(agent) << page->agentControl(agent)->button();
    const qint64 updates = page->rowUpdates();
    // Two accounts arrive at once for one agent. Both go into Claude's single line, so the count
    // rises by 1 and not by 2, while the words for Codex and Cursor stay as they were.
    live({account(claude, QStringLiteral("Personal"), true), account(claude, QStringLiteral("Work"), true)});
    EXPECT_EQ(page->rowUpdates(), updates + 1); // Claude alone
    QList<QWidget *> after;
    for (const QString &agent : {claude, codex, cursor})
        after << page->agentCard(agent) << page->agentControl(agent) << page->agentControl(agent)->button();
    // Compares pointers in order: a card, control or button that had been rebuilt would have
    // another address.
    EXPECT_EQ(after, widgets);
    EXPECT_FALSE(page->notice()->isVisible());
    EXPECT_TRUE(page->intro()->isVisible());
    EXPECT_EQ(page->agentCard(claude)->row()->lines(), QList<QString>{QStringLiteral("Personal, Work")});
    EXPECT_TRUE(page->agentControl(claude)->label()->isVisible());
    EXPECT_FALSE(page->agentControl(claude)->button()->isVisible());
    EXPECT_EQ(page->agentControl(claude)->label()->text(), QStringLiteral("Connected"));
    saveScreen(&w, QStringLiteral("first-launch-agents"));

    // An equal accounts event touches nothing.
    live({account(claude, QStringLiteral("Personal"), true), account(claude, QStringLiteral("Work"), true)});
    EXPECT_EQ(page->rowUpdates(), updates + 1);

    // Buttons name their rows and Tab reaches them in row order.
    QList<QString> names;
    QWidget *first = page->gitControl()->button();
    // The focus chain is a ring, so the walk ends when the next widget is the one it began with.
    // It leads through the whole window, hidden widgets included, so only visible buttons inside
    // the page are collected. Claude's is hidden by now and drops out.
    for (QWidget *at = first;; at = at->nextInFocusChain()) {
        if (auto *button = qobject_cast<QPushButton *>(at); button && button->isVisible() && page->isAncestorOf(button))
            names.append(button->accessibleName());
        if (at->nextInFocusChain() == first)
            break;
    }
    EXPECT_EQ(names,
              (QList<QString>{QStringLiteral("Copy Command for Git"), QStringLiteral("Copy Command for Codex"),
                              QStringLiteral("Copy Command for Cursor")}));

    // Copying puts the command, and only it, on the clipboard, and the button says so for a
    // moment; its name for assistive technology stays.
    QPushButton *copy = page->agentControl(codex)->button();
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("npm install -g @openai/codex"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy Command for Codex"));
    EXPECT_EQ(page->agentControl(cursor)->button()->text(), QStringLiteral("Copy Command"));
    saveScreen(&w, QStringLiteral("first-launch-agents-copied"));
    // The text comes back by itself: nothing advances the hand clock here, so this wait runs in
    // real time.
    ASSERT_TRUE(waitUntil([&] { return copy->text() == QStringLiteral("Copy Command"); }));

    // Git turns up: the next pass finds it.
    path.put(QStringLiteral("git"), QStringLiteral("exit 0"));
    clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 2; }));
    EXPECT_EQ(page->gitControl()->label()->text(), QStringLiteral("Installed"));
    EXPECT_TRUE(page->gitControl()->label()->isVisible());
}

// Covers the two ways into a sign-in: Codex has no account, so the runner is asked to make one
// first, while Claude's signed-out account is already there.
TEST_F(SetupStepsTest, ASignedOutAccountSignsInAndConnectWaitsForItsAnswer)
{
    path.put(codex, QStringLiteral("exit 0"));
    path.put(QStringLiteral("git"), QStringLiteral("exit 0"));
    live({account(claude, QStringLiteral("Personal"), false)});
    fake.on("POST", "/v1/accounts",
            FakeAnswer::json(200, R"({"id":"p","agent":"codex","name":"Personal","payer":""})").delay(200ms));
    FirstLaunchWindow &w = open(LaunchStep::agents);
    AgentsPage *page = w.agentsPage();
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1 && !w.model().tools().looking(); }));
    EXPECT_EQ(page->agentCard(claude)->row()->lines(), QList<QString>{QStringLiteral("Personal: signed out")});
    EXPECT_EQ(page->agentControl(codex)->button()->accessibleName(), QStringLiteral("Connect Codex"));
    saveScreen(&w, QStringLiteral("first-launch-agents-signed-out"));

    QPushButton *connect = page->agentControl(codex)->button();
    connect->click();
    EXPECT_FALSE(connect->isEnabled());
    // A disabled button ignores click(), so this second press must not ask for a second account;
    // the count below stays at 1.
    connect->click();
    ASSERT_TRUE(waitUntil([&] { return w.model().signingIn().has_value(); }));
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_EQ(fake.count("POST", "/v1/accounts"), 1);
    w.model().setSigningIn(std::nullopt);

    page->agentControl(claude)->button()->click();
    // No wait here: the account exists, so the sign-in has to be there as soon as click() returns.
    ASSERT_TRUE(w.model().signingIn().has_value());
    EXPECT_EQ(w.model().signingIn()->name, QStringLiteral("Personal"));
    EXPECT_EQ(w.model().signingIn()->agent, claude);
    w.model().setSigningIn(std::nullopt);
}

TEST_F(SetupStepsTest, GitHubShowsTheEngineThenSignedInThenTheCodeThenOpenGitHub)
{
    const QByteArray pending = R"({"gh":true,"signedIn":false,"signIn":)" + deviceCode + "}";
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    FirstLaunchWindow &w = open(LaunchStep::github);
    GitHubPage *page = w.gitHubPage();
    EXPECT_TRUE(page->notice()->isVisible());
    EXPECT_FALSE(page->notConnectedCard()->isVisible());
    EXPECT_EQ(page->notice()->messageLabel()->text(),
              QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Connection refused."));

    live({});
    // The poll's pass while not live found nothing to ask; the next asks at once.
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/github") == 1 && sleeps == 2; }));
    EXPECT_FALSE(page->notice()->isVisible());
    EXPECT_TRUE(page->notConnectedCard()->isVisible());
    EXPECT_EQ(page->notConnectedCard()->row()->lines(), QList<QString>{QStringLiteral("Not connected")});
    saveScreen(&w, QStringLiteral("first-launch-github-not-connected"));

    // "Open GitHub": the clipboard holds exactly the code and the device page opens.
    fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, deviceCode));
    // The polled status has to change along with the sign-in; otherwise the next pass would report
    // no pending code and contradict the one on screen.
    fake.on("GET", "/v1/github", FakeAnswer::json(200, pending));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // This local hides the fixture's browser, which is empty here, so the model sends the page to
    // the desktop and the catcher records it.
    UrlCatcher browser(QStringLiteral("https"));
    page->openGitHubControl()->button()->click();
    ASSERT_TRUE(waitUntil([&] { return page->codeLabel()->isVisible(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD-1234"));
    EXPECT_EQ(browser.opened(), QList<QUrl>{QUrl(QStringLiteral("https://github.com/login/device"))});
    QLabel *code = page->codeLabel();
    EXPECT_EQ(code->text(), QStringLiteral("ABCD-1234"));
    EXPECT_EQ(code->accessibleName(), QStringLiteral("Code A B C D - 1 2 3 4"));
    EXPECT_EQ(code->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page->codeCard()->isVisible());
    EXPECT_TRUE(page->waitingRow()->isVisible());
    EXPECT_FALSE(page->notConnectedCard()->isVisible());
    saveScreen(&w, QStringLiteral("first-launch-github-code"));

    // A selection in the code survives an equal answer and a changed one.
    code->setSelection(0, 4);
    ASSERT_EQ(code->selectedText(), QStringLiteral("ABCD"));
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 3; }));
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":false,"signedIn":false,"signIn":)" + deviceCode + "}"));
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return sleeps == 4; }));
    // Makes sure the changed answer has arrived; without this, the selection could have survived
    // simply because nothing was new.
    ASSERT_EQ(w.model().gitHub()->gh, false);
    EXPECT_EQ(page->codeLabel(), code);
    EXPECT_EQ(code->selectedText(), QStringLiteral("ABCD"));

    // Signed in wins over the code.
    QByteArray twelve = R"({"repos":[)";
    // Adds r0 to r11, with a comma before each but the first. The array and the object stay open
    // here and are closed by the "]}" added when the answer is scripted.
    for (int i = 0; i < 12; ++i)
        twelve += (i ? "," : "") + QByteArray(R"({"repo":"brindle/r)") + QByteArray::number(i)
            + R"(","defaultBranch":"main","listed":true})";
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":true,"user":"octo"})"));
    fake.on("GET", "/v1/repos", FakeAnswer::json(200, twelve + "]}"));
    clock.advance(2s);
    // Waits on the repositories and not on sleeps, because the poll stops here: the count remains
    // 4 and would give no sign.
    ASSERT_TRUE(waitUntil([&] { return w.model().repos().has_value(); }));
    EXPECT_EQ(sleeps, 4) << "signed in with repositories, the poll has nothing left to wait for";
    EXPECT_TRUE(page->signedInCard()->isVisible());
    EXPECT_FALSE(page->codeLabel()->isVisible());
    EXPECT_EQ(page->signedInCard()->row()->lines(),
              (QList<QString>{QStringLiteral("Signed in as octo"), QStringLiteral("12 repositories ready")}));
    saveScreen(&w, QStringLiteral("first-launch-github-signed-in"));

    // The engine drops away: its notice takes the card's place at once.
    feed.following().setConnection(RunnerConnection::connecting());
    // Checked without a wait, so the page has to react within setConnection() itself.
    EXPECT_TRUE(page->notice()->isVisible());
    EXPECT_FALSE(page->signedInCard()->isVisible());
}

TEST_F(SetupStepsTest, AnAnswerThatIsNoDeviceCodeIsCancelledAndNothingOpens)
{
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
    // What makes this answer unacceptable is the lower-case code. The next test uses the same page
    // and the same expiresAt of "x" with ABCD-1234, and that one is taken.
    fake.on(
        "POST", "/v1/github/sign-in",
        FakeAnswer::json(200, R"({"url":"https://github.com/login/device","userCode":"abcd-1234","expiresAt":"x"})"));
    // The cancellation fails too. The page must still tell about the bad answer and not about this
    // second error.
    fake.on("DELETE", "/v1/github/sign-in", FakeAnswer::json(500, R"({"error":"no"})"));
    live({});
    FirstLaunchWindow &w = open(LaunchStep::github);
    GitHubPage *page = w.gitHubPage();
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    UrlCatcher browser(QStringLiteral("https"));
    QPushButton *open = page->openGitHubControl()->button();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Qt takes the focus from a widget that is disabled. The button is disabled during the
    // request, so the page has to give the focus back afterwards.
    open->setFocus();
    open->click();
    EXPECT_FALSE(open->isEnabled()); // while the engine is asked
    ASSERT_TRUE(waitUntil([&] { return w.model().problem().has_value(); }));
    EXPECT_TRUE(open->hasFocus()); // back where it was
    // Checked without waiting: the cancellation has reached the runner by the time the problem is
    // set.
    EXPECT_EQ(fake.count("DELETE", "/v1/github/sign-in"), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(browser.opened().isEmpty());
    EXPECT_EQ(*w.model().problem(),
              QStringLiteral("Talvo\u2019s engine answered with something other than GitHub\u2019s "
                             "sign-in page and code, so Talvo opened nothing."));
    EXPECT_TRUE(page->notConnectedCard()->isVisible());
    EXPECT_TRUE(page->problemLabel()->isVisible());
    EXPECT_TRUE(page->openGitHubControl()->button()->isEnabled());
    saveScreen(&w, QStringLiteral("first-launch-github-problem"));
}

TEST_F(SetupStepsTest, GitHubsPageThatNoBrowserTookShowsItsAddressUnderTheCode)
{
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":false})"));
    fake.on(
        "POST", "/v1/github/sign-in",
        FakeAnswer::json(200, R"({"url":"https://github.com/login/device","userCode":"ABCD-1234","expiresAt":"x"})"));
    live({});
    bool opens = false;
    QList<QUrl> opened;
    // Set before open(), which looks for it once. It captures opens by reference, so the same
    // function first refuses and later accepts.
    browser = [&](const QUrl &page) {
        opened.append(page);
        return opens;
    };
    FirstLaunchWindow &w = open(LaunchStep::github);
    GitHubPage *page = w.gitHubPage();
    ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
    page->openGitHubControl()->button()->click();
    ASSERT_TRUE(waitUntil([&] { return page->codeLabel()->isVisible(); }));
    // A refused page counts as an attempt too, so the list has one entry here and two after the
    // second press.
    EXPECT_EQ(opened, QList<QUrl>{gitHubDeviceLoginPage()});
    EXPECT_EQ(page->codeCard()->row()->lines(),
              QList<QString>{QStringLiteral("Talvo couldn't find a browser to open GitHub's page. Open this address in "
                                            "a browser and type this code there; it's on your clipboard.")});
    EXPECT_TRUE(page->addressLabel()->isVisible());
    EXPECT_EQ(page->addressLabel()->text(), QStringLiteral("https://github.com/login/device"));
    // The code stays on the clipboard: the address is there to be read, not pasted over it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD-1234"));
    saveScreen(&w, QStringLiteral("first-launch-github-no-browser"));

    opens = true;
    page->pageAgainControl()->button()->click();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(page->codeCard()->row()->lines(),
              QList<QString>{QStringLiteral("Copied. Paste it on the page that opens.")});
    EXPECT_FALSE(page->addressLabel()->isVisible());
}

} // namespace
} // namespace talvo::test
