/*
 * Tests TalvidTunnel against a fake runner: how status answers become TunnelState values, what
 * start and stop send and report, and what happens when the local runner or cloudflared is absent.
 * TunnelFixture gives the tunnel temporary folders and callbacks into its own fields, so a test
 * sets up the token file, the keyring and the program before it calls an operation. Results are
 * read from three places: the states collected by onState, the requests the fake runner received,
 * and the sentence of a thrown Error.
 */
#include "core/remote/runnertunnel.h"
#include "core/platform/error.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using Kind = TunnelState::Kind;

// The fake runner is set to this token; the tests offer the same one to the tunnel through the
// token file or the keyring.
const QByteArray tunnelToken = "0123456789abcdef0123456789abcdef-token";
const QString notOnThisComputer =
    u"Remote access reaches Talvo\u2019s engine on this computer: choose This Computer in Settings \u203a Runner first."_s;

// Takes the token by value, so the coroutine's frame holds its own copy. The fixture's lambda
// merely returns this task and is no coroutine itself, so the task doesn't depend on the lambda's
// captures.
QCoro::Task<std::optional<QString>> answerLater(std::optional<QString> token) { co_return token; }

// The tunnel is declared last because members are initialised in order of declaration, and its
// initialiser already reads the paths of both folders and the address of the runner.
struct TunnelFixture
{
    FakeRunner runner;
    QTemporaryDir runnerFolder;
    QTemporaryDir programs;
    // This and keyringToken are read through callbacks each time the tunnel asks, so a test may
    // change them after the fixture is built.
    bool onThisComputer = true;
    std::optional<QString> keyringToken;
    QList<TunnelState> states;
    TalvidTunnel tunnel;

    // The programs folder serves both as the folder beside Talvo and as the whole search path, so
    // a cloudflared installed on the machine that runs the tests can't change a result.
    TunnelFixture()
        : tunnel(TalvidTunnel::Places{[this] { return onThisComputer; },
                                      runnerFolder.path(),
                                      [this] { return answerLater(keyringToken); },
                                      runner.runner().base,
                                      programs.path(),
                                      {programs.path()}})
    {
        runner.setToken(tunnelToken);
        tunnel.onState = [this](const TunnelState &state) { states.append(state); };
    }

    // The file ends in a line feed that the runner's token doesn't have, so whoever reads it has
    // to strip it. ASSERT_TRUE returns without a value, which is why this helper and the next are
    // void.
    void writeTokenFile()
    {
        QFile file(runnerFolder.filePath(u"api-token"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tunnelToken + '\n');
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    void installCloudflared()
    {
        QFile file(programs.filePath(u"cloudflared"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST(RunnerTunnel, StatusAnswersMapToStates)
{
    struct Case
    {
        const char *status;
        std::optional<TunnelState> state; // none: no callback
    };
    // Within a tunnel object, a state that is absent, unknown or not a string gives the default
    // state. A failed state passes on a detail that is a string and otherwise uses the stock
    // sentence, as for the number 7. When tunnel isn't an object, or the answer isn't JSON,
    // nothing is reported, so the last known state stands.
    const std::vector<Case> cases{
        {R"({"tunnel":{}})", TunnelState{}},
        {R"({"tunnel":{"state":"connected"}})", TunnelState{Kind::connected, {}}},
        {R"({"tunnel":{"state":"starting"}})", TunnelState{Kind::starting, {}}},
        {R"({"tunnel":{"state":"failed"}})", TunnelState::failed(u"The tunnel stopped; talvid is trying again."_s)},
        {R"({"tunnel":{"state":"failed","detail":7}})",
         TunnelState::failed(u"The tunnel stopped; talvid is trying again."_s)},
        {R"({"tunnel":{"state":"failed","detail":""}})", TunnelState::failed(QString())},
        {R"({"tunnel":{"state":"failed","detail":"No route."}})", TunnelState::failed(u"No route."_s)},
        {R"({"tunnel":{"state":"stopped"}})", TunnelState{}},
        {R"({"tunnel":{"state":3}})", TunnelState{}},
        {R"({"tunnel":"connected"})", std::nullopt},
        {R"({"version":"1"})", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.status);
        TunnelFixture fixture;
        fixture.writeTokenFile();
        fixture.runner.on("GET", "/v1/status", FakeAnswer::json(200, testCase.status));
        // An unreadable answer must not throw either: an exception out of refresh would fail the
        // test here.
        awaitTask(fixture.tunnel.refresh());
        EXPECT_EQ(fixture.states, testCase.state ? QList<TunnelState>{*testCase.state} : QList<TunnelState>{});
    }
}

TEST(RunnerTunnel, StartAndStopReportOnlyWhatTheRunnerAccepted)
{
    TunnelFixture fixture;
    fixture.keyringToken = QString::fromLatin1(tunnelToken); // no token file: the keyring's
    // The body is no JSON on purpose: start goes by the status and must not trip over the text.
    fixture.runner.on("PUT", "/v1/talvid/tunnel", FakeAnswer::json(200, "whatever"));
    fixture.runner.on("DELETE", "/v1/talvid/tunnel", FakeAnswer(204));
    awaitTask(fixture.tunnel.start(u"tunnel-token"_s));
    awaitTask(fixture.tunnel.stop());
    // One state for each accepted call, starting and then the default one. Together with the two
    // requests counted below, this shows that neither call asks for the status afterwards.
    EXPECT_EQ(fixture.states, (QList<TunnelState>{{Kind::starting, {}}, {}}));
    ASSERT_EQ(fixture.runner.requests().size(), 2);
    EXPECT_EQ(fixture.runner.requests().at(0).body, R"({"token":"tunnel-token"})");

    // Replaces the accepting answer of the same route, so the next start is refused by the runner
    // itself.
    fixture.runner.on("PUT", "/v1/talvid/tunnel", FakeAnswer(401));
    try {
        awaitTask(fixture.tunnel.start(u"tunnel-token"_s));
        ADD_FAILURE() << "started";
    } catch (const Error &error) {
        EXPECT_EQ(error.sentence(), u"The runner didn't let this device in."_s);
    }
    // Still the two from before: a refused start throws and must not report starting.
    EXPECT_EQ(fixture.states.size(), 2);
}

TEST(RunnerTunnel, WithoutTheLocalRunnerOrCloudflared)
{
    struct Case
    {
        const char *name;
        bool onThisComputer;
        bool tokenFile;
        bool cloudflared;
        QString ensureSentence;
    };
    // The last case lacks everything, yet its sentence is the one about the build: ensureAvailable
    // looks for cloudflared before it asks where the runner is. In the first two cases cloudflared
    // is there, so the missing runner or the missing token decides.
    const std::vector<Case> cases{
        {"runner elsewhere", false, true, true, notOnThisComputer},
        {"no token anywhere", true, false, true, notOnThisComputer},
        {"no cloudflared", false, false, false, u"Remote access needs a full build of Talvo."_s},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TunnelFixture fixture;
        fixture.onThisComputer = testCase.onThisComputer;
        if (testCase.tokenFile)
            fixture.writeTokenFile();
        if (testCase.cloudflared)
            fixture.installCloudflared();
        // The runner would answer if asked, so the empty list of requests at the end comes from
        // the tunnel holding back.
        fixture.runner.on("GET", "/v1/status", FakeAnswer::json(200, R"({"tunnel":{}})"));
        try {
            awaitTask(fixture.tunnel.ensureAvailable());
            ADD_FAILURE() << "available";
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence(), testCase.ensureSentence);
        }
        // The unary plus turns each lambda into a plain function pointer; without it the two would
        // have different types and couldn't share one braced list.
        for (auto operation : {+[](TalvidTunnel &tunnel) { return tunnel.start(u"t"_s); },
                               +[](TalvidTunnel &tunnel) { return tunnel.stop(); }}) {
            try {
                awaitTask(operation(fixture.tunnel));
                ADD_FAILURE() << "sent";
            } catch (const Error &error) {
                // The same sentence in all three cases, also without cloudflared: start and stop
                // don't look for the program, only for the local runner and its token.
                EXPECT_EQ(error.sentence(), notOnThisComputer);
            }
        }
        // Unlike start and stop, refresh gives up silently here: no exception, no request and no
        // state.
        awaitTask(fixture.tunnel.refresh());
        EXPECT_TRUE(fixture.runner.requests().isEmpty());
        EXPECT_TRUE(fixture.states.isEmpty());
    }
}

TEST(RunnerTunnel, CloudflaredIsLookedForBesideTalvoThenOnThePath)
{
    QTemporaryDir beside, onPath;
    QFile program(onPath.filePath(u"cloudflared"_s));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The file stays empty; being marked executable is enough for it to be found, and it is never
    // run.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.close();
    EXPECT_EQ(TalvidTunnel::findCloudflared(beside.path(), {onPath.path()}), program.fileName());
    // Now both folders hold the program, and the one beside Talvo has to win over the search path.
    QFile::copy(program.fileName(), beside.filePath(u"cloudflared"_s));
    EXPECT_EQ(TalvidTunnel::findCloudflared(beside.path(), {onPath.path()}), beside.filePath(u"cloudflared"_s));
    // With no folder beside and a search folder that doesn't exist, the result is empty and not an
    // error.
    EXPECT_FALSE(TalvidTunnel::findCloudflared(QString(), {beside.path() + u"/none"_s}));
}

} // namespace
} // namespace talvo::test
