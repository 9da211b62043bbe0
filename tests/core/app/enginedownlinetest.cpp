/*
 * Checks when the line about a silent engine is shown and which sentence it carries. The tests put
 * connection states into a RunnerFeed by hand and move a HandClock, so the five-second wait takes
 * no real time. The sentence is picked from whether the engine is installed, the login item's
 * status and problem, the last start error and the connection; one test checks that ranking
 * directly through the static `messageFor`. The line is built by the first `line()` call, so what
 * a test sets before that call is what the line starts from.
 */
#include "core/app/enginedownline.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"

#include "loginitemfixture.h"
#include "support/awaittask.h"
#include "support/handclock.h"
#include "support/thiscomputer.h"

#include <QFile>
#include <QSignalSpy>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using Status = RunnerLoginItem::Status;

// Members go in reverse order of declaration, so the line, declared last, is destroyed before the
// feed and the clock it works with. `feed` takes its arguments from `computer` and has to come
// after it.
class EngineDownLineTest : public LoginItemTest
{
protected:
    // Builds the line on first use and returns the same one afterwards. A test that wants
    // `installed` to be false sets it before the first call.
    EngineDownLine &line()
    {
        if (!m_line)
            m_line = std::make_unique<EngineDownLine>(feed, item(),
                                                      EngineDownLine::Setup{installed, tokenFolder(), clock.sleep()});
        return *m_line;
    }

    HandClock clock;
    ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    bool installed = true;
    std::unique_ptr<EngineDownLine> m_line;
};

// Until the runner has answered once there is no reconnect to hide: the line shows at once.
TEST_F(EngineDownLineTest, ShowsAtOnceWhenTheRunnerHasNotAnsweredYet)
{
    feed.following().setConnection(RunnerConnection::connecting());
    EXPECT_FALSE(line().shown());
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Talvo can't reach the runner.")));
    EXPECT_TRUE(line().shown());
    EXPECT_EQ(line().message(),
              QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Talvo can't reach the runner."));
    // Connecting is not an answer: the runner has still never been live, so the next offline state
    // shows the line at once again, with the clock untouched.
    feed.following().setConnection(RunnerConnection::connecting());
    EXPECT_FALSE(line().shown());
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Talvo can't reach the runner.")));
    EXPECT_TRUE(line().shown());
}

TEST_F(EngineDownLineTest, ShowsOnlyOnceAnOutageHasLastedFiveSeconds)
{
    // Live counts as the runner's first answer, and from here on an outage has to last before the
    // line shows.
    feed.following().setConnection(RunnerConnection::live());
    EXPECT_FALSE(line().shown());

    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    // The wait runs from the first offline state: 4,900 ms here and 100 ms below make five
    // seconds. Had the new text restarted it, just 100 ms would have passed at the second check.
    clock.advance(4900ms);
    EXPECT_FALSE(line().shown());
    // A new offline text keeps the wait going and changes only the sentence.
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Timed out.")));
    clock.advance(100ms);
    EXPECT_TRUE(line().shown());
    EXPECT_EQ(line().message(), QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Timed out."));

    feed.following().setConnection(RunnerConnection::connecting());
    EXPECT_FALSE(line().shown()); // at once

    // A short outage never shows it.
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    clock.advance(3s);
    // Coming back after three seconds must drop the wait that is under way; otherwise it would run
    // out within the ten seconds below and show the line over a live runner.
    feed.following().setConnection(RunnerConnection::live());
    clock.advance(10s);
    EXPECT_FALSE(line().shown());
}

TEST_F(EngineDownLineTest, TheFirstRuleThatHoldsNamesTheCause)
{
    const RunnerConnection offline = RunnerConnection::offline(QStringLiteral("Connection refused."));
    const QString problem = QStringLiteral("systemctl failed.");
    const QString lastError = QStringLiteral("port 7777 is taken");
    // Each row takes away just the cause that won in the row before it, so the next one in rank
    // has to surface.
    const struct
    {
        const char *name;
        bool installed;
        Status status;
        std::optional<QString> problem;
        std::optional<QString> lastError;
        RunnerConnection connection;
        QString expected;
    } cases[] = {
        {"not installed wins over all", false, Status::requiresApproval, problem, lastError, offline,
         RunnerLoginItem::notInstalledSentence},
        {"masked wins over a problem", true, Status::requiresApproval, problem, lastError, offline,
         QStringLiteral("Talvo\u2019s engine is blocked: its user service is masked (systemctl --user unmask "
                        "com.brindle.talvo.talvid.service).")},
        {"a problem wins over the last start error", true, Status::enabled, problem, lastError, offline,
         QStringLiteral("Talvo\u2019s engine couldn\u2019t start: systemctl failed.")},
        {"the last start error", true, Status::enabled, std::nullopt, lastError, offline,
         QStringLiteral("Talvo\u2019s engine couldn\u2019t start: port 7777 is taken")},
        {"the offline text", true, Status::enabled, std::nullopt, std::nullopt, offline,
         QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Connection refused.")},
        {"nothing known", true, Status::enabled, std::nullopt, std::nullopt, RunnerConnection::connecting(),
         QStringLiteral("Talvo\u2019s engine on this computer isn\u2019t answering, so nothing runs.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EngineDownLine::messageFor(c.installed, c.status, c.problem, c.lastError, c.connection), c.expected);
    }
}

TEST_F(EngineDownLineTest, TheStartErrorFileIsReadOnChangesNotOnEveryLook)
{
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    // The line is built here, while the start-error file does not exist, so the offline text is
    // the best cause it knows.
    EXPECT_EQ(line().message(), QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Connection refused."));

    writeFile(tokenFolder() + QStringLiteral("/last-start-error"), "talvid: bad config\n");
    QFile::setPermissions(tokenFolder() + QStringLiteral("/last-start-error"), QFile::ReadOwner | QFile::WriteOwner);
    // The file is there now, but nothing has told the line to look again, so the sentence stays as
    // it was.
    EXPECT_EQ(line().message(), QStringLiteral("Talvo\u2019s engine isn\u2019t answering: Connection refused."));

    // Coming back to the application reads the login item and the file again.
    QSignalSpy changed(&line(), &EngineDownLine::messageChanged);
    line().activated();
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    // The newline that ends the file is not part of the sentence.
    EXPECT_EQ(line().message(), QStringLiteral("Talvo\u2019s engine couldn\u2019t start: talvid: bad config"));
    EXPECT_TRUE(systemctl.calls().contains(QStringLiteral("is-enabled ") + ours));

    // A masked service comes back as `requiresApproval`, which outranks the start error still
    // lying in the file.
    systemctl.setState(ours, QStringLiteral("masked"));
    line().activated();
    ASSERT_TRUE(waitUntil([&] { return item().status() == Status::requiresApproval; }));
    EXPECT_TRUE(line().message().startsWith(QStringLiteral("Talvo\u2019s engine is blocked")));
}

TEST_F(EngineDownLineTest, TryAgainRegistersAndFollowsAnew)
{
    installed = false;
    line();
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    clock.advance(5s);
    ASSERT_TRUE(line().shown());
    // Emptied so that the `enable --now` found below can only come from `tryAgain()`.
    systemctl.clearCalls();

    // States are collected as they are told rather than polled, since `connecting` could come and
    // go between two looks of `waitUntil`.
    QList<RunnerConnection::State> states;
    QObject::connect(&feed.store(), &FeedStore::runnerChanged, &feed,
                     [&] { states.append(feed.state().runner.connection.state); });
    line().tryAgain();
    // The service is written and started, then the follow starts over: the line goes at once.
    ASSERT_TRUE(waitUntil([&] { return states.contains(RunnerConnection::State::connecting); }));
    EXPECT_TRUE(systemctl.calls().contains(QStringLiteral("enable --now ") + ours));
    EXPECT_FALSE(line().shown());
    // The line was built with `installed` false, and registering the service does not change that:
    // the sentence is still the first rule's, though the line is hidden.
    EXPECT_EQ(line().message(), RunnerLoginItem::notInstalledSentence);
}

} // namespace
} // namespace talvo::test
