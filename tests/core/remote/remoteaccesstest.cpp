/*
 * Drives RemoteAccess through turning on, turning off, resuming, checking in and forgetting,
 * against a fake control plane and a fake runner on loopback. A test scripts their answers with
 * on(), fills the settings and the vault, then calls make(), which builds the object from that
 * state. Its two loops, one following the tunnel and one checking in, wait in Pauses, so a test
 * decides when a round goes on. Settings, vault and recorded requests belong to the fixture and
 * outlast each RemoteAccess, which is why table tests reset the object and count requests from a
 * mark.
 */
#include "core/remote/remoteaccess.h"
#include "core/platform/crypto/base64.h"
#include "core/platform/crypto/p256.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/vaultstore.h"
#include "core/remote/installationkey.h"
#include "support/awaittask.h"
#include "support/fakecontrolplane.h"
#include "support/fakerunner.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = TunnelState::Kind;
using Provider = ControlPlane::Provider;

const QByteArray runnerToken = "0123456789abcdef0123456789abcdef-token";
// The notice for a 410 that a check-in receives. A turn-on that receives 410 goes to the sign-in
// instead.
const QString thirtyDays = u"This computer was away from remote access for 30 days. Sign in again to turn it on."_s;

// Builds the control plane's answer about this computer; without an endpoint the key is left out
// altogether. Tests add an eviction by replacing "}}", which works only without an endpoint: then
// the text ends in exactly one "}}". With one it ends in "}}}", and the replacement would hit the
// first two braces and break the JSON.
QByteArray installationWith(std::optional<QByteArray> endpoint, QByteArray account = R"({"provider":"google"})")
{
    QByteArray installation = R"({"id":"i1","account":)" + account
        + R"(,"name":"Desk","platform":"macos","createdAt":"2026-01-02T03:04:05Z")";
    if (endpoint)
        installation += R"(,"endpoint":{"hostname":")" + *endpoint
            + R"(","tunnelId":"t1","createdAt":"2026-01-02T03:04:05.250+01:00"})";
    return R"({"installation":)" + installation + "}}";
}

QByteArray endpointJson(const QByteArray &hostname)
{
    return R"({"endpoint":{"hostname":")" + hostname + R"(","tunnelId":"t1","createdAt":"2026-01-02T03:04:05Z"}})";
}

// Loop pauses that pass only when the test lets them, counted by their length.
class Pauses
{
public:
    // The returned function points at this object, so the object must stay in place as long as a
    // RemoteAccess may start a pause. Assigning a new Pauses to the fixture's member keeps the
    // address.
    RemoteAccess::Sleep sleep()
    {
        return [this](std::chrono::milliseconds duration, CancellationToken cancel) {
            return wait(this, duration, std::move(cancel));
        };
    }
    // Counts pauses that were begun, whether or not they have ended. A loop that reaches its pause
    // has finished the round before it, so tests wait on this number to know that a round is over.
    int asked(std::chrono::milliseconds duration) const { return m_asked.value(duration.count()); }
    // Pauses that have ended, let through or cancelled.
    int ended(std::chrono::milliseconds duration) const { return m_ended->value(duration.count()); }
    // Lets one more pause of this length through. The permits add up: one given before the pause
    // begins is kept, and that pause then ends without waiting.
    void let(std::chrono::milliseconds duration) { ++m_let[duration.count()]; }

private:
    // Takes the object as a parameter, because a coroutine copies its parameters into its own
    // frame. Were the lambda in sleep() the coroutine, its captures would live in the function
    // object, which may be gone when the pause resumes.
    static QCoro::Task<> wait(Pauses *pauses, std::chrono::milliseconds duration, CancellationToken cancel)
    {
        // Pauses of one length are numbered from 1 and pass in that order: the second has ticket 2
        // and waits until let() has been called twice for that length.
        const int ticket = ++pauses->m_asked[duration.count()];
        // Counted apart: a cancelled pause may end after these pauses are gone.
        const auto end = qScopeGuard([ended = pauses->m_ended, duration] { ++(*ended)[duration.count()]; });
        // Cancellation is looked at first, so that a cancelled pause leaves the loop without
        // reading `pauses`, which may no longer exist.
        while (!cancel.isCancelled() && pauses->m_let.value(duration.count()) < ticket)
            co_await sleepFor(2ms, cancel);
    }

    QHash<qint64, int> m_asked;
    QHash<qint64, int> m_let;
    // Shared with each running wait(). After `pauses = Pauses()` a late pause still counts into
    // the old table, and the new one starts at zero.
    std::shared_ptr<QHash<qint64, int>> m_ended = std::make_shared<QHash<qint64, int>>();
};

// Remote access against a loopback control plane and a loopback runner on this computer.
class RemoteAccessTest : public ::testing::Test
{
protected:
    // Prepares the files that the tunnel's places point to and scripts a run in which each step
    // succeeds. A test calls on() again for the same method and target to put its own answer in
    // place of one of these. Both files are closed when the constructor ends, before make() can be
    // called.
    RemoteAccessTest()
    {
        runner.setToken(runnerToken);
        // Holds the same token that the fake runner was just told to expect; if the two differed,
        // the tunnel's calls would be turned away.
        QFile token(runnerFolder.filePath(u"api-token"_s));
        EXPECT_TRUE(token.open(QIODevice::WriteOnly));
        token.write(runnerToken);
        token.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Empty but marked executable: the tests need a program to be found in this folder, not
        // one that does anything.
        QFile cloudflared(programs.filePath(u"cloudflared"_s));
        EXPECT_TRUE(cloudflared.open(QIODevice::WriteOnly));
        cloudflared.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        runner.on("PUT", "/v1/talvid/tunnel", FakeAnswer::json(200, "{}"));
        runner.on("DELETE", "/v1/talvid/tunnel", FakeAnswer(204));
        runner.on("GET", "/v1/status", FakeAnswer::json(200, R"({"tunnel":{"state":"connected"}})"));
        plane.on("POST", "v1/installations/self/endpoint", {200, endpointJson("desk.talvo.example")});
        plane.on("GET", "v1/installations/self/endpoint/token", {200, R"({"token":"tt-1","hostname":"x"})"});
        plane.on("POST", "v1/auth/google/start", {200, R"({"url":"https://id.example/start","state":"s1"})"});
        plane.on("POST", "v1/auth/apple/start", {200, R"({"url":"https://id.example/start","state":"s1"})"});
    }

    // Builds a RemoteAccess from the settings and the vault as they are now, so a test must fill
    // them first. A second call destroys the object of the first, and references to that one must
    // not be used any more.
    RemoteAccess &make()
    {
        ControlPlane client;
        client.base = plane.base();
        // A fixed clock keeps the results independent of the day the tests run.
        client.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC); };
        auto tunnel = std::make_shared<TalvidTunnel>(
            TalvidTunnel::Places{[] { return true; },
                                 runnerFolder.path(),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                 runner.runner().base,
                                 programs.path(),
                                 {programs.path()}});
        remote = std::make_unique<RemoteAccess>(client, secrets, settings, tunnel);
        remote->setSleep(pauses.sleep());
        // Takes the place of the browser: it notes the page and returns at once with the address a
        // finished sign-in would lead to. An empty `opened` therefore proves that no sign-in page
        // was shown.
        remote->setAuthenticate([this](QUrl page) -> QCoro::Task<QUrl> {
            opened.append(page);
            // The state repeats the "s1" of the scripted start answers, so that this reply belongs
            // to the sign-in that was started.
            co_return QUrl(u"talvo-signin://done?state=s1&code=c1"_s);
        });
        return *remote;
    }

    // Stores a newly generated key in the form the vault keeps it: `sw:` and then the base64 of
    // the P-256 scalar. Each call replaces the key before it.
    void keepKey()
    {
        const QByteArray scalar = crypto::P256PrivateKey::generate().scalar().toByteArray();
        awaitTask(
            secrets->save(InstallationKey::itemName, u"sw:"_s + QString::fromLatin1(crypto::encodeBase64(scalar))));
    }
    std::optional<QString> kept(const QString &item) { return awaitTask(secrets->read(item)); }

    // Settings of a computer whose remote access is on at desk.talvo.example.
    void setUpOn()
    {
        keepKey();
        settings.setValue(u"remote.enabled"_s, true);
        settings.setValue(u"remote.hostname"_s, u"desk.talvo.example"_s);
        settings.setValue(u"remote.provider"_s, u"apple"_s);
        settings.setValue(u"remote.domain"_s, u"acme.example"_s);
    }

    // Lists the methods sent to one runner path, oldest first. The list reaches back to the start
    // of the fixture, so in a table test it holds the calls of earlier rows too.
    QList<QByteArray> runnerCalls(const QByteArray &target = "/v1/talvid/tunnel") const
    {
        QList<QByteArray> calls;
        for (const RecordedRequest &request : runner.requests())
            if (request.target == target)
                calls.append(request.method);
        return calls;
    }
    // Cuts the base path and the slash after it: with the base "/cp", four characters go and
    // "/cp/v1/installations" reads as "v1/installations".
    QList<QByteArray> planeCalls() const
    {
        QList<QByteArray> calls;
        for (const SphereRequest &request : plane.requests())
            calls.append(request.method + ' ' + request.target.mid(plane.base().path().size() + 1));
        return calls;
    }

    // The order of these members matters. `settings` needs the path of `folder`, and as members
    // are destroyed from last to first, `remote` goes before the pauses, the fakes and the
    // settings it works with.
    QTemporaryDir folder;
    Settings settings{folder.filePath(u"settings.ini"_s)};
    QTemporaryDir runnerFolder;
    QTemporaryDir programs;
    FakeRunner runner;
    FakeControlPlane plane{"/cp"};
    std::shared_ptr<MemoryVaultStore> secrets = std::make_shared<MemoryVaultStore>();
    Pauses pauses;
    QList<QUrl> opened;
    std::unique_ptr<RemoteAccess> remote;
};

TEST_F(RemoteAccessTest, AFirstTurnOnSignsInRegistersAndHandsTheTokenToTheRunner)
{
    bool registered = false;
    // The answer has to change once the endpoint exists. The check-in loop starts after the
    // turn-on and asks the same address; a 410 at that point would drop everything the turn-on has
    // just set up.
    plane.on("GET", "v1/installations/self", [&](const SphereRequest &) {
        return registered ? SphereAnswer{200, installationWith("desk.talvo.example")}
                          : SphereAnswer{410, R"({"error":"Unknown installation."})"};
    });
    plane.on("POST", "v1/installations/self/endpoint", [&](const SphereRequest &) {
        registered = true;
        return SphereAnswer{200, endpointJson("desk.talvo.example")};
    });
    plane.on("POST", "v1/installations",
             {201,
              installationWith(std::nullopt, R"({"provider":"google","domain":"acme.example"})")
                  .replace("}}", R"(},"evicted":{"name":"Old Laptop"}})")});
    RemoteAccess &access = make();
    QSignalSpy busy(&access, &RemoteAccess::busyChanged);
    awaitTask(access.turnOn(Provider::google));

    // Only the first five calls have a fixed order. The check-in loop may already have added its
    // own by now.
    EXPECT_EQ(planeCalls().mid(0, 5),
              (QList<QByteArray>{"GET v1/installations/self", "POST v1/auth/google/start", "POST v1/installations",
                                 "POST v1/installations/self/endpoint", "GET v1/installations/self/endpoint/token"}));
    EXPECT_TRUE(plane.rejections().isEmpty()) << plane.rejections().join(u"; "_s).toStdString();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://id.example/start"_s)});
    EXPECT_EQ(runnerCalls(), QList<QByteArray>{"PUT"});
    EXPECT_EQ(runner.requests().at(0).body, R"({"token":"tt-1"})");
    EXPECT_TRUE(access.isOn());
    EXPECT_EQ(access.hostname(), u"desk.talvo.example"_s);
    // The domain comes from the answer to the registration; the start of the sign-in names none.
    EXPECT_EQ(access.accountLine(), u"Google \u00b7 acme.example"_s);
    EXPECT_TRUE(settings.boolValue(u"remote.enabled"_s));
    EXPECT_EQ(settings.stringValue(u"remote.hostname"_s), u"desk.talvo.example"_s);
    EXPECT_EQ(settings.stringValue(u"remote.domain"_s), u"acme.example"_s);
    EXPECT_EQ(access.problem(),
              u"Your account had 5 computers with remote access, so \u201cOld Laptop\u201d, the one used "
              u"longest ago, was removed to make room."_s);
    // Once to busy and once back: the whole turn-on counts as one operation, not one for each
    // step.
    EXPECT_EQ(busy.size(), 2);
    EXPECT_FALSE(access.isBusy());
    // The vault was empty at the start, so the turn-on made this key itself.
    EXPECT_TRUE(kept(InstallationKey::itemName));
    // Both loops run now: the tunnel is followed, the control plane checked in with.
    ASSERT_TRUE(waitUntil([&] { return access.tunnel().kind == Kind::connected; }));
    EXPECT_TRUE(access.isCheckingIn());
}

// Both rows register this computer in place of another one, then fail at a later step. The notice
// about the removed computer must not cover the failure, and nothing that says "on" may be kept.
// In the second row the endpoint was already granted, yet its hostname is dropped because the
// runner refused the token.
TEST_F(RemoteAccessTest, AFailedStepShowsItsOwnFailureNotTheEviction)
{
    struct Case
    {
        const char *name;
        SphereAnswer endpoint;
        FakeAnswer put;
        QString problem;
    };
    const std::vector<Case> cases{
        {"endpoint refused",
         {503, R"({"error":"No endpoints left."})"},
         FakeAnswer::json(200, "{}"),
         u"No endpoints left."_s},
        {"runner refused the token",
         {200, endpointJson("desk.talvo.example")},
         FakeAnswer(401),
         u"The runner didn't let this device in."_s},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        plane.on("GET", "v1/installations/self", {410, {}});
        plane.on("POST", "v1/installations",
                 {201, installationWith(std::nullopt).replace("}}", R"(},"evicted":{"name":"Old"}})")});
        plane.on("POST", "v1/installations/self/endpoint", testCase.endpoint);
        runner.on("PUT", "/v1/talvid/tunnel", testCase.put);
        RemoteAccess &access = make();
        awaitTask(access.turnOn(Provider::apple));
        EXPECT_EQ(access.problem(), testCase.problem);
        EXPECT_FALSE(access.isOn());
        EXPECT_FALSE(access.hostname());
        EXPECT_FALSE(settings.contains(u"remote.enabled"_s));
        // The turn-on asked for Apple, but the scripted registration answers with a Google
        // account, and the line follows the answer.
        EXPECT_EQ(access.accountLine(), u"Google"_s) << "the registration's account is kept";
    }
}

// With a 200 for its kept key, the computer needs no registration, so the provider passed to
// turnOn() goes unused and the account is the one in the answer. That account has no domain, so
// none is stored.
TEST_F(RemoteAccessTest, AKnownInstallationTurnsOnWithoutASignIn)
{
    keepKey();
    plane.on("GET", "v1/installations/self", {200, installationWith(std::nullopt, R"({"provider":"apple"})")});
    RemoteAccess &access = make();
    awaitTask(access.turnOn(Provider::google));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(access.isOn());
    EXPECT_EQ(access.accountLine(), u"Apple"_s);
    EXPECT_FALSE(settings.contains(u"remote.domain"_s));
    EXPECT_FALSE(access.problem());
}

TEST_F(RemoteAccessTest, ACheckInAnswered410DropsEverythingButTheKeyEachTime)
{
    setUpOn();
    // Remembered so that the test can tell the kept key from a new one made in its place.
    const std::optional<QString> key = kept(InstallationKey::itemName);
    plane.on("GET", "v1/installations/self", {410, R"({"error":"Gone."})"});
    RemoteAccess &access = make();
    EXPECT_EQ(access.accountLine(), u"Apple \u00b7 acme.example"_s);
    awaitTask(access.resume());
    // resume() returns before the check-in has its answer, so the result has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return access.problem().has_value(); }));

    EXPECT_EQ(access.problem(), thirtyDays);
    EXPECT_FALSE(access.isOn());
    EXPECT_FALSE(access.hostname());
    EXPECT_FALSE(access.account());
    for (const QString &setting : {u"remote.enabled"_s, u"remote.hostname"_s, u"remote.provider"_s, u"remote.domain"_s})
        EXPECT_FALSE(settings.contains(setting)) << setting.toStdString();
    // The key stays although the settings go.
    EXPECT_EQ(kept(InstallationKey::itemName), key);
    EXPECT_EQ(runnerCalls(), QList<QByteArray>{"DELETE"});

    // The loop goes on after a day; the next 410 shows the notice again.
    awaitTask(access.turnOff()); // clears the notice through a step that succeeds
    ASSERT_FALSE(access.problem());
    // Ends the pause after the first check-in. The second one is made although the hostname is
    // gone by now, since the running loop doesn't stop for that.
    pauses.let(RemoteAccess::checkInPause);
    ASSERT_TRUE(waitUntil([&] { return access.problem() == thirtyDays; }));
    EXPECT_EQ(kept(InstallationKey::itemName), key);
}

// Compares the endpoint in the answer with the stored desk.talvo.example. If it differs while
// remote access is on, the old tunnel is stopped with DELETE, a new endpoint is requested and its
// token is handed over with PUT. The hostname then is new.talvo.example, from that request, and
// not the other.talvo.example the check-in saw. While off, the stored hostname is dropped and the
// runner isn't asked.
TEST_F(RemoteAccessTest, WhatACheckInFinds)
{
    struct Case
    {
        const char *name;
        bool on;
        SphereAnswer installation;
        std::optional<QString> hostname;
        QList<QByteArray> tunnelCalls;
    };
    const std::vector<Case> cases{
        {"a new endpoint while on: set up again, without a browser",
         true,
         {200, installationWith("other.talvo.example")},
         u"new.talvo.example"_s,
         {"DELETE", "PUT"}},
        {"a new endpoint while off: only forgotten",
         false,
         {200, installationWith("other.talvo.example")},
         std::nullopt,
         {}},
        {"no endpoint while off", false, {200, installationWith(std::nullopt)}, std::nullopt, {}},
        {"the same endpoint", true, {200, installationWith("desk.talvo.example")}, u"desk.talvo.example"_s, {}},
        {"a failure: only logged", true, {500, R"({"error":"Down for maintenance."})"}, u"desk.talvo.example"_s, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        setUpOn();
        settings.setValue(u"remote.enabled"_s, testCase.on);
        // Without this the rows with remote access off would make no check-in at all.
        settings.setValue(u"showEverything"_s, true);
        plane.on("GET", "v1/installations/self", testCase.installation);
        plane.on("POST", "v1/installations/self/endpoint", {200, endpointJson("new.talvo.example")});
        // The runner's record spans the rows, so this row's calls are those after this mark.
        const qsizetype before = runner.requests().size();
        RemoteAccess &access = make();
        awaitTask(access.resume());
        // The loop pauses after its check-in, including a set-up that this led to, so the first
        // pause means that all of it is done.
        ASSERT_TRUE(waitUntil([&] { return pauses.asked(RemoteAccess::checkInPause) == 1; }));

        EXPECT_EQ(access.hostname(), testCase.hostname);
        EXPECT_EQ(settings.contains(u"remote.hostname"_s), testCase.hostname.has_value());
        EXPECT_EQ(access.isOn(), testCase.on);
        EXPECT_FALSE(access.problem());
        EXPECT_TRUE(opened.isEmpty());
        QList<QByteArray> calls;
        for (const RecordedRequest &request : runner.requests().mid(before))
            if (request.target == "/v1/talvid/tunnel")
                calls.append(request.method);
        EXPECT_EQ(calls, testCase.tunnelCalls);
        // The object goes first, so that its loops can't start a pause in the new counters. Those
        // begin at zero, or the wait for exactly one pause would fail in the next row.
        remote.reset();
        pauses = Pauses();
    }
}

TEST_F(RemoteAccessTest, AReEnableThatNeedsASignInShowsWhyInsteadOfOpeningABrowser)
{
    setUpOn();
    int installationCalls = 0;
    // The first call is the check-in, the second the turn-on it leads to. That turn-on would need
    // a sign-in, which must not open by itself when the user hasn't asked for anything.
    plane.on("GET", "v1/installations/self", [&](const SphereRequest &) {
        // The check-in sees a moved endpoint, then the control plane no longer knows this computer.
        return ++installationCalls == 1 ? SphereAnswer{200, installationWith(std::nullopt)} : SphereAnswer{410, {}};
    });
    RemoteAccess &access = make();
    awaitTask(access.resume());
    // Waiting for the problem alone could look at the state while the operation is still running.
    ASSERT_TRUE(waitUntil([&] { return access.problem().has_value() && !access.isBusy(); }));

    EXPECT_EQ(access.problem(), remotesignin::signInNeeded);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(planeCalls().contains("POST v1/auth/google/start"));
    EXPECT_FALSE(access.hostname());
}

TEST_F(RemoteAccessTest, TurningOffWhileATurnOnRunsEndsOff)
{
    struct Case
    {
        const char *name;
        bool fromCheckIn; // the check-in's re-enable, else the user's own turn-on
        bool madeRoom; // the turn-on registered this computer in place of another
    };
    for (const Case testCase : {Case{"the user's turn-on", false, false}, Case{"a check-in's re-enable", true, false},
                                Case{"a turn-on that made room", false, true}}) {
        SCOPED_TRACE(testCase.name);
        setUpOn();
        plane.on(
            "GET", "v1/installations/self",
            {testCase.madeRoom ? 410 : 200,
             installationWith(testCase.fromCheckIn ? std::optional<QByteArray>("moved.talvo.example") : std::nullopt)});
        plane.on("POST", "v1/installations",
                 {201, installationWith(std::nullopt).replace("}}", R"(},"evicted":{"name":"Old Laptop"}})")});
        // Holds the second operation while the first one runs, so that the test can await it after
        // the turn-on has returned.
        std::optional<QCoro::Task<>> turningOff;
        // Turns off from inside the endpoint request, when the turn-on is surely under way. The
        // turn-off waits for its turn, so its DELETE reaches the runner after anything the turn-on
        // sends there.
        plane.on("POST", "v1/installations/self/endpoint", [&](const SphereRequest &) {
            // Started once only: a further endpoint request must not replace a task that is still
            // running.
            if (!turningOff)
                turningOff.emplace(remote->turnOff()); // the user flips the switch meanwhile
            return SphereAnswer{200, endpointJson("new.talvo.example")};
        });
        RemoteAccess &access = make();
        QList<std::optional<QString>> problems;
        // Keeps each problem that was shown, because a notice that appears and is cleared again
        // would be gone by the end.
        QObject::connect(&access, &RemoteAccess::problemChanged, [&] { problems.append(access.problem()); });
        if (testCase.fromCheckIn)
            awaitTask(access.resume());
        else
            awaitTask(access.turnOn(Provider::google));
        // resume() comes back before its check-in has reached the endpoint request, so the task
        // may not exist yet.
        ASSERT_TRUE(waitUntil([&] { return turningOff.has_value(); }));
        awaitTask(std::move(*turningOff));

        for (const std::optional<QString> &problem : std::as_const(problems))
            EXPECT_FALSE(problem && problem->contains(u"Old Laptop"_s))
                << "an eviction notice for a turn-on that ended off";
        EXPECT_FALSE(access.isOn());
        EXPECT_FALSE(settings.boolValue(u"remote.enabled"_s));
        EXPECT_EQ(runnerCalls().last(), "DELETE") << "the tunnel the turn-on started is stopped after it";
        EXPECT_EQ(access.statusText(), u"Off"_s);
        EXPECT_FALSE(access.isBusy());
        // The connected lambda writes to this row's `problems`, so the object has to go before
        // that list does.
        remote.reset();
    }
}

// Destroys the object in the middle of its own turn-on, with a forget() queued behind it. Both
// tasks must still finish, or the awaits would hang, but neither may touch the settings or the
// vault afterwards.
TEST_F(RemoteAccessTest, GoingAwayMidwayLeavesTheOperationAndItsTurnBehindQuietly)
{
    setUpOn();
    plane.on("GET", "v1/installations/self", {200, installationWith(std::nullopt)});
    std::optional<QCoro::Task<>> queued;
    plane.on("POST", "v1/installations/self/endpoint", [&](const SphereRequest &) {
        queued.emplace(remote->forget()); // waits for the turn-on's turn
        // The turn-on is waiting for this very answer, so it resumes when its object no longer
        // exists.
        remote.reset();
        return SphereAnswer{200, endpointJson("new.talvo.example")};
    });
    awaitTask(make().turnOn(Provider::google));
    // The endpoint handler fills this; had it not run, the next line would take a task from an
    // empty optional.
    ASSERT_TRUE(queued);
    awaitTask(std::move(*queued));
    // A request the operation started meanwhile has been answered, and what it queued has run.
    ASSERT_TRUE(runner.passLaterRequest());
    // Gives work that is already queued in the event loop a chance to run, so that a late write
    // would show up in the checks below.
    spinFor(0ms);
    EXPECT_EQ(settings.stringValue(u"remote.hostname"_s), u"desk.talvo.example"_s) << "nothing written once gone";
    EXPECT_TRUE(kept(InstallationKey::itemName)) << "the queued forget never ran";
}

// The switch goes off even when the runner can't stop the tunnel; the failure is shown next to it.
// Hostname and account stay, unlike with forget().
TEST_F(RemoteAccessTest, TurningOffKeepsTheSetUpAndShowsAFailureToStop)
{
    setUpOn();
    runner.on("DELETE", "/v1/talvid/tunnel", FakeAnswer::json(500, R"({"error":"The tunnel is stuck."})"));
    RemoteAccess &access = make();
    awaitTask(access.turnOff());
    EXPECT_FALSE(access.isOn());
    EXPECT_FALSE(settings.boolValue(u"remote.enabled"_s));
    EXPECT_EQ(access.problem(), u"The tunnel is stuck."_s);
    EXPECT_EQ(access.hostname(), u"desk.talvo.example"_s);
    EXPECT_EQ(access.accountLine(), u"Apple \u00b7 acme.example"_s);
    EXPECT_TRUE(settings.contains(u"remote.hostname"_s));
}

// Only a control plane that accepts the removal, or says that it is already done with 410, lets
// the stored state go. On 503 the key stays along with the settings, so the removal can be tried
// again, but the tunnel is stopped all the same.
TEST_F(RemoteAccessTest, Forgetting)
{
    struct Case
    {
        const char *name;
        bool key;
        int deleteStatus;
        std::optional<QString> problem;
        bool forgotten;
    };
    const std::vector<Case> cases{
        {"no key: nothing to tell the control plane", false, 500, std::nullopt, true},
        {"removed", true, 204, std::nullopt, true},
        {"already gone", true, 410, std::nullopt, true},
        {"refused", true, 503, u"The control plane answered 503."_s, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        setUpOn();
        // setUpOn() has just stored a key. Without one the control plane isn't asked, which the
        // scripted 500 would expose as a problem.
        if (!testCase.key)
            awaitTask(secrets->remove(InstallationKey::itemName));
        const qsizetype before = plane.requests().size();
        plane.on("GET", "v1/installations/self", {200, installationWith("desk.talvo.example")});
        plane.on("DELETE", "v1/installations/self", {testCase.deleteStatus, {}});
        RemoteAccess &access = make();
        if (testCase.key) {
            awaitTask(access.resume());
            // Lets the first check-in reach the control plane before the count is taken, or its
            // GET would be mistaken for a call made by forget().
            ASSERT_TRUE(waitUntil([&] { return plane.requests().size() > before; })); // the first check-in
        }
        const qsizetype checkedIn = plane.requests().size();
        // Stored after resume(), which would otherwise hand this token to the runner and remove it
        // from the vault.
        awaitTask(secrets->save(u"tunnel-token"_s, u"tt-0"_s));
        awaitTask(access.forget());

        EXPECT_EQ(access.problem(), testCase.problem);
        EXPECT_EQ(runnerCalls().last(), "DELETE") << "the tunnel stops either way";
        // One DELETE with a key, nothing without one.
        EXPECT_EQ(plane.requests().size() - checkedIn, testCase.key ? 1 : 0);
        EXPECT_EQ(!kept(InstallationKey::itemName), testCase.forgotten);
        EXPECT_EQ(!kept(u"tunnel-token"_s), testCase.forgotten);
        EXPECT_EQ(!settings.contains(u"remote.hostname"_s), testCase.forgotten);
        EXPECT_EQ(!settings.contains(u"remote.provider"_s), testCase.forgotten);
        EXPECT_EQ(!access.hostname(), testCase.forgotten);
        EXPECT_EQ(!access.account(), testCase.forgotten);
        // The loop ends once everything is forgotten and goes on after a refusal. The row without
        // a key never called resume(), so no loop was running there.
        EXPECT_EQ(access.isCheckingIn(), testCase.key && !testCase.forgotten);
        remote.reset();
        awaitTask(secrets->remove(InstallationKey::itemName));
        awaitTask(secrets->remove(u"tunnel-token"_s));
    }
}

// Entries under the older names go in every row. The kept tunnel token leaves the vault only when
// the runner has accepted it: a refusal shows the runner's reason and keeps it, and while remote
// access is off it isn't handed over.
TEST_F(RemoteAccessTest, ResumeClearsOlderStateAndHandsOverAKeptToken)
{
    struct Case
    {
        const char *name;
        bool on;
        FakeAnswer put;
        std::optional<QString> problem;
        bool tokenStays;
    };
    const std::vector<Case> cases{
        {"accepted", true, FakeAnswer::json(200, "{}"), std::nullopt, false},
        {"refused", true, FakeAnswer::json(409, R"({"error":"A tunnel runs already."})"), u"A tunnel runs already."_s,
         true},
        {"remote access off", false, FakeAnswer::json(200, "{}"), std::nullopt, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        settings.setValue(u"remote.enabled"_s, testCase.on);
        for (const QString &older : {u"remote.email"_s, u"remote.installation"_s, u"remote.clientID"_s})
            settings.setValue(older, u"x"_s);
        for (const QString &older : {u"control-plane-session"_s, u"installation-credential"_s, u"tunnel-token"_s})
            awaitTask(secrets->save(older, u"tt-0"_s));
        runner.on("PUT", "/v1/talvid/tunnel", testCase.put);
        RemoteAccess &access = make();
        awaitTask(access.resume());

        EXPECT_EQ(access.problem(), testCase.problem);
        EXPECT_EQ(kept(u"tunnel-token"_s).has_value(), testCase.tokenStays);
        // One name left means the tunnel token alone: the session and the credential were removed
        // even where that token stayed.
        EXPECT_EQ(awaitTask(secrets->names()).size(), testCase.tokenStays ? 1 : 0);
        for (const QString &older : {u"remote.email"_s, u"remote.installation"_s, u"remote.clientID"_s})
            EXPECT_FALSE(settings.contains(older));
        EXPECT_TRUE(access.isFollowing());
        EXPECT_FALSE(access.isCheckingIn()) << "no hostname, no check-ins";
        remote.reset();
    }
}

// The rule is a hostname together with either of the two switches. The first row has both switches
// on and still makes no check-ins, as no hostname is stored.
TEST_F(RemoteAccessTest, CheckInsStartOnlyWithAHostnameAndOnOrShowEverything)
{
    struct Case
    {
        bool hostname;
        bool on;
        bool showEverything;
        bool checksIn;
    };
    const std::vector<Case> cases{
        {false, true, true, false},
        {true, false, false, false},
        {true, false, true, true},
        {true, true, false, true},
    };
    plane.on("GET", "v1/installations/self", {200, installationWith("desk.talvo.example")});
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.hostname << testCase.on << testCase.showEverything);
        // The settings last through all rows, so the hostname of the row before has to go first.
        settings.remove(u"remote.hostname"_s);
        if (testCase.hostname)
            settings.setValue(u"remote.hostname"_s, u"desk.talvo.example"_s);
        settings.setValue(u"remote.enabled"_s, testCase.on);
        settings.setValue(u"showEverything"_s, testCase.showEverything);
        RemoteAccess &access = make();
        awaitTask(access.resume());
        EXPECT_EQ(access.isCheckingIn(), testCase.checksIn);
        remote.reset();
    }
}

TEST_F(RemoteAccessTest, TheFollowingLoopAsksOnlyWhileOnAndStopEndsBothLoops)
{
    setUpOn();
    plane.on("GET", "v1/installations/self", {200, installationWith("desk.talvo.example")});
    RemoteAccess &access = make();
    awaitTask(access.resume());
    ASSERT_TRUE(waitUntil([&] { return access.tunnel().kind == Kind::connected; }));
    EXPECT_EQ(access.statusText(), u"Connected"_s);
    // The first pause shows that the following loop has finished a round; the next wait does the
    // same for the check-in loop. With both at rest, the counts below can't be changed by a round
    // still under way.
    ASSERT_TRUE(waitUntil([&] { return pauses.asked(RemoteAccess::followPause) == 1; }));

    ASSERT_TRUE(waitUntil([&] { return pauses.asked(RemoteAccess::checkInPause) == 1; }));
    awaitTask(access.turnOff());
    const qsizetype asked = runnerCalls("/v1/status").size();
    pauses.let(RemoteAccess::followPause);
    // The second pause proves that the loop went round once more after the turn-off, so an
    // unchanged count means that it chose not to ask, not that it stood still.
    ASSERT_TRUE(waitUntil([&] { return pauses.asked(RemoteAccess::followPause) == 2; }));
    EXPECT_EQ(runnerCalls("/v1/status").size(), asked) << "no refresh while off";

    access.stop();
    EXPECT_FALSE(access.isFollowing());
    EXPECT_FALSE(access.isCheckingIn());
    // Permits for both loops, given after the stop: a loop that wrongly went on would otherwise
    // just sit in its pause and look as if it had ended.
    pauses.let(RemoteAccess::followPause);
    pauses.let(RemoteAccess::checkInPause);
    // Both pauses have ended, and a loop that went on has asked the runner or paused again.
    ASSERT_TRUE(waitUntil(
        [&] { return pauses.ended(RemoteAccess::followPause) == 2 && pauses.ended(RemoteAccess::checkInPause) == 1; }));
    ASSERT_TRUE(runner.passLaterRequest());
    // Still the numbers from before the stop. Each further round would have begun another pause.
    EXPECT_EQ(pauses.asked(RemoteAccess::followPause), 2);
    EXPECT_EQ(pauses.asked(RemoteAccess::checkInPause), 1);
}

TEST_F(RemoteAccessTest, StatusAndAccountLines)
{
    RemoteAccess &access = make();
    EXPECT_FALSE(access.accountLine());
    const std::vector<std::pair<TunnelState, QString>> states{
        {TunnelState{}, u"Starting\u2026"_s},
        {TunnelState{Kind::starting, {}}, u"Connecting\u2026"_s},
        {TunnelState{Kind::connected, {}}, u"Connected"_s},
        {TunnelState::failed(u"No route."_s), u"No route."_s},
    };
    // The tunnel's state is set directly here, with no loop running, so nothing else can change it
    // between the call and the check.
    for (const auto &[state, text] : states) {
        access.setTunnelState(state);
        EXPECT_EQ(access.statusText(), u"Off"_s) << "whatever the tunnel, while off";
    }
    // The switch is read from the settings when the object is built, so the rows with remote
    // access on each need a new one.
    remote.reset();
    settings.setValue(u"remote.enabled"_s, true);
    for (const auto &[state, text] : states) {
        RemoteAccess &on = make();
        QSignalSpy changed(&on, &RemoteAccess::tunnelChanged);
        on.setTunnelState(state);
        on.setTunnelState(state);
        // Setting a state twice signals once, and setting the one it already has doesn't signal:
        // the first row repeats the default state and expects 0.
        EXPECT_EQ(changed.size(), state == TunnelState{} ? 0 : 1);
        EXPECT_EQ(on.statusText(), text);
    }

    // The provider is shown with each word capitalised and the rest in lower case, so "GITHUB"
    // reads "Github". A name outside the two sign-in providers is still shown, and without a
    // domain the dot is left out too.
    const std::vector<std::tuple<QString, std::optional<QString>, QString>> accounts{
        {u"google"_s, std::nullopt, u"Google"_s},
        {u"apple"_s, u"acme.example"_s, u"Apple \u00b7 acme.example"_s},
        {u"microsoft entra"_s, std::nullopt, u"Microsoft Entra"_s},
        {u"GITHUB"_s, u"x.example"_s, u"Github \u00b7 x.example"_s},
    };
    for (const auto &[provider, domain, line] : accounts) {
        settings.setValue(u"remote.provider"_s, provider);
        settings.setValue(u"remote.domain"_s, domain ? QVariant(*domain) : QVariant());
        EXPECT_EQ(make().accountLine(), line);
    }
}

// The three answers build on each other. A list without a provider known here falls back to Google
// and Apple while its workspaces are still taken. A readable list replaces both. A failed request
// leaves the last list alone and shows no problem.
TEST_F(RemoteAccessTest, SignInOptions)
{
    RemoteAccess &access = make();
    // No key is stored in this test, so this request is scripted as one that carries no signature.
    plane.on("GET", "v1/auth", {200, R"({"providers":["github"],"workspaces":["acme.example"]})"},
             FakeControlPlane::Signing::none);
    awaitTask(access.loadProviders());
    EXPECT_EQ(access.providers(), (QList<Provider>{Provider::google, Provider::apple}));
    EXPECT_EQ(access.workspaces(), QList<QString>{u"acme.example"_s});

    plane.on("GET", "v1/auth", {200, R"({"providers":["apple"],"workspaces":[]})"}, FakeControlPlane::Signing::none);
    awaitTask(access.loadProviders());
    EXPECT_EQ(access.providers(), QList<Provider>{Provider::apple});
    EXPECT_TRUE(access.workspaces().isEmpty());

    plane.on("GET", "v1/auth", {500, {}}, FakeControlPlane::Signing::none);
    awaitTask(access.loadProviders());
    EXPECT_EQ(access.providers(), QList<Provider>{Provider::apple});
    EXPECT_FALSE(access.problem());
}

} // namespace
} // namespace talvo::test
