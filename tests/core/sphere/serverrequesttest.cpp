// The workspace server's address rules and the one request operation, against a TLS fake
// reached as "https://sphere.test".
#include "core/platform/settings.h"
#include "core/runner/runnererror.h"
#include "core/sphere/sphereserver.h"

#include "support/awaittask.h"
#include "support/fakesphereserver.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeSphereServer;
using test::SphereAnswer;

// The sentence and status a request fails with, or "ok".
std::pair<QString, std::optional<int>> failure(QCoro::Task<QByteArray> task)
{
    try {
        // The task's bytes are dropped, so a request that succeeds is seen as "ok" without a
        // status. An exception of another type is not caught here and ends the calling test.
        awaitTask(std::move(task));
    } catch (const RunnerError &error) {
        return {error.message(), error.status()};
    }
    return {u"ok"_s, std::nullopt};
}

// No server takes part; the addresses go through addressProblem alone. The scheme, a part beyond
// the name and a host that isn't public have separate sentences, while a port and a lone trailing
// slash pass. "sphere.example.c" and "sphere.example.c0m" fail on their last label, but "xn--p1ai"
// passes, so a rule of letters alone would be too strict there. QUrl lowercases the host, hence
// router.home.arpa for Router.Home.Arpa.
TEST(SphereAddressTest, AcceptsOnlyPublicHttpsNames)
{
    const QString nameOnly =
        u"A Talvosphere's address is https:// and its name only, like https://sphere.example.com."_s;
    const QString https = u"A Talvosphere's address starts with https://."_s;
    struct Case
    {
        const char *address;
        QString problem; // empty: accepted
    } cases[] = {
        {"https://sphere.example.com", {}},
        {"https://sphere.example.com/", {}},
        {"https://sphere.example.com:8443", {}},
        {"https://Sphere.Example.COM", {}},
        {"https://sphere.example.xn--p1ai", {}},
        {"http://sphere.example.com", https},
        {"sphere.example.com", https},
        {"https://sphere.example.com/v0.1", nameOnly},
        {"https://ann@sphere.example.com", nameOnly},
        {"https://sphere.example.com?x=1", nameOnly},
        {"https://sphere.example.com#x", nameOnly},
        {"https://192.168.1.10", u"192.168.1.10 isn't a public Talvosphere address."_s},
        {"https://intranet", u"intranet isn't a public Talvosphere address."_s},
        {"https://sphere.example.com.", u"sphere.example.com. isn't a public Talvosphere address."_s},
        {"https://sphere.example.c", u"sphere.example.c isn't a public Talvosphere address."_s},
        {"https://sphere.example.c0m", u"sphere.example.c0m isn't a public Talvosphere address."_s},
        {"https://localhost", u"localhost isn't a public Talvosphere address."_s},
        {"https://box.local", u"box.local isn't a public Talvosphere address."_s},
        {"https://a.b.internal", u"a.b.internal isn't a public Talvosphere address."_s},
        {"https://nas.lan", u"nas.lan isn't a public Talvosphere address."_s},
        {"https://Router.Home.Arpa", u"router.home.arpa isn't a public Talvosphere address."_s},
        {"https://mac.tail1234.ts.net", u"mac.tail1234.ts.net isn't a public Talvosphere address."_s},
        {"https://", u"That address isn't a public Talvosphere address."_s},
    };
    for (const Case &c : cases) {
        // An accepted address gives no sentence, and value_or turns that into an empty string,
        // which equals the {} in its row.
        EXPECT_EQ(SphereServer::addressProblem(QUrl(QString::fromUtf8(c.address))).value_or(QString()), c.problem)
            << c.address;
    }
}

TEST(SphereAddressTest, ConfiguredBasePrefersAUsableSetting)
{
    Settings &settings = Settings::shared();
    // The setting and the environment variable belong to the whole process. The guard clears both
    // however the test ends, or a later test could find a server configured.
    const auto restore = qScopeGuard([&] {
        settings.remove(u"sphereServer"_s);
        qunsetenv("TALVO_SPHERE_URL");
    });
    struct Case
    {
        const char *setting;
        const char *built;
        const char *expected; // empty: none
    } cases[] = {
        {"https://mine.example.com", "https://built.example.com", "https://mine.example.com"},
        {"", "https://built.example.com", "https://built.example.com"},
        {"http://mine.example.com", "https://built.example.com", "https://built.example.com"},
        {"https://mine.example.com/x", "https://localhost", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        settings.setValue(u"sphereServer"_s, QString::fromUtf8(c.setting));
        qputenv("TALVO_SPHERE_URL", c.built);
        EXPECT_EQ(SphereServer::configuredBase().value_or(QUrl()).toString(), QString::fromUtf8(c.expected))
            << c.setting << " / " << c.built;
    }
}

TEST(SphereRequestTest, SendsTheTokenBodyAndEncodedSegments)
{
    FakeSphereServer server;
    // Encoding has to happen per segment. Left as it is, the "/" would split the name in two, the
    // "?" would begin a query and the "#" a fragment, and the request would go to another path.
    server.on("POST", "/v0.1/spheres/a%2Fb%3Fc%23d%20e/invitations", SphereAnswer{201, R"({"ok":true})"});
    const QByteArray answer =
        awaitTask(serverRequest(SphereServer{server.base()}, "POST", {u"spheres"_s, u"a/b?c#d e"_s, u"invitations"_s},
                                u"tok"_s, SphereBody::json({{u"label"_s, u"Team link"_s}})));
    EXPECT_EQ(answer, R"({"ok":true})");
    ASSERT_EQ(server.requests().size(), 1);
    const test::SphereRequest &sent = server.requests().at(0);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, R"({"label":"Team link"})");
    EXPECT_TRUE(sent.header("Cookie").isEmpty());
}

TEST(SphereRequestTest, RefusesWhatCannotBeSentBeforeSending)
{
    FakeSphereServer server;
    // A dot segment is resolved away in a URL: /v0.1/spheres/acme/members/.. means
    // /v0.1/spheres/acme, so this DELETE of a member would name the whole workspace. An empty
    // segment would name the member list.
    for (const QString &talvi : {u".."_s, u"."_s, QString()}) {
        const auto [message, status] = failure(serverRequest(
            SphereServer{server.base()}, "DELETE", {u"spheres"_s, u"acme"_s, u"members"_s, talvi}, u"admin"_s));
        EXPECT_TRUE(message.startsWith("Talvo can't send"_L1)) << message.toStdString();
        EXPECT_FALSE(status);
    }
    // A line break in a token would write headers of its own.
    const auto [message, status] =
        failure(serverRequest(SphereServer{server.base()}, "GET", {u"health"_s}, u"at-1\r\nX-Admin: yes"_s));
    EXPECT_EQ(message, u"The Talvosphere's token holds characters that can't be sent."_s);
    // The same fake serves the loop and the token case, so an empty log shows that none of the
    // four requests left.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(SphereRequestTest, TurnsRefusalsIntoSentences)
{
    FakeSphereServer server;
    // "error" may be a string, with error_description beside it, or an object with code and
    // message. Without a code the HTTP status takes its place, as in "409: taken"; without a
    // message too, the status stands alone, as for the HTML page. A 404 saying "no such endpoint"
    // is read as a server that is too old, but "no such sphere" stays a plain refusal.
    struct Case
    {
        SphereAnswer answer;
        QString message;
    } cases[] = {
        {{400, R"({"error":"invalid_grant","error_description":"bad assertion"})"},
         u"The Talvosphere refused it: invalid_grant: bad assertion"_s},
        {{409, R"({"error":{"code":"conflict","message":"taken"}})"}, u"The Talvosphere refused it: conflict: taken"_s},
        {{409, R"({"error":{"message":"taken"}})"}, u"The Talvosphere refused it: 409: taken"_s},
        {{500, "<html><body>Oops</body></html>"}, u"The Talvosphere refused it: 500"_s},
        {{404, R"({"error":{"code":"not_found","message":"no such endpoint"}})"},
         u"sphere.test doesn\u2019t do that yet: its operator has to update it."_s},
        {{404, R"({"error":{"code":"not_found","message":"no such sphere"}})"},
         u"The Talvosphere refused it: not_found: no such sphere"_s},
        {{302, {}, {{"Location", "https://elsewhere.example.com/v0.1/health"}}}, u"The Talvosphere refused it: 302"_s},
        // The server's words are shown as one line of plain text.
        {{503, "{\"error\":{\"code\":\"down\\u0007\",\"message\":\"back\\r\\nsoon\\u202e\\t\"}}"},
         u"The Talvosphere refused it: down: back soon"_s},
        {{503, R"({"error":{"code":"\n","message":""}})"}, u"The Talvosphere refused it: 503"_s},
    };
    for (const Case &c : cases) {
        server.on("GET", "/v0.1/health", c.answer);
        const auto [message, status] = failure(serverRequest(SphereServer{server.base()}, "GET", {u"health"_s}));
        EXPECT_EQ(message, c.message);
        // The status travels beside the sentence, so a caller can still tell a 404 after its words
        // were replaced by the advice to update.
        EXPECT_EQ(status, c.answer.status);
    }
    EXPECT_EQ(server.requests().size(), std::size(cases)) << "a redirect is never followed";

    server.on("GET", "/v0.1/health", SphereAnswer{200, {}});
    EXPECT_EQ(awaitTask(serverRequest(SphereServer{server.base()}, "GET", {u"health"_s})), QByteArray());

    // One byte more than the default limit. The same answer fails without a limit argument and
    // passes with sphereImageLimit, so the larger size is something the caller asks for.
    const QByteArray picture(sphereAnswerLimit + 1, 'x');
    server.on("GET", "/v0.1/spheres/acme/image", SphereAnswer{200, picture});
    const QStringList image{u"spheres"_s, u"acme"_s, u"image"_s};
    EXPECT_EQ(failure(serverRequest(SphereServer{server.base()}, "GET", image)).first,
              u"The Talvosphere at sphere.test sent an answer larger than Talvo accepts."_s);
    EXPECT_EQ(awaitTask(serverRequest(SphereServer{server.base()}, "GET", image, {}, {}, sphereImageLimit)), picture);
}

TEST(SphereRequestTest, OnlyAClaimMayGoToAPlainLoopbackServer)
{
    FakeSphereServer server(FakeSphereServer::Transport::loopbackHttp);
    server.on("POST", "/v0.1/claim", SphereAnswer{200, R"({"claimed":true})"});
    const SphereServer local{server.base()};
    EXPECT_EQ(awaitTask(serverRequest(local, "POST", {u"claim"_s}, {}, SphereBody::json({}))), R"({"claimed":true})");

    const QString https = u"A Talvosphere's address starts with https://."_s;
    EXPECT_EQ(failure(serverRequest(local, "GET", {u"health"_s})).first, https);
    EXPECT_EQ(failure(serverRequest(SphereServer{QUrl(u"http://192.168.1.4:8787"_s)}, "POST", {u"claim"_s})).first,
              https);
    EXPECT_EQ(server.requests().size(), 1);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The system picks a free port, which has to be read before close(), because a closed
    // QTcpServer reports port 0. With nobody listening there any more, the connection fails and
    // there is no HTTP status to report.
    const QUrl gone(u"http://127.0.0.1:"_s + QString::number(closed.serverPort()));
    closed.close();
    const auto [message, status] = failure(serverRequest(SphereServer{gone}, "POST", {u"claim"_s}));
    EXPECT_TRUE(message.startsWith("The Talvosphere at 127.0.0.1 can't be reached: "_L1)) << message.toStdString();
    EXPECT_FALSE(status);
}

} // namespace
} // namespace talvo
