// The one request shape: where a call goes, what it carries, and what is never sent.
#include "core/platform/cancellation.h"
#include "core/runner/httptransport.h"
#include "core/runner/runnererror.h"
#include "core/runner/runnerfetch.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QNetworkProxy>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;
using test::FakeRunner;
using namespace std::chrono_literals;

// Sends `call` to a fake that answers 200 to anything it expects, and gives what arrived.
test::RecordedRequest sentRequest(FakeRunner &fake, const Runner &runner, const RunnerCall &call,
                                  const QByteArray &method, const QByteArray &target)
{
    // The route must be registered before the call goes out. awaitTask blocks until send()
    // finishes and passes on what it throws, so the last line is reached only after an answer,
    // when the list holds at least this request.
    fake.on(method, target, FakeAnswer(200, "{}"));
    awaitTask(send(runner, call));
    return fake.requests().constLast();
}

// The base's own path is kept as a prefix and joined to the call's path with one slash, whether or
// not the base ends in one: both "/runner" and "/runner/" give "/runner/v1/jobs/...". A query or
// fragment on the base is dropped, so "/a/b?x=1#top" contributes just "/a/b" and the request's
// query is the call's own.
TEST(RequestShape, PathsResolveBelowTheBaseAndItsPrefix)
{
    FakeRunner fake;
    const struct
    {
        QString basePath;
        const char *expected;
    } cases[] = {
        {QString(), "/v1/jobs/j1/transcript?after=0"},
        {QStringLiteral("/"), "/v1/jobs/j1/transcript?after=0"},
        {QStringLiteral("/runner"), "/runner/v1/jobs/j1/transcript?after=0"},
        {QStringLiteral("/runner/"), "/runner/v1/jobs/j1/transcript?after=0"},
        {QStringLiteral("/a/b?x=1#top"), "/a/b/v1/jobs/j1/transcript?after=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.basePath.toStdString());
        Runner runner = fake.runner();
        runner.base = fake.base(c.basePath);
        const auto call =
            RunnerCall::get(RunnerPath("v1/jobs").id(QStringLiteral("j1")).words("transcript").query("after", 0));
        EXPECT_EQ(sentRequest(fake, runner, call, "GET", c.expected).target, QByteArray(c.expected));
    }
}

// A header is there exactly when the thing it describes is: Authorization with a token,
// Content-Type with a body. The method does not decide it, which is why DELETE appears both with
// and without a body, and POST without one.
TEST(RequestShape, HeadersAndBodyExactlyWhenDue)
{
    FakeRunner fake;
    // The explicit null has to survive the trip: an object with "runsOn" set to null is not equal
    // to an empty one, so dropping null members would fail the comparison below.
    const QJsonObject body{{QStringLiteral("runsOn"), QJsonValue::Null}};
    const struct
    {
        const char *method;
        std::optional<QJsonValue> body;
        std::optional<QString> token;
    } cases[] = {
        {"GET", std::nullopt, QStringLiteral("t0k")}, {"POST", std::nullopt, std::nullopt},
        {"PATCH", body, QStringLiteral("t0k")},       {"PUT", QJsonValue(QJsonObject()), std::nullopt},
        {"DELETE", body, QStringLiteral("t0k")},      {"DELETE", std::nullopt, QStringLiteral("t0k")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " body=" << c.body.has_value()
                                        << " token=" << c.token.has_value());
        Runner runner = fake.runner();
        runner.token = c.token;
        // The call is built from its parts instead of through get() or post(), so that one loop
        // can pair any method with any body. PUT carries an empty object, which still counts as a
        // body and so needs its Content-Type.
        RunnerCall call{c.method, RunnerPath("v1/jobs").id(QStringLiteral("j1")), c.body};
        const auto request = sentRequest(fake, runner, call, c.method, "/v1/jobs/j1");
        EXPECT_EQ(request.method, QByteArray(c.method));
        EXPECT_EQ(request.hasHeader("Authorization"), c.token.has_value());
        if (c.token) {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + c.token->toUtf8());
        }
        EXPECT_EQ(request.hasHeader("Content-Type"), c.body.has_value());
        if (c.body) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            // Both sides are compared as parsed objects, so neither key order nor spacing in the
            // sent JSON matters.
            EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), c.body->toObject());
        } else {
            EXPECT_TRUE(request.body.isEmpty());
        }
        EXPECT_FALSE(request.hasHeader("Accept"));
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

// An id fills one path segment whatever it contains. A slash becomes %2F, and a percent sign is
// itself encoded, so "%2E%2E" goes out as "%252E%252E" and decodes once to the same text, not to
// "..". The ids "." and ".." need no encoding and would be resolved as path steps, and an empty id
// would leave no segment, so these three are refused; "..." is an ordinary name and passes.
TEST(RequestShape, IdsStayOneSegmentAndTraversalIsRefusedBeforeSending)
{
    FakeRunner fake;
    const struct
    {
        QString id;
        const char *target; // nullptr: refused, nothing sent
    } cases[] = {
        {QStringLiteral("job-1_a.b~c"), "/v1/jobs/job-1_a.b~c/stop"},
        {QStringLiteral("a/b"), "/v1/jobs/a%2Fb/stop"},
        {QStringLiteral("x?y"), "/v1/jobs/x%3Fy/stop"},
        {QStringLiteral("#"), "/v1/jobs/%23/stop"},
        {QStringLiteral("%2E%2E"), "/v1/jobs/%252E%252E/stop"},
        {QStringLiteral("a b\u00e9"), "/v1/jobs/a%20b%C3%A9/stop"},
        {QStringLiteral("..."), "/v1/jobs/.../stop"},
        {QStringLiteral(".."), nullptr},
        {QStringLiteral("."), nullptr},
        {QString(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Building the path does not throw, even for a refused id: this line is outside the try
        // block, so the refusal has to come out of send().
        const auto call = RunnerCall::post(RunnerPath("v1/jobs").id(c.id).words("stop"));
        if (c.target) {
            EXPECT_EQ(sentRequest(fake, fake.runner(), call, "POST", c.target).target, QByteArray(c.target));
            continue;
        }
        // Earlier cases have already sent requests to this same fake, so the check is that the
        // count stays the same, not that it is zero.
        const qsizetype before = fake.requests().size();
        try {
            awaitTask(send(fake.runner(), call));
            ADD_FAILURE() << "sent";
        } catch (const RunnerError &error) {
            // A status would mean that a runner had answered; a refusal made before sending has
            // none.
            EXPECT_FALSE(error.status().has_value());
        }
        EXPECT_EQ(fake.requests().size(), before);
    }
}

TEST(RequestShape, AlphanumericIdsQueriesAndFilePaths)
{
    FakeRunner fake;
    // Numbers go out as they are, -1 and -2 included, and an empty text query still sends "q=". In
    // query text, "+" has to become %2B, since many servers read a bare plus as a space. A file
    // path keeps its slashes but loses empty and "." segments: "/css//./site 1.css" ends up as
    // "css/site%201.css". An empty file path adds nothing, not even a slash, and a ".." segment
    // refuses the whole call.
    const struct
    {
        RunnerPath path;
        const char *target; // nullptr: refused
    } cases[] = {
        {RunnerPath("v1/conversations").query("limit", 200).textQuery("q", QStringLiteral("fix login")),
         "/v1/conversations?limit=200&q=fix%20login"},
        {RunnerPath("v1/conversations").query("limit", 200).textQuery("q", QStringLiteral("a&b=c+d/e")),
         "/v1/conversations?limit=200&q=a%26b%3Dc%2Bd%2Fe"},
        {RunnerPath("v1/conversations").query("limit", -1).textQuery("q", QString()), "/v1/conversations?limit=-1&q="},
        {RunnerPath("v1/accounts").alphanumericId(QStringLiteral("me@x y/z")), "/v1/accounts/me%40x%20y%2Fz"},
        {RunnerPath("v1/artifacts").id(QStringLiteral("a/1")).number(-2).filePath(QStringLiteral("/css//./site 1.css")),
         "/v1/artifacts/a%2F1/-2/css/site%201.css"},
        {RunnerPath("v1/artifacts").id(QStringLiteral("a1")).number(2).filePath(QString()), "/v1/artifacts/a1/2"},
        {RunnerPath("v1/artifacts").id(QStringLiteral("a1")).number(2).filePath(QStringLiteral("docs/../../secret")),
         nullptr},
        {RunnerPath("v1/accounts").alphanumericId(QStringLiteral("..")), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target ? c.target : "refused");
        if (c.target) {
            EXPECT_EQ(sentRequest(fake, fake.runner(), RunnerCall::get(c.path), "GET", c.target).target,
                      QByteArray(c.target));
        } else {
            EXPECT_THROW(awaitTask(send(fake.runner(), RunnerCall::get(c.path))), RunnerError);
        }
    }
    // Letters outside ASCII stay as they are in this encoder, while the four marks that URLs
    // normally leave alone, "-", ".", "_" and "~", are encoded.
    EXPECT_EQ(percentEncodeAlphanumeric(u"\u00e9t\u00e9-1.x_~"), QStringLiteral("\u00e9t\u00e9%2D1%2Ex%5F%7E"));
    // The emoji is two UTF-16 units in a QString. They must be joined before encoding to give the
    // four UTF-8 bytes F0 9F 98 80; encoding each half alone would not produce valid UTF-8.
    EXPECT_EQ(percentEncodeSegment(u"a;b%c d\U0001F600"), QStringLiteral("a%3Bb%25c%20d%F0%9F%98%80"));
}

TEST(RequestShape, RedirectsAreAnswersAndTheTokenStaysHome)
{
    // The redirect points at a second live listener, so following it would show up as a connection
    // there.
    FakeRunner elsewhere;
    FakeRunner fake;
    fake.setToken("t0k");
    fake.on("GET", "/v1/status",
            FakeAnswer(302).header("Location", elsewhere.base(QStringLiteral("/v1/status")).toEncoded()));
    try {
        awaitTask(send(fake.runner(), RunnerCall::get(RunnerPath("v1/status"))));
        ADD_FAILURE() << "followed";
    } catch (const RunnerError &error) {
        // A 302 is treated like other unsuccessful answers: it ends the call with an error that
        // carries the status.
        EXPECT_EQ(error.message(), QStringLiteral("The runner answered 302."));
        EXPECT_EQ(error.status(), 302);
    }
    // A connection the redirect opened would be there before a later one is answered.
    ASSERT_TRUE(elsewhere.passLaterRequest());
    EXPECT_EQ(elsewhere.connectionCount(), 1) << "only the later request's";
}

// Sends every connection of the process through one HTTP proxy.
class EverythingThroughProxy : public QNetworkProxyFactory
{
public:
    explicit EverythingThroughProxy(quint16 port)
        : m_port(port)
    {
    }
    // The list holds the proxy alone, with no direct connection as a fallback, so a connection
    // that consults this factory cannot quietly go round it.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
    }

private:
    quint16 m_port;
};

TEST(RequestShape, LoopbackBypassesTheProxy)
{
    FakeRunner proxy;
    FakeRunner fake;
    fake.on("GET", "/v1/status", FakeAnswer(200, "{}"));
    // Qt takes ownership of the factory and deletes it when another one replaces it.
    QNetworkProxyFactory::setApplicationProxyFactory(new EverythingThroughProxy(proxy.port()));
    // A failure is recorded here instead of leaving the test, so the next line still runs and
    // later tests do not inherit this proxy.
    EXPECT_NO_THROW(awaitTask(send(fake.runner(), RunnerCall::get(RunnerPath("v1/status")))));
    QNetworkProxyFactory::setUseSystemConfiguration(true); // the process's own factory again
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(proxy.connectionCount(), 0);
}

// A socket's own question to the proxy factory carries no scheme and is answered from
// http_proxy alone: with only https_proxy set, the update check went direct.
TEST(RequestShape, TheSystemsProxyIsAskedForTheRequestsUrl)
{
    FakeRunner proxy; // hears the tunnel's CONNECT and refuses it
    // An empty optional marks a variable that was not set, which differs from one set to an empty
    // value.
    QHash<QByteArray, std::optional<QByteArray>> saved;
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    // The guard also runs when the ASSERT below returns early, so the changed environment does not
    // reach later tests.
    const auto restore = qScopeGuard([&] {
        for (auto variable = saved.cbegin(); variable != saved.cend(); ++variable) {
            if (variable.value())
                qputenv(variable.key().constData(), *variable.value());
            else
                qunsetenv(variable.key().constData());
        }
    });
    qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));

    // As the update check asks; a name under .localhost never leaves the machine.
    RunnerRequest request{"GET", QUrl(QStringLiteral("https://updates.talvo.localhost/appcast.xml"))};
    // DefaultProxy leaves the choice to the application's proxy settings, in place of a fixed
    // proxy or a direct connection.
    request.proxy = QNetworkProxy(QNetworkProxy::DefaultProxy);
    request.timeout = 10s;
    EXPECT_THROW(awaitTask(sendOverHttp(request, CancellationToken())), RunnerTransportError);
    ASSERT_EQ(proxy.requests().size(), 1);
    // For https, a client first asks an HTTP proxy for a tunnel to host and port. The URL names no
    // port, so the target shows the scheme's default, 443.
    EXPECT_EQ(proxy.requests().at(0).method, "CONNECT");
    EXPECT_EQ(proxy.requests().at(0).target, "updates.talvo.localhost:443");
}

TEST(RequestShape, UnusableRunnersFailBeforeSending)
{
    FakeRunner fake;
    const auto call = RunnerCall::get(RunnerPath("v1/status"));
    // The ftp base names the fake's real port, so an attempt to connect would be counted there.
    // The line break in the token would end the Authorization header and start a second header
    // line.
    const struct
    {
        const char *why;
        Runner runner;
    } cases[] = {
        {"no base", Runner{QUrl()}},
        {"relative base", Runner{QUrl(QStringLiteral("runner/"))}},
        {"not http", Runner{QUrl(QStringLiteral("ftp://127.0.0.1:%1/").arg(fake.port()))}},
        {"line break in the token", Runner{fake.base(), QStringLiteral("t0k\r\nX-Injected: 1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        try {
            awaitTask(send(c.runner, call));
            ADD_FAILURE() << "sent";
        } catch (const RunnerError &error) {
            EXPECT_FALSE(error.status().has_value());
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
    // A connection one of them opened would be there before a later one is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.connectionCount(), 1) << "only the later request's";
}

} // namespace
} // namespace talvo
