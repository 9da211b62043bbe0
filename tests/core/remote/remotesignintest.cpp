#include "core/remote/remotesignin.h"
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/records/coding/json.h"
#include "support/awaittask.h"
#include "support/fakecontrolplane.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Provider = ControlPlane::Provider;

// Makes a new random key at each call, so no expectation may depend on a certain key. The text
// handed to installationSigner is the prefix followed by the private scalar in base64.
InstallationSigner signInKey()
{
    const crypto::P256PrivateKey key = crypto::P256PrivateKey::generate();
    return installationSigner(u"sw:"_s + QString::fromLatin1(crypto::encodeBase64(key.scalar().view())));
}

TEST(RemoteSignIn, ProvidersComeGoogleFirstAndUnknownOnesDrop)
{
    // Apple is passed first and comes out second, so the order is the function's own and not that
    // of the list it was given.
    EXPECT_EQ(remotesignin::knownProviders({u"apple"_s, u"google"_s}),
              (QList<Provider>{Provider::google, Provider::apple}));
    // Names match by exact case: "Apple" is dropped just as "github" is, and a list with nothing
    // known in it gives an empty result, not an error.
    EXPECT_EQ(remotesignin::knownProviders({u"Apple"_s, u"github"_s}), QList<Provider>{});
    EXPECT_EQ(remotesignin::knownProviders({u"apple"_s}), QList<Provider>{Provider::apple});
}

TEST(RemoteSignIn, CallbackChecks)
{
    const ControlPlane::SignIn signIn{QUrl(u"https://id.example/start"_s), u"s1"_s};
    // The second member is the code expected, or nullptr for a link that must be refused. Scheme
    // and host have to match whole, so "talvo-signing" and "done.example" fail although they begin
    // correctly. The order of the parameters and additional ones don't matter, but state and code
    // must both be there and the state must be the s1 of signIn.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"talvo-signin://done?state=s1&code=c1", "c1"},
        {"talvo-signin://done?code=c1&state=s1&extra=x", "c1"},
        {"talvo-signin://done?state=s1&code=", ""},
        {"talvo-signin://done.example?state=s1&code=c1", nullptr},
        {"talvo-signing://done?state=s1&code=c1", nullptr},
        {"talvo-signin://done?state=s1", nullptr},
        {"talvo-signin://done?code=c1", nullptr},
        {"talvo-signin://done?state=s2&code=c1", nullptr},
        {"talvo-signin://done", nullptr},
    };
    for (const auto &[link, code] : cases) {
        SCOPED_TRACE(link);
        // The provider changes only the wording of the error, not which links are accepted.
        for (const Provider provider : {Provider::google, Provider::apple}) {
            try {
                const QString read = remotesignin::callbackCode(QUrl(QString::fromLatin1(link)), signIn, provider);
                // Tests the pointer and not the text behind it; a refusal is expected only when it
                // is null.
                ASSERT_TRUE(code) << "accepted";
                EXPECT_EQ(read, QString::fromLatin1(code));
            } catch (const Error &error) {
                ASSERT_FALSE(code) << error.sentence().toStdString();
                EXPECT_EQ(error.sentence(),
                          provider == Provider::apple ? u"Sign in with Apple didn\u2019t finish. Try again."_s
                                                      : u"Sign in with Google didn\u2019t finish. Try again."_s);
            }
        }
    }
}

struct SignInFixture
{
    FakeControlPlane fake;
    ControlPlane plane;
    InstallationSigner key = signInKey();
    QList<QUrl> opened;

    // The page is spliced into the JSON answer as it stands, so it must not hold quotes or
    // backslashes. Only the Google start route is scripted, and its state s1 is what a callback
    // has to repeat to be accepted.
    explicit SignInFixture(QByteArray page = "https://id.example/start?x=1")
    {
        plane.base = fake.base();
        fake.on("POST", "v1/auth/google/start", {200, R"({"url":")" + page + R"(","state":"s1"})"});
    }

    remotesignin::Authenticate answering(QString callback)
    {
        // The captures live in the closure and not in the coroutine's frame, so the closure must
        // stay alive until its task is done, and the fixture as long as pages can still be opened.
        return [this, callback](QUrl page) -> QCoro::Task<QUrl> {
            opened.append(page);
            co_return QUrl(callback);
        };
    }
};

TEST(RemoteSignIn, AKnownInstallationNeedsNoSignIn)
{
    SignInFixture fixture;
    // The account here is Apple's although the call below asks for Google: the outcome has to come
    // from the server's answer and not from the provider argument.
    fixture.fake.on("GET", "v1/installations/self",
                    {200,
                     R"({"installation":{"id":"i","account":{"provider":"apple","domain":"acme.example"},)"
                     R"("name":"Desk","platform":"macos","createdAt":"2026-01-02T03:04:05Z"}})"});
    const auto outcome = awaitTask(
        remotesignin::ensureInstallation(fixture.plane, fixture.key, Provider::google,
                                         fixture.answering(u"talvo-signin://done?state=s1&code=c"_s), u"Desk"_s));
    EXPECT_EQ(outcome.account, (ControlPlane::Account{u"apple"_s, u"acme.example"_s}));
    EXPECT_TRUE(fixture.opened.isEmpty());
}

TEST(RemoteSignIn, AnUnknownInstallationSignsInAndRegisters)
{
    SignInFixture fixture;
    // A 410 is what leads on to the sign-in; FailuresStopBeforeRegistering shows that a 500 does
    // not.
    fixture.fake.on("GET", "v1/installations/self", {410, R"({"error":"Gone."})"});
    QJsonObject sent;
    // Keeps the body of the registration for the comparison below. The handler writes to sent by
    // reference, so sent has to outlive the call.
    fixture.fake.on("POST", "v1/installations", [&](const SphereRequest &request) {
        sent = parseJson(request.body).toObject();
        return SphereAnswer{201,
                            R"({"installation":{"id":"i","account":{"provider":"google"},"name":"Desk",)"
                            R"("platform":"macos","createdAt":"2026-01-02T03:04:05Z"},"evicted":{"name":"Old"}})"};
    });
    // The link carries the code percent-encoded: c%2B1 must reach the registration as c+1, decoded
    // once and with its plus not turned into a space.
    const auto outcome = awaitTask(
        remotesignin::ensureInstallation(fixture.plane, fixture.key, Provider::google,
                                         fixture.answering(u"talvo-signin://done?code=c%2B1&state=s1"_s), u"Desk"_s));

    EXPECT_EQ(fixture.opened, QList<QUrl>{QUrl(u"https://id.example/start?x=1"_s)});
    // Compares the whole object, so an additional or missing field in the registration fails as
    // well.
    EXPECT_EQ(
        sent,
        (QJsonObject{
            {u"name"_s, u"Desk"_s}, {u"platform"_s, u"macos"_s}, {u"signIn"_s, u"s1"_s}, {u"signInCode"_s, u"c+1"_s}}));
    // The answer's account has no domain, which must come out as nullopt.
    EXPECT_EQ(outcome.account, (ControlPlane::Account{u"google"_s, std::nullopt}));
    EXPECT_EQ(outcome.evicted, u"Old"_s);
    EXPECT_TRUE(fixture.fake.rejections().isEmpty());
}

TEST(RemoteSignIn, FailuresStopBeforeRegistering)
{
    struct Case
    {
        const char *name;
        QByteArray page;
        int installationStatus;
        QString callback;
        QString sentence;
    };
    // The cases stop at different steps: a page that isn't https is refused before it is opened, a
    // wrong state is noticed only once the callback is back, and a 500 for the installation ends
    // the flow without a sign-in.
    const std::vector<Case> cases{
        {"page not https", "http://id.example/start", 410, u"talvo-signin://done?state=s1&code=c"_s,
         u"The sign-in page couldn't open."_s},
        {"page in a file", "file:///tmp/start.html", 410, u"talvo-signin://done?state=s1&code=c"_s,
         u"The sign-in page couldn't open."_s},
        {"wrong state", "https://id.example/start", 410, u"talvo-signin://done?state=s9&code=c"_s,
         u"Sign in with Google didn\u2019t finish. Try again."_s},
        {"other failure of the installation", "https://id.example/start", 500, u"talvo-signin://done?state=s1&code=c"_s,
         u"The control plane answered 500."_s},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SignInFixture fixture(testCase.page);
        fixture.fake.on("GET", "v1/installations/self", {testCase.installationStatus, {}});
        // Scripted so that a registration sent by mistake would still get an answer; the list of
        // requests below is what proves that none was sent.
        fixture.fake.on("POST", "v1/installations", {500, {}});
        try {
            awaitTask(remotesignin::ensureInstallation(fixture.plane, fixture.key, Provider::google,
                                                       fixture.answering(testCase.callback), u"Desk"_s));
            ADD_FAILURE() << "registered";
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence(), testCase.sentence);
        }
        // Compares the exact target, so the expected GET of /v1/installations/self doesn't count
        // as a registration.
        for (const SphereRequest &request : fixture.fake.requests())
            EXPECT_NE(request.target, "/v1/installations");
        // Only the two cases with a refused scheme are checked here; the wrong state needs its
        // page opened to get a callback at all.
        if (testCase.page.startsWith("http:") || testCase.page.startsWith("file:")) {
            EXPECT_TRUE(fixture.opened.isEmpty());
        }
    }
}

} // namespace
} // namespace talvo::test
