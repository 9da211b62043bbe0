#include "core/settings/plexumsigninflow.h"

#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakesigninpage.h"
#include "support/handclock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using test::waitUntil;

const QByteArray presets = R"("presets":[{"id":"cloud","name":"Plexum Cloud","url":"https://mcp.plexum.example/v1"}])";
const QByteArray safePage = R"({"url":"https://auth.plexum.example/login?s=1","server":"https://AUTH.plexum.example"})";
const QUrl safePageUrl(QStringLiteral("https://auth.plexum.example/login?s=1"));
const QString refused = QStringLiteral("This computer answered with a sign-in page that isn't https on Plexum's "
                                       "sign-in server, so Talvo opened nothing.");

QByteArray status(const QByteArray &fields)
{
    return "{" + presets + (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
}

QByteArray pending(const QByteArray &signIn = safePage)
{
    return status(R"("connected":false,"url":"https://mcp.plexum.example/v1","preset":"cloud","signIn":)" + signIn);
}

const QByteArray connected = status(R"("connected":true,"url":"https://mcp.plexum.example/v1","preset":"cloud")");

PlexumStatus::Server cloud()
{
    return {QStringLiteral("cloud"), QStringLiteral("Plexum Cloud"),
            QUrl(QStringLiteral("https://mcp.plexum.example/v1"))};
}

class PlexumFlowTest : public testing::Test
{
protected:
    // Starts a sign-in that the runner answers with a safe page, and waits until the start ended.
    void showSheet()
    {
        fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, safePage));
        fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
        flow.beginPlexumSignIn(cloud(), QStringLiteral("plexum"));
        ASSERT_TRUE(waitUntil([&] { return page.begun > 0 && page.busy == 0; }));
        ASSERT_TRUE(flow.plexumSignIn().has_value());
    }

    // One turn of the sheet's wait: two seconds, then one question answered.
    void poll()
    {
        const qsizetype before = fake.count("GET", "/v1/plexum");
        clock.advance(SignInTools::pollInterval);
        ASSERT_TRUE(
            waitUntil([&] { return fake.count("GET", "/v1/plexum") == before + 1 && fake.isEveryClientGone(); }));
        test::spinFor(0ms);
    }

    FakeRunner fake;
    FakeRunner other;
    test::HandClock clock;
    test::FakeSignInPage page{fake.runner()};
    QList<QUrl> opened;
    PlexumSignInFlow flow{page,
                          {clock.sleep(),
                           [this](const QUrl &url) {
                               opened.append(url);
                               return true;
                           },
                           {}}};
};

TEST_F(PlexumFlowTest, SafePageOpensTheSheetWhichAsksEveryTwoSecondsUntilConnected)
{
    page.problems.insert(QStringLiteral("plexum"), QStringLiteral("An earlier failure."));
    showSheet();

    EXPECT_EQ(fake.requests().at(0).body, QByteArray(R"({"preset":"cloud"})"));
    EXPECT_EQ(opened, QList<QUrl>{safePageUrl});
    EXPECT_EQ(flow.plexumSignIn()->server.name, QStringLiteral("Plexum Cloud"));
    EXPECT_EQ(flow.plexumSignIn()->host(), QStringLiteral("auth.plexum.example"));
    EXPECT_TRUE(page.problems.isEmpty());
    ASSERT_TRUE(page.status.has_value());
    EXPECT_TRUE(page.status->signIn.has_value());

    // The first question comes one interval after the sheet opened, not at once.
    const qsizetype atOpen = fake.requests().size();
    clock.advance(SignInTools::pollInterval - 1ms);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.requests().size(), atOpen + 1) << "only the later one";
    poll(); // still pending: the sheet stays
    EXPECT_TRUE(flow.plexumSignIn().has_value());

    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, connected));
    poll();
    EXPECT_FALSE(flow.plexumSignIn().has_value());
    ASSERT_TRUE(page.status.has_value());
    EXPECT_TRUE(page.status->connected);
    EXPECT_TRUE(page.problems.isEmpty());

    // The wait ended with the sheet.
    const qsizetype atClose = fake.requests().size();
    clock.advance(10s);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.requests().size(), atClose + 1) << "only the later one";
}

TEST_F(PlexumFlowTest, WaitEndsWithASentenceWhenTheSignInGoesWithoutAConnection)
{
    const struct
    {
        const char *name;
        FakeAnswer answer;
        std::optional<QString> problem; // none: the sheet stays
    } cases[] = {
        {"not found", FakeAnswer(404), std::nullopt},
        {"failed", FakeAnswer::json(500, R"({"error":"Down."})"), std::nullopt},
        {"replaced by a sign-in whose page can't be offered",
         FakeAnswer::json(200, pending(R"({"url":"https://auth.plexum.example/other"})")), refused},
        {"gone", FakeAnswer::json(200, status(R"("connected":false)")),
         QStringLiteral("Plexum's sign-in ended without signing in.")},
        {"gone with the runner's words",
         FakeAnswer::json(200, status(R"("connected":false,"error":"The code expired.")")),
         QStringLiteral("The code expired.")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        page.problems.clear();
        showSheet();
        fake.on("GET", "/v1/plexum", row.answer);
        poll();
        EXPECT_EQ(flow.plexumSignIn().has_value(), !row.problem);
        EXPECT_EQ(page.problems.value(QStringLiteral("plexum")), row.problem.value_or(QString()));
        if (flow.plexumSignIn())
            flow.closePlexumSignIn();
    }
}

// A sign-in the runner replaced while the sheet waits: the sheet follows the new page, which
// opens only when asked, and goes on waiting on it.
TEST_F(PlexumFlowTest, TheWaitFollowsASignInTheRunnerReplaced)
{
    showSheet();
    opened.clear();
    const QUrl newPage(QStringLiteral("https://auth.plexum.example/new"));
    fake.on("GET", "/v1/plexum",
            FakeAnswer::json(200,
                             pending(R"({"url":"https://auth.plexum.example/new",)"
                                     R"("server":"https://auth.plexum.example"})")));
    poll();
    ASSERT_TRUE(flow.plexumSignIn().has_value());
    EXPECT_EQ(flow.plexumSignIn()->signIn.url, newPage);
    EXPECT_TRUE(opened.isEmpty()) << "no page opens by itself";
    EXPECT_TRUE(page.problems.isEmpty());

    flow.openPlexumPageAgain();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front(), newPage);

    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, connected));
    poll();
    EXPECT_FALSE(flow.plexumSignIn().has_value()) << "the wait goes on for the new page";
}

TEST_F(PlexumFlowTest, UnsafePageIsDroppedAndNothingOpens)
{
    const QByteArray pages[] = {
        R"({"url":"https://auth.plexum.example/login"})", // no server
        R"({"url":"http://auth.plexum.example/login","server":"https://auth.plexum.example"})",
        R"({"url":"https://evil.example/login","server":"https://auth.plexum.example"})",
        R"({"url":"https://auth.plexum.example/login","server":"https://auth.plexum.example:443"})",
        R"({"url":"https://user:pw@auth.plexum.example/","server":"https://auth.plexum.example"})",
    };
    // The buttons stay disabled until the runner has heard that the sign-in is dropped.
    int busyAtDrop = -1;
    QObject::connect(&fake, &FakeRunner::requestReceived, &fake, [&] {
        if (fake.requests().back().method == "DELETE")
            busyAtDrop = page.busy;
    });
    for (const QByteArray &answer : pages) {
        SCOPED_TRACE(answer.toStdString());
        fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, answer));
        fake.on("DELETE", "/v1/plexum/sign-in", FakeAnswer::json(200, "{}"));
        const qsizetype before = fake.requests().size();
        busyAtDrop = -1;
        flow.beginPlexumSignIn(cloud(), QStringLiteral("plexum"));
        ASSERT_TRUE(waitUntil([&] { return page.busy == 0 && fake.requests().size() == before + 2; }));
        EXPECT_EQ(fake.requests().back().method, QByteArray("DELETE"));
        EXPECT_EQ(fake.requests().back().target, QByteArray("/v1/plexum/sign-in"));
        EXPECT_EQ(busyAtDrop, 1);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(flow.plexumSignIn().has_value());
        EXPECT_EQ(page.problems.value(QStringLiteral("plexum")), refused);
    }
}

TEST_F(PlexumFlowTest, FailedStartShowsTheRunnersWordsUnderItsRow)
{
    fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(409, R"({"error":"A sign-in is already running."})"));
    flow.beginPlexumSignIn(*PlexumStatus::Server::custom(QStringLiteral(" https://mcp.example.org ")),
                           QStringLiteral("plugin-plexum"));
    ASSERT_TRUE(waitUntil([&] { return page.begun == 1 && page.busy == 0; }));
    EXPECT_EQ(fake.requests().at(0).body, QByteArray(R"({"url":"https://mcp.example.org"})"));
    EXPECT_EQ(page.problems.value(QStringLiteral("plugin-plexum")), QStringLiteral("A sign-in is already running."));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(flow.plexumSignIn().has_value());
}

TEST_F(PlexumFlowTest, RowActionsNeedTheRunnerOnThisComputer)
{
    page.local = false;
    flow.beginPlexumSignIn(cloud(), QStringLiteral("plexum"));
    page.local = true;
    page.follow(std::nullopt);
    flow.beginPlexumSignIn(cloud(), QStringLiteral("plexum"));
    ASSERT_TRUE(fake.passLaterRequest());
    ASSERT_EQ(fake.requests().size(), 1) << "only the later one";
    EXPECT_EQ(fake.requests().at(0).target, "/v1/jobs/later");
    EXPECT_EQ(page.begun, 0);
}

TEST_F(PlexumFlowTest, RunnerChangedBetweenAskAndAnswerWritesNoStatus)
{
    bool changed = false;
    fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, safePage).delayUntil([&] { return changed; }));
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
    flow.beginPlexumSignIn(cloud(), QStringLiteral("plexum"));
    ASSERT_TRUE(waitUntil([&] { return !fake.requests().isEmpty(); }));
    page.follow(other.runner());
    changed = true;
    ASSERT_TRUE(waitUntil([&] { return page.busy == 0; }));
    EXPECT_EQ(fake.count("GET", "/v1/plexum"), 1);
    EXPECT_FALSE(page.status.has_value());
    EXPECT_EQ(page.droppedStatuses, 1);

    // A poll answered after the runner changed is not acted on either: the sheet stays.
    // Held until the runner has changed back, then read to the end.
    bool changedBack = false;
    other.on("GET", "/v1/plexum", FakeAnswer::json(200, connected).delayUntil([&] { return changedBack; }));
    clock.advance(SignInTools::pollInterval);
    ASSERT_TRUE(waitUntil([&] { return !other.requests().isEmpty(); }));
    page.follow(fake.runner());
    changedBack = true;
    ASSERT_TRUE(waitUntil([&] { return other.isEveryClientGone(); }));
    test::spinFor(0ms);
    EXPECT_TRUE(flow.plexumSignIn().has_value());
    EXPECT_FALSE(page.status.has_value());
}

TEST_F(PlexumFlowTest, WithTheRunnerGoneTheSheetStopsWaitingAndSaysSo)
{
    showSheet();
    QSignalSpy stalled(&flow, &PlexumSignInFlow::stalledChanged);
    page.follow(std::nullopt);
    poll(); // the turn under way still asks the runner it took
    EXPECT_TRUE(flow.stalled());
    EXPECT_EQ(stalled.count(), 1);
    const qsizetype before = fake.requests().size();
    clock.advance(10s);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.requests().size(), before + 1) << "only the later one";
    EXPECT_TRUE(flow.plexumSignIn().has_value());

    // Cancel closes it and, with no runner, sends nothing.
    flow.closePlexumSignIn();
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_FALSE(flow.plexumSignIn().has_value());
    EXPECT_FALSE(flow.stalled());
    EXPECT_EQ(fake.requests().size(), before + 2) << "only the later ones";
}

TEST_F(PlexumFlowTest, OpeningThePageAgainOpensOnlyTheShownPageWhileTheRunnerWaitsOnIt)
{
    showSheet();
    opened.clear();
    flow.openPlexumPageAgain();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front(), safePageUrl);

    // The runner started another sign-in meanwhile: nothing opens.
    fake.on("GET", "/v1/plexum",
            FakeAnswer::json(200,
                             pending(R"({"url":"https://auth.plexum.example/new",)"
                                     R"("server":"https://auth.plexum.example"})")));
    const qsizetype before = fake.count("GET", "/v1/plexum");
    flow.openPlexumPageAgain();
    ASSERT_TRUE(waitUntil([&] { return fake.count("GET", "/v1/plexum") == before + 1 && fake.isEveryClientGone(); }));
    test::spinFor(0ms);
    EXPECT_EQ(opened.size(), 1);

    // An answer that comes after the sheet closed opens nothing.
    bool closed = false;
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()).delayUntil([&] { return closed; }));
    fake.on("DELETE", "/v1/plexum/sign-in", FakeAnswer::json(200, "{}"));
    flow.openPlexumPageAgain();
    flow.closePlexumSignIn();
    closed = true;
    ASSERT_TRUE(waitUntil([&] {
        return fake.count("DELETE", "/v1/plexum/sign-in") == 1 && fake.count("GET", "/v1/plexum") == before + 2
            && fake.isEveryClientGone();
    }));
    test::spinFor(0ms);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(PlexumFlowTest, ResumingShowsThePendingSignInOnlyWhenItsPageIsSafe)
{
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
    flow.resumePlexumSignIn(fake.runner(), QStringLiteral("plexum"));
    ASSERT_TRUE(waitUntil([&] { return flow.plexumSignIn().has_value(); }));
    EXPECT_EQ(flow.plexumSignIn()->server.name, QStringLiteral("Plexum Cloud"));
    EXPECT_EQ(opened, QList<QUrl>{safePageUrl});
    EXPECT_TRUE(page.status.has_value());
    EXPECT_EQ(page.begun, 0);
    flow.closePlexumSignIn();

    // An unsafe pending page is refused, and the runner keeps it pending.
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending(R"({"url":"https://auth.plexum.example/login"})")));
    flow.resumePlexumSignIn(fake.runner(), QStringLiteral("plexum"));
    ASSERT_TRUE(waitUntil([&] { return page.problems.contains(QStringLiteral("plexum")); }));
    EXPECT_EQ(page.problems.value(QStringLiteral("plexum")), refused);
    EXPECT_FALSE(flow.plexumSignIn().has_value());
    EXPECT_EQ(opened.size(), 1);
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.count("DELETE", "/v1/plexum/sign-in"), 1); // only the close above
}

TEST_F(PlexumFlowTest, AbandoningDropsTheSignInAndReadsTheStatusAfterwards)
{
    const struct
    {
        const char *name;
        FakeAnswer answer;
        QString problem;
    } cases[] = {
        {"dropped", FakeAnswer::json(200, "{}"), QString()},
        {"refused", FakeAnswer::json(500, R"({"error":"Plexum is down."})"), QStringLiteral("Plexum is down.")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        page.problems.insert(QStringLiteral("plexum"), QStringLiteral("Before."));
        page.status.reset();
        fake.on("DELETE", "/v1/plexum/sign-in", row.answer);
        fake.on("GET", "/v1/plexum", FakeAnswer::json(200, status(R"("connected":false)")));
        const int begun = page.begun;
        flow.abandonPlexumSignIn(fake.runner(), QStringLiteral("plexum"));
        ASSERT_TRUE(waitUntil([&] { return page.begun == begun + 1 && page.busy == 0; }));
        EXPECT_EQ(page.problems.value(QStringLiteral("plexum")), row.problem);
        EXPECT_TRUE(page.status.has_value());
    }
}

TEST_F(PlexumFlowTest, PromptsCheckTheirAddressAndCloseWhenTheyAct)
{
    const struct
    {
        const char *text;
        bool another; // "Another Plexum": a plain https address
        bool plugin; // "Connect Plexum": https with a host, no login
    } addresses[] = {
        {"https://mcp.example.org/v1", true, true},
        {"  https://mcp.example.org\t", true, true},
        {"HTTPS://Mcp.Example.org", true, true},
        {"https://mcp.example.org/v1?team=a", false, true},
        {"https://mcp.example.org/v1#top", false, true},
        {"https://user:pass@mcp.example.org", false, false},
        {"https://user@mcp.example.org", false, false},
        {"http://mcp.example.org", false, false},
        {"https://", false, false},
        {"", false, false},
    };
    for (const auto &row : addresses) {
        SCOPED_TRACE(row.text);
        flow.setUrl(QString::fromUtf8(row.text));
        EXPECT_EQ(flow.canConnectTyped(), row.another);
        EXPECT_EQ(flow.canConnectPluginAddress(), row.plugin);
    }

    // "Another Plexum": the typed server, with only "url" sent.
    fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(500, R"({"error":"No."})"));
    flow.askOtherPlexum();
    EXPECT_TRUE(flow.askingPlexum());
    EXPECT_TRUE(flow.url().isEmpty());
    flow.setUrl(QStringLiteral(" HTTPS://Mcp.Example.org/v1 "));
    flow.connectTypedPlexum();
    EXPECT_FALSE(flow.askingPlexum());
    ASSERT_TRUE(waitUntil([&] { return page.problems.contains(QStringLiteral("plexum")); }));
    EXPECT_EQ(fake.requests().at(0).body, QByteArray(R"({"url":"https://mcp.example.org/v1"})"));

    // "Connect Plexum" switches the plug-in on with the trimmed address, wherever the runner runs.
    page.local = false;
    flow.askPluginAddress(QStringLiteral("plexum"));
    EXPECT_EQ(flow.asking(), QStringLiteral("plexum"));
    EXPECT_TRUE(flow.url().isEmpty());
    flow.setUrl(QStringLiteral("\thttps://mcp.example.org/v1?team=a "));
    flow.connectPluginAddress();
    EXPECT_FALSE(flow.asking().has_value());
    ASSERT_EQ(page.switches.size(), 1);
    EXPECT_EQ(page.switches.front().plugin, QStringLiteral("plexum"));
    EXPECT_TRUE(page.switches.front().enabled);
    EXPECT_EQ(page.switches.front().config,
              (QMap<QString, QString>{{QStringLiteral("url"), QStringLiteral("https://mcp.example.org/v1?team=a")}}));
    EXPECT_EQ(page.switches.front().key, QStringLiteral("plugin-plexum"));

    // A login in the address never reaches the plug-in, even past the disabled button.
    flow.askPluginAddress(QStringLiteral("plexum"));
    flow.setUrl(QStringLiteral("https://user:pass@mcp.example.org"));
    flow.connectPluginAddress();
    EXPECT_EQ(page.switches.size(), 1);
    EXPECT_FALSE(flow.asking().has_value());
}

TEST_F(PlexumFlowTest, StatusCallsAnswerNothingOn404AndFailOtherwise)
{
    fake.on("GET", "/v1/plexum", FakeAnswer(404));
    EXPECT_EQ(awaitTask(fake.runner().plexumStatus()), std::nullopt);
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, "null"));
    EXPECT_EQ(awaitTask(fake.runner().plexumStatus()), std::nullopt);
    fake.on("GET", "/v1/plexum", FakeAnswer::json(500, R"({"error":"Plexum is down."})"));
    try {
        awaitTask(fake.runner().plexumStatus());
        ADD_FAILURE() << "no error";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.status(), 500);
    }
    fake.on("DELETE", "/v1/plexum", FakeAnswer::json(200, "{}"));
    awaitTask(fake.runner().disconnectPlexum());
    EXPECT_EQ(fake.requests().back().method, QByteArray("DELETE"));
    EXPECT_EQ(fake.requests().back().target, QByteArray("/v1/plexum"));
}

} // namespace
} // namespace talvo
