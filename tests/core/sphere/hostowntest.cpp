// Hosting one's own workspace server: the operator token on the clipboard, the check of the
// address, adopting the checked server and claiming one from its claim link.
#include "core/sphere/hostown.h"
#include "core/platform/keychainvault.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/sphere/sphereserver.h"

#include "support/awaittask.h"
#include "support/fakesphereserver.h"
#include "support/testhome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeSphereServer;
using test::SphereAnswer;
using test::SphereRequest;

KeychainVault tokens() { return KeychainVault(HostOwn::tokenService, u"talvi-sphere operator token"_s); }

class HostOwnTest : public testing::Test
{
protected:
    // The random part of the name gives each test a settings file of its own, so a sphereServer
    // written by one test can't satisfy the expectation of another.
    HostOwnTest()
        : settings(test::TestHome::path() + u"/hostown-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)
                   + u".conf"_s)
        , host(settings, *QGuiApplication::clipboard(), systemSecretStore())
    {
        // The keyring entry isn't tied to the settings file. One left by an earlier test would
        // break the tests that expect no token for sphere.test.
        awaitTask(tokens().remove(u"sphere.test"_s));
    }

    void answerHealth(SphereAnswer answer) { server.on("GET", "/v0.1/health", std::move(answer)); }

    FakeSphereServer server;
    Settings settings;
    // Members are built in the order they are declared: host takes settings and so must follow it.
    // The clipboard reference below is bound only after host, which is why the constructor asks
    // QGuiApplication for the clipboard instead of using that member.
    HostOwn host;
    QClipboard &clipboard = *QGuiApplication::clipboard();
};

TEST_F(HostOwnTest, CopiesANewTokenForEachDeploy)
{
    const QString made = HostOwn::makeToken();
    EXPECT_EQ(made.size(), 43);
    // Plus, slash and equals belong to standard base64. The URL-safe alphabet without padding has
    // none of them.
    EXPECT_FALSE(made.contains(QLatin1Char('+')) || made.contains(QLatin1Char('/')) || made.contains(QLatin1Char('=')));
    EXPECT_NE(HostOwn::makeToken(), made);

    EXPECT_EQ(host.makeOperatorToken(), HostOwn::deployPage);
    // Copied by value, since the next makeOperatorToken() replaces what made() holds.
    const QString first = host.made()->token;
    host.makeOperatorToken();
    ASSERT_TRUE(host.made());
    EXPECT_NE(host.made()->token, first);
    EXPECT_EQ(clipboard.text(), host.made()->token);
    // KDE's clipboard manager reads this MIME type and keeps text marked as secret out of its
    // history.
    EXPECT_EQ(clipboard.mimeData()->data(u"x-kde-passwordManagerHint"_s), "secret");
}

// Uses no fixture because the host has to be destroyed in the middle of the test: the destructor
// is what clears the clipboard.
TEST(HostOwnQuitTest, TakesTheTokenOffTheClipboardWhenItGoes)
{
    Settings settings(test::TestHome::path() + u"/quit.conf"_s);
    QClipboard &clipboard = *QGuiApplication::clipboard();
    for (const bool copiedSince : {false, true}) {
        {
            // The host lives only in this inner block, so the clipboard is examined after its
            // destructor ran. With nothing copied since, the clipboard is empty; with the user's
            // text on it, that text stays.
            HostOwn host(settings, clipboard, systemSecretStore());
            host.makeOperatorToken();
            if (copiedSince)
                clipboard.setText(u"my own text"_s);
        }
        EXPECT_EQ(clipboard.text(), copiedSince ? u"my own text"_s : QString());
    }
}

TEST_F(HostOwnTest, AChangedAddressClearsTheCheck)
{
    answerHealth({200, R"({"ok":true})"});
    host.setAddress(u"sphere.test"_s);
    awaitTask(host.check());
    ASSERT_TRUE(host.checked());
    host.setAddress(u"sphere.test"_s);
    EXPECT_TRUE(host.checked()) << "the same address";
    // The comparison is of the typed text, not of the server it leads to: a trailing slash alone
    // is a change and drops the check.
    host.setAddress(u"sphere.test/"_s);
    EXPECT_FALSE(host.checked());
}

TEST_F(HostOwnTest, ChecksTheServerBehindTheAddress)
{
    const QString copied = u" has no operator token yet. Paste the one Talvo copied as SPHERE_OPERATOR_TOKEN in your "
                           "Worker's Settings \u203a Variables and Secrets, then check again."_s;
    // With deployed set, a token is made first and check() sends a second request, a POST without
    // the token. A 401 or 201 there passes, while a 403 is reported as a server that has no
    // operator token yet. Without a made token the health answer alone decides, and its ok must be
    // the JSON value true: the string "true" is refused.
    struct Case
    {
        bool deployed;
        SphereAnswer health;
        std::optional<SphereAnswer> probe;
        QString problem; // empty: checked
    } cases[] = {
        {false, {200, R"({"ok":true})"}, std::nullopt, {}},
        {false, {200, "ok"}, std::nullopt, u"sphere.test answers, but not as a Talvosphere."_s},
        {false, {200, R"({"ok":"true"})"}, std::nullopt, u"sphere.test answers, but not as a Talvosphere."_s},
        {false, {503, {}}, std::nullopt, u"The Talvosphere refused it: 503"_s},
        {true, {200, R"({"ok":true})"}, SphereAnswer{401, {}}, {}},
        {true, {200, R"({"ok":true})"}, SphereAnswer{201, R"({"sphere":"x"})"}, {}},
        {true, {200, R"({"ok":true})"}, SphereAnswer{403, {}}, u"sphere.test"_s + copied},
        {true, {200, R"({"ok":true})"}, SphereAnswer{500, {}}, u"The Talvosphere refused it: 500"_s},
    };
    // All rows share one host, and a made token outlasts a check. The rows that expect a single
    // request therefore come before those that make a token.
    for (const Case &c : cases) {
        if (c.deployed)
            host.makeOperatorToken();
        answerHealth(c.health);
        if (c.probe)
            server.on("POST", "/v0.1/spheres", *c.probe);
        const qsizetype before = server.requests().size();
        host.setAddress(u"  https://sphere.test/ \n"_s);
        awaitTask(host.check());
        EXPECT_EQ(host.problem().value_or(QString()), c.problem) << c.health.body.constData();
        EXPECT_EQ(host.checked().has_value(), c.problem.isEmpty());
        if (host.checked()) {
            EXPECT_EQ(*host.checked(), QUrl(u"https://sphere.test"_s));
        }
        // Counts this row's requests only: the health check, and the probe when a token was made.
        EXPECT_EQ(server.requests().size() - before, c.deployed ? 2 : 1);
        EXPECT_FALSE(host.busy());
        // Setting the same text again would keep the check of this row, so the address is emptied
        // to let the next row start without one.
        host.setAddress(QString());
    }
    EXPECT_EQ(server.requests().last().body, "{}");
    EXPECT_TRUE(server.requests().last().header("Authorization").isEmpty()) << "the probe carries no token";
}

TEST_F(HostOwnTest, RefusesAnAddressBeforeAnyRequest)
{
    // The spy shows that a refused address never even turns the host busy: both refusals come from
    // reading the text alone.
    QSignalSpy busy(&host, &HostOwn::busyChanged);
    host.setAddress(u"http://sphere.test"_s);
    awaitTask(host.check());
    EXPECT_EQ(host.problem(), u"A Talvosphere's address starts with https://."_s);
    host.setAddress(u"sphere test.com"_s);
    awaitTask(host.check());
    EXPECT_EQ(host.problem(), u"That isn't an address, like https://talvi-sphere.your-name.workers.dev."_s);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(busy.count(), 0);
}

TEST_F(HostOwnTest, DropsACheckOfAnAddressThatChanged)
{
    // The address changes while its health request is being answered. The good answer belongs to
    // sphere.test, so it must not mark other.example.com as checked, nor leave a problem or a busy
    // host behind.
    server.on("GET", "/v0.1/health", [this](const SphereRequest &) {
        host.setAddress(u"other.example.com"_s);
        return SphereAnswer{200, R"({"ok":true})"};
    });
    host.setAddress(u"sphere.test"_s);
    awaitTask(host.check());
    EXPECT_FALSE(host.checked());
    EXPECT_FALSE(host.problem());
    EXPECT_FALSE(host.busy());
}

TEST_F(HostOwnTest, AdoptsTheCheckedServerWithTheCopiedToken)
{
    answerHealth({200, R"({"ok":true})"});
    // This 401 serves twice: check() takes it as a pass, as its probe carries no token, while
    // useChecked() sends the token and takes the same status as a refusal of it.
    server.on("POST", "/v0.1/spheres", SphereAnswer{401, {}});
    host.makeOperatorToken();
    const QString token = host.made()->token;
    host.setAddress(u"sphere.test"_s);
    awaitTask(host.check());

    // The server doesn't know the token: everything stays for another try.
    EXPECT_FALSE(awaitTask(host.useChecked()));
    EXPECT_TRUE(host.problem()->startsWith(u"sphere.test doesn't have the token Talvo copied."_s));
    EXPECT_TRUE(host.checked() && host.made());
    EXPECT_EQ(clipboard.text(), token);
    EXPECT_EQ(awaitTask(tokens().read(u"sphere.test"_s)), std::nullopt);

    // It took the token and refused only the empty body.
    server.on("POST", "/v0.1/spheres", SphereAnswer{400, R"({"error":"bad_request"})"});
    // A 400 counts as success here, because the server judged the body only after it had accepted
    // the token.
    EXPECT_TRUE(awaitTask(host.useChecked()));
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer " + token.toLatin1());
    // The keyring entry is named by the host alone, while the setting below holds the whole
    // address with https.
    EXPECT_EQ(awaitTask(tokens().read(u"sphere.test"_s)), token);
    EXPECT_EQ(settings.stringValue(u"sphereServer"_s), u"https://sphere.test"_s);
    EXPECT_FALSE(host.made() || host.checked() || host.problem());
    EXPECT_TRUE(host.address().isEmpty());
    EXPECT_TRUE(clipboard.text().isEmpty()) << "the token leaves the clipboard";
}

TEST_F(HostOwnTest, LeavesTheClipboardToWhatCameAfterTheToken)
{
    answerHealth({200, R"({"ok":true})"});
    // Adopting clears only what still belongs to the adopted token. If a new token is made during
    // the request, made() keeps the new one and the clipboard keeps its text. If the user copied
    // something, made() is cleared but the clipboard is left alone.
    struct Case
    {
        const char *name;
        std::function<void(HostOwn &)> during; // while the server looks at the token
        bool madeStays;
        bool clipboardCleared;
    } cases[] = {
        {"nothing copied", [](HostOwn &) {}, false, true},
        {"the user copied", [](HostOwn &) { QGuiApplication::clipboard()->setText(u"my own text"_s); }, false, false},
        {"a new deploy", [](HostOwn &host) { host.makeOperatorToken(); }, true, false},
    };
    for (const Case &c : cases) {
        host.makeOperatorToken();
        host.setAddress(u"sphere.test"_s);
        // Set again in each row, since the handler below replaces this answer and would otherwise
        // run during check() too.
        server.on("POST", "/v0.1/spheres", SphereAnswer{401, {}});
        awaitTask(host.check());
        server.on("POST", "/v0.1/spheres", [&](const SphereRequest &) {
            c.during(host);
            return SphereAnswer{201, {}};
        });
        const QString onClipboard = [&] {
            EXPECT_TRUE(awaitTask(host.useChecked())) << c.name;
            return clipboard.text();
        }();
        EXPECT_EQ(host.made().has_value(), c.madeStays) << c.name;
        EXPECT_EQ(onClipboard.isEmpty(), c.clipboardCleared) << c.name;
        host.setAddress(QString());
    }
}

TEST_F(HostOwnTest, AdoptsWithoutARequestWhenNoTokenWasMade)
{
    answerHealth({200, R"({"ok":true})"});
    host.setAddress(u"sphere.test"_s);
    awaitTask(host.check());
    const qsizetype sent = server.requests().size();
    // With no made token there is nothing to prove to the server, so adopting only writes the
    // setting: no request is sent and the keyring gets no entry.
    EXPECT_TRUE(awaitTask(host.useChecked()));
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(awaitTask(tokens().read(u"sphere.test"_s)), std::nullopt);
    EXPECT_EQ(settings.stringValue(u"sphereServer"_s), u"https://sphere.test"_s);
}

TEST_F(HostOwnTest, ClaimsAPublicServerAndAdoptsIt)
{
    QByteArray sentToken;
    server.on("POST", "/v0.1/claim", [&](const SphereRequest &request) {
        // Keeps the token that claim() made by itself, to compare it with what ends up in the
        // keyring.
        sentToken = answerObject(request.body).value("operator_token"_L1).toString().toLatin1();
        return SphereAnswer{200, R"({"claimed":true})"};
    });
    EXPECT_TRUE(awaitTask(host.claim(ClaimLink{QUrl(u"https://sphere.test"_s), u"c0de"_s})));
    EXPECT_EQ(sentToken.size(), 43);
    EXPECT_EQ(awaitTask(tokens().read(u"sphere.test"_s)), QString::fromLatin1(sentToken));
    EXPECT_EQ(settings.stringValue(u"sphereServer"_s), u"https://sphere.test"_s);
    EXPECT_FALSE(host.problem());
}

TEST(HostOwnClaimTest, KeepsTheTokenOnlyWhenTheServerTookIt)
{
    FakeSphereServer local(FakeSphereServer::Transport::loopbackHttp);
    Settings settings(test::TestHome::path() + u"/claim.conf"_s);
    HostOwn host(settings, *QGuiApplication::clipboard(), systemSecretStore());
    const ClaimLink link{local.base(), u"c0de"_s};
    // The port is part of the account name here, unlike for sphere.test, so the name depends on
    // the port of this server.
    const QString account = u"127.0.0.1:"_s + QString::number(local.base().port());
    EXPECT_EQ(HostOwn::tokenAccount(link.server), account);

    // Each row expects claim() to return false, even the one whose claim succeeds: a loopback http
    // address keeps its token but isn't adopted as the server. In the last row, kept means that
    // the token from the row before survives a 409.
    struct Case
    {
        SphereAnswer answer;
        QString problem;
        bool kept;
    } cases[] = {
        {{409, {}},
         u"127.0.0.1 isn't claimed: it's claimed already. Its operator is the Talvo that claimed it."_s,
         false},
        {{401, {}},
         u"127.0.0.1 isn't claimed: the claim code is wrong. Open the newest claim link in its log: a restart makes a new one."_s,
         false},
        {{500, {}}, u"The Talvosphere refused it: 500"_s, false},
        {{200, R"({"claimed":false})"}, u"127.0.0.1 answers, but not as a Talvosphere."_s, false},
        {{200, R"({"claimed":true})"},
         u"Claimed 127.0.0.1: its token is in your keyring. Talvo makes Talvospheres only on a public https address."_s,
         true},
        {{409, {}},
         u"127.0.0.1 isn't claimed: it's claimed already. Its operator is the Talvo that claimed it."_s,
         true},
    };
    std::optional<QString> stored;
    for (const Case &c : cases) {
        local.on("POST", "/v0.1/claim", c.answer);
        EXPECT_FALSE(awaitTask(host.claim(link)));
        EXPECT_EQ(host.problem(), c.problem);
        const QByteArray sent =
            answerObject(local.requests().last().body).value("operator_token"_L1).toString().toLatin1();
        const std::optional<QString> now = awaitTask(tokens().read(account));
        // True only in the fifth row, the first to store a token. From then on stored is set, so
        // the sixth row must find that same token and not the new one it sent.
        if (c.kept && !stored)
            EXPECT_EQ(now, QString::fromLatin1(sent)) << "the token the server took";
        else
            EXPECT_EQ(now, stored) << "what the keyring held before";
        stored = now;
        EXPECT_FALSE(host.busy());
    }
    EXPECT_FALSE(settings.contains(u"sphereServer"_s));
    awaitTask(tokens().remove(account));
}

} // namespace
} // namespace talvo
