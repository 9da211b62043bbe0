/*
 * Pins down when a RunnerLoginItem enables, re-registers or restarts the systemd unit behind
 * talvid, and when it leaves it alone. A test first sets what the item will find (systemctl's
 * answers, the address to probe, the program's change time, the token file or keyring), then runs
 * one of the item's coroutines to its end with awaitTask. After that it reads back the systemctl
 * calls, HTTP requests and sleeps that were recorded. The rows of a table share the fixture, so
 * each row clears the old records and sets its own state before it builds an item.
 */
#include "loginitemfixture.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QFile>

namespace talvo::test {
namespace {

using Status = RunnerLoginItem::Status;
using namespace std::chrono_literals;

// Both texts have the Key=value form that `systemctl show -p` prints. A MainPID of 0 is how
// systemd reports that a unit has no main process.
const QString running = QStringLiteral("LoadState=loaded\nActiveState=active\nSubState=running\nMainPID=4242\n");
const QString failed = QStringLiteral("LoadState=loaded\nActiveState=failed\nSubState=failed\nMainPID=0\n");
// The fake runner and the token file must hold the same bytes for a request to be accepted. The
// wrong token used further down has the same length and differs only in content.
const QByteArray token(64, 'a');

class SupervisionTest : public LoginItemTest
{
protected:
    // These are whole argument lines, compared exactly with what was recorded, so a changed flag
    // in the item shows up here.
    QString restart() const { return QStringLiteral("restart ") + ours; }
    // Registering again takes this line and the enable line, so tests look for both.
    QString reRegister() const { return QStringLiteral("disable --now ") + ours; }
    QString enable() const { return QStringLiteral("enable --now ") + ours; }

    FakeRunner fake;
};

TEST_F(SupervisionTest, SuperviseDecidesFromStatusLifeStalenessScriptAndPlace)
{
    struct Case
    {
        const char *name;
        Status status;
        bool answers; // the port answers
        QString shown; // systemd's view of our unit
        bool stale;
        bool scriptUnit;
        bool installed;
        // A call that is in neither list is allowed, and the order of calls is not compared.
        QStringList wanted; // calls that must happen
        QStringList unwanted; // calls that must not
    };
    const QString show = QStringLiteral("show -p LoadState,ActiveState,SubState,MainPID ") + ours;
    // In "silent but running" the port refuses, yet systemd shows the unit active, so it is left
    // alone. "dead" differs only in what systemd shows, and the unit is disabled and enabled
    // again. In the last two rows the same dead unit stays as it is, because a script's unit file
    // exists or the program lies in a temporary folder.
    const Case cases[] = {
        {"never registered", Status::notRegistered, false, failed, false, false, true, {enable()}, {show}},
        {"masked", Status::requiresApproval, false, failed, false, false, true, {}, {enable(), show}},
        {"alive and current", Status::enabled, true, running, false, false, true, {show}, {enable(), restart()}},
        {"alive and stale", Status::enabled, true, running, true, false, true, {show, restart()}, {enable()}},
        {"dead", Status::enabled, false, failed, false, false, true, {reRegister(), enable()}, {restart()}},
        {"silent but running", Status::enabled, false, running, false, false, true, {show}, {enable(), restart()}},
        {"no talvid goes through the probe", Status::notFound, true, running, false, false, true, {show}, {enable()}},
        {"dead, script took over", Status::enabled, false, failed, false, true, true, {}, {enable(), reRegister()}},
        {"dead, temporary folder", Status::enabled, false, failed, false, false, false, {}, {enable(), reRegister()}},
    };
    fake.on("GET", "/v1/status", FakeAnswer::json(200, R"({"running":0})"));
    fake.setToken(token);
    writeToken(token);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        systemctl.clearCalls();
        // Set again for each row, as an earlier row may have disabled or enabled the unit.
        systemctl.setState(ours, QStringLiteral("enabled"));
        systemctl.setShow(ours, c.shown);
        localURL = c.answers ? fake.base() : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        // Five seconds is past the one-second margin for staleness; equal times count as current.
        changed = c.stale ? started.addSecs(5) : started;
        program = c.installed ? QStringLiteral("/opt/talvo/bin/talvo") : QStringLiteral("/tmp/talvo");
        const QString scriptFile = unitFolder() + QLatin1Char('/') + script;
        // The file outlives a row, so it has to be removed again. Left behind by "dead, script
        // took over", it would also hold back the re-registration in the row after it, which would
        // then pass without testing the folder.
        if (c.scriptUnit)
            writeFile(scriptFile, "[Service]\nExecStart=/x/bin/talvid\n");
        else
            QFile::remove(scriptFile);

        // Each row needs a new item, because an item registers again only once.
        RunnerLoginItem item(setup());
        awaitTask(item.supervise(c.status, true, c.installed, false));
        const QStringList calls = systemctl.calls();
        for (const QString &call : c.wanted)
            EXPECT_TRUE(calls.contains(call)) << call.toStdString();
        for (const QString &call : c.unwanted)
            EXPECT_FALSE(calls.contains(call)) << call.toStdString();
    }
}

TEST_F(SupervisionTest, RegisterAgainActsOncePerItem)
{
    systemctl.setState(ours, QStringLiteral("enabled"));
    awaitTask(item().registerAgain(QStringLiteral("test")));
    awaitTask(item().registerAgain(QStringLiteral("test")));
    // Both calls reach the same item, and the second one adds neither a disable nor an enable.
    EXPECT_EQ(systemctl.count(reRegister()), 1);
    EXPECT_EQ(systemctl.count(enable()), 1);
}

TEST_F(SupervisionTest, ProbeCountsATakenConnectionAndAsksSystemdAfterFiveSilentTries)
{
    // A port that takes the connection is an answer; no request goes out without the token.
    localURL = fake.base();
    {
        RunnerLoginItem item(setup());
        EXPECT_TRUE(awaitTask(item.talvidIsAlive()));
    }
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_TRUE(systemctl.calls().isEmpty());

    localURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    for (const auto &[shown, alive] : {std::pair{running, true}, std::pair{failed, false}}) {
        sleeps.clear();
        systemctl.clearCalls();
        systemctl.setShow(ours, shown);
        RunnerLoginItem item(setup());
        EXPECT_EQ(awaitTask(item.talvidIsAlive()), alive);
        // Five tries have four one-second waits between them; there is no wait after the last.
        // Only then is systemd asked, once, and its answer becomes the result.
        EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>(4, 1000ms));
        EXPECT_EQ(systemctl.calls(),
                  QStringList{QStringLiteral("show -p LoadState,ActiveState,SubState,MainPID ") + ours});
    }
}

TEST_F(SupervisionTest, IdleWaitRestartsOnlyAnIdleOrAbsentRunner)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> answers; // status bodies in turn; the last one repeats
        int status = 200;
        bool withToken = true;
        bool wrongToken = false;
        bool refused = false;
        // A poll that finds the runner idle ends the wait without a sleep, while an inconclusive
        // one costs a sleep. Answers of 2, 1 and 0 running therefore give three requests and two
        // sleeps.
        qsizetype requests;
        qsizetype sleepsTaken;
    };
    // A null body and a negative count are taken as idle, and a refused port as no runner to wait
    // for. A rejected token, a missing field or a 503 says nothing about the work going on, so
    // polling continues up to the limit.
    const Case cases[] = {
        {"busy twice then idle",
         {R"({"running":2})", R"({"running":1})", R"({"running":0})"},
         200,
         true,
         false,
         false,
         3,
         2},
        {"null", {"null"}, 200, true, false, false, 1, 0},
        {"nothing running", {R"({"running":0})"}, 200, true, false, false, 1, 0},
        {"negative", {R"({"running":-1})"}, 200, true, false, false, 1, 0},
        {"refused token polls on", {R"({"running":0})"}, 200, true, true, false, 20, 20},
        {"no running field polls on", {R"({"queued":3})"}, 200, true, false, false, 20, 20},
        {"server error polls on", {R"({"error":"busy"})"}, 503, true, false, false, 20, 20},
        {"keyring miss polls on", {R"({"running":0})"}, 200, false, false, false, 0, 20},
        {"refused port", {R"({"running":0})"}, 200, true, false, true, 0, 0},
        {"busy for twenty polls", {R"({"running":4})"}, 200, true, false, false, 20, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunner runner;
        runner.setToken(token);
        QFile::remove(tokenFolder() + QStringLiteral("/api-token"));
        if (c.withToken)
            writeToken(c.wrongToken ? QByteArray(64, 'b') : token);
        // With no keyring entry the token file is the only source, so the row without a file sends
        // no request at all but still sleeps twenty times.
        keyring = std::nullopt;
        int turn = 0;
        // Puts the answer for the current turn in place. The index stops at the last body: with
        // three bodies, turn 5 still plays index 2.
        const auto play = [&] {
            runner.on("GET", "/v1/status",
                      FakeAnswer::json(c.status, c.answers.at(std::min<qsizetype>(turn, c.answers.size() - 1))));
        };
        play();
        sleeps.clear();
        // The turn moves on only when the item sleeps, which ties each poll to one answer.
        onSleep = [&] {
            ++turn;
            play();
        };
        systemctl.clearCalls();
        localURL = c.refused ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())) : runner.base();

        RunnerLoginItem item(setup());
        awaitTask(item.restartAfterUpdateWhenIdle());
        EXPECT_EQ(runner.requests().size(), c.requests);
        EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>(c.sleepsTaken, 30000ms));
        // Every row ends in exactly one restart, even after twenty polls without an idle answer:
        // 20 waits of 30 seconds, or ten minutes, is the longest an update is put off.
        EXPECT_EQ(systemctl.calls(), QStringList{restart()});
        // The hook refers to locals of this row and must not outlive them.
        onSleep = nullptr;
    }
}

TEST_F(SupervisionTest, IdleWaitTakesTheKeyringTokenWhenTheFileHasNone)
{
    fake.setToken(token);
    fake.on("GET", "/v1/status", FakeAnswer::json(200, R"({"running":0})"));
    localURL = fake.base();
    // No token file is written in this test, so the header checked below can only come from the
    // keyring.
    keyring = QString::fromLatin1(token);
    awaitTask(item().restartAfterUpdateWhenIdle());
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().at(0).header("Authorization"), "Bearer " + token);
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(SupervisionTest, AnItemThatGoesEndsItsIdleWaitWithoutARestart)
{
    fake.setToken(token);
    writeToken(token);
    fake.on("GET", "/v1/status", FakeAnswer::json(200, R"({"running":3})"));
    localURL = fake.base();
    auto item = std::make_unique<RunnerLoginItem>(setup());
    // Destroys the item while its own coroutine is suspended in the first sleep. On waking, the
    // coroutine has to notice this before it touches the item, and end without another poll or a
    // restart.
    onSleep = [&item] { item.reset(); };
    awaitTask(item->restartAfterUpdateWhenIdle());
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(sleeps.size(), 1);
    EXPECT_FALSE(systemctl.calls().contains(restart()));
}

TEST_F(SupervisionTest, StaleMeansStartedMoreThanASecondBeforeTheProgramChanged)
{
    const QDateTime change = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The margin is one second: a start 500 ms before the change still counts as current, one 1500
    // ms before it is stale.
    EXPECT_FALSE(RunnerLoginItem::startedBeforeChange(change.addMSecs(-500), change));
    EXPECT_TRUE(RunnerLoginItem::startedBeforeChange(change.addMSecs(-1500), change));
    EXPECT_FALSE(RunnerLoginItem::startedBeforeChange(change.addSecs(10), change));

    // The same margin seen through the item. Without a process or without an answer from systemd,
    // nothing counts as stale.
    changed = started.addMSecs(1500);
    EXPECT_TRUE(item().runsFromBeforeUpdate(running));
    EXPECT_FALSE(item().runsFromBeforeUpdate(failed)); // no process
    EXPECT_FALSE(item().runsFromBeforeUpdate(std::nullopt));
    changed = started.addMSecs(500);
    EXPECT_FALSE(item().runsFromBeforeUpdate(running));
}

TEST_F(SupervisionTest, LaunchCheckSupervisesOnlyTheRunnerOnThisComputer)
{
    // A disabled unit would be enabled by supervision, so the count of enable calls shows whether
    // launchCheck supervised at all.
    systemctl.setState(ours, QStringLiteral("disabled"));
    settings.setValue(QStringLiteral("talvidSigningTeam"), QStringLiteral("T1"));
    awaitTask(item().launchCheck(false));
    EXPECT_EQ(systemctl.count(enable()), 0);
    awaitTask(item().launchCheck(true));
    EXPECT_EQ(systemctl.count(enable()), 1);
    EXPECT_EQ(item().status(), Status::enabled);
    // No signing identity here: the stored one stays as it was.
    EXPECT_EQ(settings.stringValue(QStringLiteral("talvidSigningTeam")), QStringLiteral("T1"));
    EXPECT_FALSE(settings.contains(QStringLiteral("talvidSigningKind")));
}

} // namespace
} // namespace talvo::test
