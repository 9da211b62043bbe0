// The workspace server's sign-in page and the token exchange, against the TLS fake.
#include "core/platform/crypto/ed25519.h"
#include "core/platform/websignin.h"
#include "core/runner/runnererror.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spheresignin.h"

#include "support/awaittask.h"
#include "support/fakesphereserver.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeSphereServer;
using test::SphereAnswer;

// Awaits the task and turns its outcome into text that a test can compare. Handlers are tried in
// order, so a RunnerError gives its bare message() and is never reached by the Error handler,
// which gives sentence(). The task's result is dropped; success reads "ok".
template<class T>
QString signInFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const RunnerError &error) {
        return error.message();
    } catch (const Error &error) {
        return error.sentence();
    }
    return u"ok"_s;
}

class SphereSignInTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Stands in for the browser. The zero timer delivers the callback from the event loop,
        // after the opener has returned, so serverSignIn sees the page opened first and the answer
        // second. The inner lambda reads `callback` when it fires, so a test sets it before
        // starting the sign-in.
        WebSignIn::setPageOpener([this](const QUrl &page) {
            opened.append(page);
            QTimer::singleShot(0, [this] { WebSignIn::deliver(callback); });
            return true;
        });
    }
    // WebSignIn is reached through static calls, so its state outlives a fixture; a sign-in left
    // waiting would otherwise still be there for the next test.
    void TearDown() override { WebSignIn::cancel(); }

    FakeSphereServer server;
    OwnerKey key{crypto::Ed25519PrivateKey::generate()};
    QUrl callback;
    QList<QUrl> opened;
};

TEST_F(SphereSignInTest, ReadsTheCallbackOfItsOwnPage)
{
    server.on("POST", "/v0.1/signin/google",
              SphereAnswer{200, R"({"url":"https://accounts.example.com/o?x=1","state":"s1"})"});
    // The server's answer fixes the expected state as "s1". The first `state` in the query
    // decides: s1 then s2 passes, s2 then s1 fails. An empty `code=` is a code, but `code` without
    // an equals sign counts as none, and %2B is decoded to a plus.
    struct Case
    {
        const char *callback;
        const char *code; // nullptr: the sign-in fails
    } cases[] = {
        {"talvi-sphere://done?state=s1&code=c1", "c1"},
        {"talvi-sphere://done?code=c%2B1&state=s1", "c+1"},
        {"talvi-sphere://done?state=s1&code=", ""},
        {"talvi-sphere://done?state=s1&state=s2&code=c", "c"},
        {"talvi-sphere://done?state=s2&state=s1&code=c", nullptr},
        {"talvi-sphere://done?state=s2&code=c1", nullptr},
        {"talvi-sphere://done?state=s1", nullptr},
        {"talvi-sphere://done?state=s1&code", nullptr},
        {"talvi-sphere://done", nullptr},
    };
    for (const Case &c : cases) {
        callback = QUrl(QString::fromUtf8(c.callback));
        if (c.code) {
            const SphereSignIn signIn = awaitTask(serverSignIn(SphereServer{server.base()}, key));
            EXPECT_EQ(signIn, (SphereSignIn{u"s1"_s, QString::fromUtf8(c.code)})) << c.callback;
        } else {
            EXPECT_EQ(signInFailure(serverSignIn(SphereServer{server.base()}, key)),
                      u"The sign-in didn't finish, or that account can't do this here."_s)
                << c.callback;
        }
    }
    // The page reaches the opener exactly as the server gave it, and the request names the owner
    // by public key alone.
    EXPECT_EQ(opened.first(), QUrl(u"https://accounts.example.com/o?x=1"_s));
    EXPECT_EQ(server.requests().first().body, R"({"owner_key":")" + key.publicKeyText().toLatin1() + R"("})");
}

TEST_F(SphereSignInTest, RefusesAPageThatIsNotHttps)
{
    // An http page, a missing state, a url that is no text and an array in place of the object end
    // in the same sentence. They are refused before the opener runs, which the empty `opened`
    // shows after the loop.
    for (const char *answer : {R"({"url":"http://accounts.example.com/o","state":"s1"})",
                               R"({"url":"https://accounts.example.com/o"})", R"({"url":7,"state":"s1"})", "[]"}) {
        server.on("POST", "/v0.1/signin/google", SphereAnswer{200, answer});
        EXPECT_EQ(signInFailure(serverSignIn(SphereServer{server.base()}, key)),
                  u"The Talvosphere gave no sign-in page."_s)
            << answer;
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SphereSignInTest, ExchangesAFreshAssertionForEachToken)
{
    // The fake must know the owner's public key before the first exchange, as it checks the
    // assertion against it.
    server.learnOwnerKey(u"ann"_s, key.publicKey());
    // The last argument is the scope this endpoint wants: the directory:read token gets the
    // members, the admin token is turned away.
    server.on("GET", "/v0.1/spheres/acme/members", SphereAnswer{200, R"({"members":[]})"}, "directory:read");
    const SphereServer sphere{server.base()};

    const QString reading = awaitTask(exchangeToken(sphere, u"ann"_s, u"acme"_s, key, u"directory:read"_s));
    const QString admin = awaitTask(exchangeToken(sphere, u"ann"_s, u"acme"_s, key, u"admin"_s));
    EXPECT_NE(reading, admin);
    EXPECT_EQ(awaitTask(serverRequest(sphere, "GET", {u"spheres"_s, u"acme"_s, u"members"_s}, reading)),
              R"({"members":[]})");
    EXPECT_EQ(signInFailure(serverRequest(sphere, "GET", {u"spheres"_s, u"acme"_s, u"members"_s}, admin)),
              u"The Talvosphere refused it: unauthorized: wants a token for directory:read"_s);
    EXPECT_EQ(server.issuedScopes(), (QList<QByteArray>{"directory:read", "admin"}));

    // Another key for the same owner is not the one the server learnt.
    const OwnerKey stranger{crypto::Ed25519PrivateKey::generate()};
    EXPECT_EQ(signInFailure(exchangeToken(sphere, u"ann"_s, u"acme"_s, stranger, u"admin"_s)),
              u"The Talvosphere refused it: invalid_grant: bad assertion"_s);
}

TEST_F(SphereSignInTest, NeedsATextToken)
{
    // A number, an empty text, an empty body and a bare array each count as no token, though the
    // status is 200.
    for (const char *answer : {R"({"access_token":12345})", R"({"access_token":""})", "", "[\"at-1\"]"}) {
        server.on("POST", "/v0.1/oauth/token", SphereAnswer{200, answer});
        EXPECT_EQ(signInFailure(exchangeToken(SphereServer{server.base()}, u"ann"_s, u"acme"_s, key, u"admin"_s)),
                  u"The Talvosphere gave no token."_s)
            << answer;
    }
    const QByteArray form = server.requests().last().body;
    EXPECT_TRUE(form.contains("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Atoken-exchange"))
        << form.constData();
}

} // namespace
} // namespace talvo
