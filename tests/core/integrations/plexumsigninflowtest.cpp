/*
 * Drives a sign-in flow against a scripted runner: a test sets the answer for a method and path,
 * starts or resumes the flow, then checks the requests sent, the pages opened, and the sheet and
 * problem text left behind. The opener given to the flow just records addresses, so no browser
 * starts. An answer can be replaced while the flow is polling, which is how a test lets a pending
 * sign-in succeed or end. Status calls are also made on the runner directly, to pin down which
 * answers count as no status and which as an error.
 */
#include "core/integrations/plexumsigninflow.h"

#include "core/records/coding/json.h"
#include "core/runner/runnererror.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;

// A bare member without outer braces, because status() splices it into an object.
const QByteArray presets = R"("presets":[{"id":"cloud","name":"Plexum Cloud","url":"https://mcp.plexum.example/v1"}])";
// The server spells its host in capitals and the page does not. The page must still be accepted,
// so the comparison has to ignore the case of host names.
const QByteArray safePage = R"({"url":"https://auth.plexum.example/login?s=1","server":"https://AUTH.plexum.example"})";

// Adds the comma only when there are fields to add: "connected":false gives
// {"presets":[...],"connected":false}, and empty fields give an object with the presets alone.
QByteArray status(const QByteArray &fields)
{
    return "{" + presets + (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
}

PlexumStatus::Server cloud()
{
    return {QStringLiteral("cloud"), QStringLiteral("Plexum Cloud"),
            QUrl(QStringLiteral("https://mcp.plexum.example/v1"))};
}

class PlexumFlowTest : public testing::Test
{
protected:
    PlexumFlowTest() { flow.setPollInterval(50ms); }

    // Not connected yet, but with a page under signIn: the state in which the flow keeps its sheet
    // up.
    QByteArray pending() const
    {
        return status(R"("connected":false,"url":"https://mcp.plexum.example/v1","preset":"cloud","signIn":)"
                      + safePage);
    }

    // Members are built in this order, and the flow takes its runner from the fake, so the fake
    // has to come first.
    FakeRunner fake;
    QList<QUrl> opened;
    PlexumSignInFlow flow{fake.runner(), QStringLiteral("This computer"),
                          [this](const QUrl &url) { opened.append(url); }};
};

TEST_F(PlexumFlowTest, SafePageOpensAndTheSheetClosesWhenConnected)
{
    fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, safePage));
    // Set before the flow connects, so that a poll finds the sign-in pending and the sheet stays
    // until the test changes this answer.
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
    awaitTask(flow.connectTo(cloud()));

    // A preset is asked for by its id alone; the address is sent only for a custom server, as
    // FailedSignInShowsTheRunnersWordsUnderTheRow checks.
    EXPECT_EQ(fake.requests().at(0).body, QByteArray(R"({"preset":"cloud"})"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://auth.plexum.example/login?s=1")));
    ASSERT_TRUE(flow.sheet().has_value());
    EXPECT_TRUE(flow.problem().isEmpty());

    fake.on(
        "GET", "/v1/plexum",
        FakeAnswer::json(200, status(R"("connected":true,"url":"https://mcp.plexum.example/v1","preset":"cloud")")));
    ASSERT_TRUE(test::waitUntil([&] { return !flow.sheet(); }));
    ASSERT_TRUE(flow.status().has_value());
    EXPECT_EQ(flow.status()->detail(),
              QStringLiteral("Signed in to Plexum Cloud. Every agent on every account uses it."));
    EXPECT_TRUE(flow.problem().isEmpty());

    // The poll stopped with the sheet.
    const qsizetype asked = fake.requests().size();
    // Four poll intervals of 50 ms, so a poll still running would have added requests by the end.
    QTest::qWait(200);
    EXPECT_EQ(fake.requests().size(), asked);
}

TEST_F(PlexumFlowTest, SignInThatEndsWithoutSigningInSaysSo)
{
    const struct
    {
        const char *name;
        QByteArray answer;
        QString problem;
    } cases[] = {
        {"gone", status(R"("connected":false)"), QStringLiteral("Plexum\u2019s sign-in ended without signing in.")},
        {"gone with the runner's words", status(R"("connected":false,"error":"The code expired.")"),
         QStringLiteral("The code expired.")},
    };
    // Both rows use the same flow, so the second also shows that a new sign-in can start after one
    // that ended, and that its problem replaces the earlier one.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, safePage));
        fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
        awaitTask(flow.connectTo(cloud()));
        ASSERT_TRUE(flow.sheet().has_value());
        fake.on("GET", "/v1/plexum", FakeAnswer::json(200, row.answer));
        ASSERT_TRUE(test::waitUntil([&] { return !flow.sheet(); }));
        EXPECT_EQ(flow.problem(), row.problem);
    }
}

TEST_F(PlexumFlowTest, UnsafePageIsCancelledAndNothingOpens)
{
    // The server has to match as an origin without extras: even the default port written out,
    // :443, is refused, and so is a page that carries a user name and password.
    const QByteArray pages[] = {
        R"({"url":"https://auth.plexum.example/login"})", // no server
        R"({"url":"http://auth.plexum.example/login","server":"https://auth.plexum.example"})", // not https
        R"({"url":"https://evil.example/login","server":"https://auth.plexum.example"})", // another host
        R"({"url":"https://auth.plexum.example/login","server":"https://auth.plexum.example:443"})",
        R"({"url":"https://user:pw@auth.plexum.example/","server":"https://auth.plexum.example"})",
    };
    for (const QByteArray &page : pages) {
        SCOPED_TRACE(page.toStdString());
        fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(200, page));
        fake.on("DELETE", "/v1/plexum/sign-in", FakeAnswer::json(200, "{}"));
        // The fake keeps the requests of earlier rows, so each row counts from here. Exactly two
        // more are expected, the POST and the DELETE that cancels it, with no poll between them.
        const qsizetype before = fake.requests().size();
        awaitTask(flow.connectTo(cloud()));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(flow.sheet().has_value());
        EXPECT_EQ(flow.problem(),
                  QStringLiteral("This computer answered with a sign-in page that isn\u2019t https on "
                                 "Plexum\u2019s sign-in server, so Talvo opened nothing."));
        ASSERT_EQ(fake.requests().size(), before + 2);
        EXPECT_EQ(fake.requests().back().method, QByteArray("DELETE"));
        EXPECT_EQ(fake.requests().back().target, QByteArray("/v1/plexum/sign-in"));
    }
}

TEST_F(PlexumFlowTest, FailedSignInShowsTheRunnersWordsUnderTheRow)
{
    fake.on("POST", "/v1/plexum/sign-in", FakeAnswer::json(409, R"({"error":"A sign-in is already running."})"));
    // The spaces around the address are deliberate: the body below must hold it trimmed.
    awaitTask(flow.connectTo(*PlexumStatus::Server::custom(QStringLiteral(" https://mcp.example.org "))));
    EXPECT_EQ(fake.requests().at(0).body, QByteArray(R"({"url":"https://mcp.example.org"})"));
    EXPECT_EQ(flow.problem(), QStringLiteral("A sign-in is already running."));
    EXPECT_FALSE(flow.asking());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PlexumFlowTest, StatusCallsAnswerNothingOn404AndFailOtherwise)
{
    // A 404 and a JSON null both mean that there is no status to show, while another failure, here
    // a 500, has to surface as a RunnerError with its status.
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
    fake.on("GET", "/v1/plexum", FakeAnswer(404));
    awaitTask(flow.disconnect());
    // Disconnecting ends with a DELETE and then a fresh status read, so the DELETE is the last
    // request but one. The 404 to that read clears the flow's status.
    EXPECT_EQ(fake.requests().at(fake.requests().size() - 2).method, QByteArray("DELETE"));
    EXPECT_EQ(flow.status(), std::nullopt);
}

TEST_F(PlexumFlowTest, ResumingAPendingSignInShowsItsSheetOnlyWhenSafe)
{
    PlexumStatus waiting = fromJson<PlexumStatus>(pending());
    fake.on("GET", "/v1/plexum", FakeAnswer::json(200, pending()));
    // Resuming opens the page by itself and needs no new POST; reopen() below opens it a second
    // time.
    flow.resume(waiting);
    ASSERT_TRUE(flow.sheet().has_value());
    EXPECT_EQ(flow.sheetServer()->name, QStringLiteral("Plexum Cloud"));
    EXPECT_EQ(opened.size(), 1);
    awaitTask(flow.reopen());
    EXPECT_EQ(opened.size(), 2);
    fake.on("DELETE", "/v1/plexum/sign-in", FakeAnswer::json(200, "{}"));
    awaitTask(flow.cancel());
    EXPECT_FALSE(flow.sheet().has_value());

    // Without a server there is nothing to check the page against, so it counts as unsafe: no
    // sheet, and the count of opened pages stays at 2.
    waiting.signIn->server.reset();
    flow.resume(waiting);
    EXPECT_FALSE(flow.sheet().has_value());
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(flow.problem().startsWith(QStringLiteral("This computer answered")));
}

} // namespace
} // namespace talvo
