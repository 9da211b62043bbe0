/*
 * Drives the GitHub sign-in flow against a fake runner, with a clock moved by hand and a page
 * object that records what the flow reports. A start request brings back an address and a code;
 * when both pass, the flow copies the code, opens the page and asks for the login one poll
 * interval at a time. The tests script the fake's answers first, then start the flow or move the
 * clock, and read the outcome from the flow, the page and the recorded lists. The helpers wait
 * until the work they set off is over, so the checks after them see a settled state.
 */
#include "core/settings/githubsigninflow.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakesigninpage.h"
#include "support/handclock.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::FakeAnswer;
using test::FakeRunner;
using test::waitUntil;

const QByteArray deviceCode = R"({"url":"https://github.com/login/device","userCode":"WDJB-MJHT","expiresAt":"x"})";

// Takes the rest of a JSON object without its braces: "signedIn":false becomes
// {"gh":true,"signedIn":false}. It must not be empty, since the comma before it is already
// written.
QByteArray login(const QByteArray &fields) { return R"({"gh":true,)" + fields + "}"; }

class GitHubFlowTest : public testing::Test
{
protected:
    // The helpers return void because gtest's ASSERT macros need that; a failed one leaves the
    // helper, not the test that called it.
    void start()
    {
        // Compared as a difference, so a test can start the flow several times, as the loop over
        // dropped answers does.
        const int begun = page.begun;
        flow.beginGitHubSignIn(fake.runner(), QStringLiteral("github"));
        // Both halves are needed: a raised begun says only that the work has started, and a busy
        // of zero could also hold before it has.
        ASSERT_TRUE(waitUntil([&] { return page.begun == begun + 1 && page.busy == 0; }));
    }

    void showSheet()
    {
        fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, deviceCode));
        start();
        ASSERT_TRUE(flow.gitHubSignIn().has_value());
    }

    void poll()
    {
        // Taken before the clock moves, so that the one request waited for is the one this
        // interval causes.
        const qsizetype before = fake.count("GET", "/v1/github");
        clock.advance(SignInTools::pollInterval);
        ASSERT_TRUE(
            waitUntil([&] { return fake.count("GET", "/v1/github") == before + 1 && fake.isEveryClientGone(); }));
    }

    // The order of these members matters: the page is built from the fake's runner, and the flow
    // from the page and the clock. C++ destroys them in reverse, so the flow goes before what it
    // uses, including the lists its callbacks append to.
    FakeRunner fake;
    test::HandClock clock;
    test::FakeSignInPage page{fake.runner()};
    QList<QUrl> opened;
    QStringList copied;
    GitHubSignInFlow flow{page,
                          {clock.sleep(),
                           [this](const QUrl &url) {
                               opened.append(url);
                               return true;
                           },
                           [this](const QString &text) { copied.append(text); }}};
};

TEST_F(GitHubFlowTest, AnswerThatIsNotGitHubsPageAndCodeIsDroppedAndNothingIsCopiedOrOpened)
{
    // Each answer differs from the accepted one in a single point: a trailing slash, a host that
    // merely begins with github.com, a code in lower case. The address has to match exactly, not
    // by prefix.
    const QByteArray answers[] = {
        R"({"url":"https://github.com/login/device/","userCode":"WDJB-MJHT","expiresAt":"x"})",
        R"({"url":"https://github.com.evil.example/login/device","userCode":"WDJB-MJHT","expiresAt":"x"})",
        R"({"url":"https://github.com/login/device","userCode":"wdjb-mjht","expiresAt":"x"})",
    };
    // Starts at a value the check can't accept, so a first round without a DELETE fails.
    int busyAtDrop = -1;
    // Reads busy at the moment the DELETE arrives, because by the time start() returns it is back
    // to zero. A value of 1 shows that the drop is still part of the work the page counts as
    // running.
    QObject::connect(&fake, &FakeRunner::requestReceived, &fake, [&] {
        if (fake.requests().back().method == "DELETE")
            busyAtDrop = page.busy;
    });
    page.place = QStringLiteral("build-box");
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(200, answer));
        fake.on("DELETE", "/v1/github/sign-in", FakeAnswer::json(200, "{}"));
        // The fake's counts run on through the loop, so each round compares with its own starting
        // value: 0 to 1, then 1 to 2, then 2 to 3.
        const qsizetype drops = fake.count("DELETE", "/v1/github/sign-in");
        start();
        EXPECT_EQ(fake.count("DELETE", "/v1/github/sign-in"), drops + 1);
        EXPECT_EQ(busyAtDrop, 1);
        EXPECT_EQ(page.problems.value(QStringLiteral("github")),
                  QStringLiteral("build-box answered with something other than GitHub's sign-in page and code, so "
                                 "Talvo opened nothing."));
        EXPECT_TRUE(copied.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(flow.gitHubSignIn().has_value());
    }
}

TEST_F(GitHubFlowTest, FailedStartShowsTheRunnersWords)
{
    fake.on("POST", "/v1/github/sign-in", FakeAnswer::json(409, R"({"error":"gh is busy."})"));
    start();
    EXPECT_EQ(page.problems.value(QStringLiteral("github")), QStringLiteral("gh is busy."));
    // The runner refused to begin, so there is no sign-in to drop, unlike an answer that came with
    // 200 and was turned down.
    EXPECT_EQ(fake.count("DELETE", "/v1/github/sign-in"), 0);
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_FALSE(flow.gitHubSignIn().has_value());
}

TEST_F(GitHubFlowTest, PassingAnswerCopiesTheCodeOpensGitHubsPageAndWaitsForTheLogin)
{
    // An older problem is put in place to show that a start that passes clears it.
    page.problems.insert(QStringLiteral("github"), QStringLiteral("Earlier."));
    showSheet();
    EXPECT_EQ(copied, QStringList{QStringLiteral("WDJB-MJHT")});
    EXPECT_EQ(opened, QList<QUrl>{gitHubDeviceLoginPage()});
    EXPECT_TRUE(page.problems.isEmpty());
    EXPECT_EQ(flow.presented()->id(), QStringLiteral("WDJB-MJHT"));

    // The first question one interval after the sheet came up.
    clock.advance(SignInTools::pollInterval - 1ms);
    // A question asked as the clock moved would be there before a later one is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("GET", "/v1/github"), 0) << "none before the interval";

    // Not found, and a pending sign-in (even with another code), keep the sheet up.
    fake.on("GET", "/v1/github", FakeAnswer(404));
    // The 1ms completes the interval, which makes the first question due. poll() would not do
    // here, as it moves the clock by a whole interval.
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/github") == 1 && fake.isEveryClientGone(); }));
    fake.on("GET", "/v1/github",
            FakeAnswer::json(200,
                             login(R"("signedIn":false,"signIn":{"url":"https://github.com/login/device",)"
                                   R"("userCode":"ZZZZ-0000","expiresAt":"y"})")));
    poll();
    EXPECT_TRUE(flow.gitHubSignIn().has_value());
    EXPECT_FALSE(page.gitHubLogin.has_value());

    fake.on("GET", "/v1/github", FakeAnswer::json(200, login(R"("signedIn":true,"user":"octo")")));
    poll();
    EXPECT_FALSE(flow.gitHubSignIn().has_value());
    ASSERT_TRUE(page.gitHubLogin.has_value());
    EXPECT_EQ(page.gitHubLogin->user, QStringLiteral("octo"));
    EXPECT_TRUE(page.problems.isEmpty());
    // Still one of each: the pending answer with another code was neither copied nor opened.
    EXPECT_EQ(copied.size(), 1);
    EXPECT_EQ(opened.size(), 1);

    // passLaterRequest() adds a request of its own to the fake's list, hence the + 1 below.
    // Anything beyond that would mean the flow went on asking after the sheet closed.
    const qsizetype atClose = fake.requests().size();
    clock.advance(10s);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.requests().size(), atClose + 1) << "only the later one";
}

TEST_F(GitHubFlowTest, SignInThatEndsWithoutALoginSaysSo)
{
    showSheet();
    // No signIn object comes with signedIn false, and that is what ends the wait; the pending
    // answer in the test above carried one.
    fake.on("GET", "/v1/github", FakeAnswer::json(200, login(R"("signedIn":false)")));
    poll();
    EXPECT_FALSE(flow.gitHubSignIn().has_value());
    EXPECT_EQ(page.problems.value(QStringLiteral("github")),
              QStringLiteral("GitHub's sign-in ended without signing in."));
    // The answer is kept even though nobody signed in, so the page knows the signed-out state.
    ASSERT_TRUE(page.gitHubLogin.has_value());
    EXPECT_FALSE(page.gitHubLogin->signedIn);
}

TEST_F(GitHubFlowTest, CancelClosesAtOnceAndDropsTheSignIn)
{
    showSheet();
    // Refused on purpose: the sheet is already closed, so the failure must not turn up as a
    // problem on the page.
    fake.on("DELETE", "/v1/github/sign-in", FakeAnswer::json(500, R"({"error":"No."})"));
    flow.cancelGitHubSignIn();
    // Checked without any wait, so the sheet has to close inside the call and not when the DELETE
    // is answered.
    EXPECT_FALSE(flow.gitHubSignIn().has_value());
    // Its refusal has been read, and whatever that answer queued has run.
    ASSERT_TRUE(waitUntil([&] { return fake.count("DELETE", "/v1/github/sign-in") == 1 && fake.isEveryClientGone(); }));
    test::spinFor(0ms);
    EXPECT_TRUE(page.problems.isEmpty());

    // The page again: it opens GitHub's page and leaves the clipboard alone.
    flow.openDevicePageAgain();
    EXPECT_EQ(opened, (QList<QUrl>{gitHubDeviceLoginPage(), gitHubDeviceLoginPage()}));
    EXPECT_EQ(copied.size(), 1);
}

TEST_F(GitHubFlowTest, WithTheRunnerGoneTheSheetStopsWaitingAndCancelSendsNothing)
{
    showSheet();
    page.follow(std::nullopt);
    poll();
    EXPECT_TRUE(flow.stalled());
    const qsizetype before = fake.requests().size();
    clock.advance(10s);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.requests().size(), before + 1) << "only the later one";
    flow.cancelGitHubSignIn();
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_FALSE(flow.gitHubSignIn().has_value());
    // One request from each passLaterRequest() since the count was taken, so the cancel itself
    // added none.
    EXPECT_EQ(fake.requests().size(), before + 2) << "only the later ones";
}

TEST_F(GitHubFlowTest, LoginAnsweredAfterTheRunnerChangedIsNotKept)
{
    FakeRunner other;
    showSheet();
    // Held until the runner has changed, then read to the end.
    bool changed = false;
    fake.on("GET", "/v1/github",
            FakeAnswer::json(200, login(R"("signedIn":true,"user":"octo")")).delayUntil([&] { return changed; }));
    clock.advance(SignInTools::pollInterval);
    // Waits for the arrival only. poll() also waits for the client to be gone, which can't happen
    // while the answer is held.
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/github") == 1; }));
    page.follow(other.runner());
    changed = true;
    ASSERT_TRUE(waitUntil([&] { return fake.isEveryClientGone(); }));
    test::spinFor(0ms);
    EXPECT_FALSE(page.gitHubLogin.has_value());
    // The dropped login doesn't end the sign-in; the sheet stays up and the asking goes on.
    EXPECT_TRUE(flow.gitHubSignIn().has_value());

    // The next turn asks the runner followed now.
    other.on("GET", "/v1/github", FakeAnswer::json(200, login(R"("signedIn":true,"user":"cat")")));
    clock.advance(SignInTools::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return !flow.gitHubSignIn(); }));
    // The name tells the two runners apart: "octo" would be the late answer of the one left
    // behind.
    EXPECT_EQ(page.gitHubLogin->user, QStringLiteral("cat"));
}

} // namespace
} // namespace talvo
