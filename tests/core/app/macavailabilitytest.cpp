/*
 * Checks when MacAvailability takes, keeps and lets go of the inhibitor that keeps the computer
 * awake. Most tests hand it functions that answer from the fixture's own members, so a test flips
 * mains, refuse or slowTake, calls into the object and reads the counters and the released list.
 * Nothing is taken until start has been called. The last test runs the system functions against
 * fake power services on a private session bus, where changes arrive later and have to be waited
 * for.
 */
#include "core/app/macavailability.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"

#include "support/awaittask.h"
#include "support/fakenotificationserver.h"
#include "support/fakepowerservices.h"
#include "support/testhome.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using State = MacAvailability::State;
using namespace std::chrono_literals;

class MacAvailabilityTest : public testing::Test
{
protected:
    // The lambdas read the fixture's members at call time, so a flag changed in the middle of a
    // test counts from the next call. An availability built from them must not outlive the
    // fixture.
    MacAvailability::Functions functions()
    {
        MacAvailability::Functions f;
        f.take = [this] { return take(this); };
        f.release = [this](int inhibitor) { released.append(inhibitor); };
        f.onMains = [this] { return mains; };
        f.watch = [this](MacAvailability *) { ++watches; };
        return f;
    }

    // The fixture comes in as a parameter, which the coroutine frame copies, so a suspended take
    // does not lean on the lambda that started it. With slowTake off it runs to its end without
    // suspending, which lets tests check the outcome right after the call.
    static QCoro::Task<std::optional<int>> take(MacAvailabilityTest *test)
    {
        ++test->takes;
        if (test->slowTake)
            co_await sleepFor(50ms);
        ++test->answers;
        if (test->refuse)
            co_return std::nullopt;
        co_return std::optional<int>(++test->lastInhibitor);
    }

    QTemporaryDir m_folder{TestHome::path() + QStringLiteral("/availability-XXXXXX")};
    Settings settings{m_folder.filePath(QStringLiteral("settings.conf"))};
    bool mains = true;
    bool refuse = false;
    bool slowTake = false;
    int takes = 0;
    int answers = 0; // takes logind has answered
    // Raised before use, so the first inhibitor granted is 101 and the next 102; a refusal uses up
    // no number.
    int lastInhibitor = 100;
    int watches = 0;
    QList<int> released;
};

TEST_F(MacAvailabilityTest, WantsWorkOrTheSwitchForThisComputerOnMains)
{
    struct Case
    {
        bool running, keep, here, onMains, wanted;
    };
    // Running work is enough alone, even on battery with the switch off (second row). The switch
    // needs both the runner here and mains: the fourth row has all three, and the three after it
    // lack one each.
    const Case cases[] = {
        {false, false, false, true, false}, {true, false, false, false, true}, {true, true, true, true, true},
        {false, true, true, true, true},    {false, true, true, false, false}, {false, true, false, true, false},
        {false, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << c.keep << c.here << c.onMains);
        settings.setValue(QStringLiteral("runner.keepAvailable"), c.keep);
        settings.setValue(QStringLiteral("runnerOnThisMac"), c.here);
        mains = c.onMains;
        takes = 0;
        released.clear();
        {
            // In a scope of its own, so the destructor has run by the time released is checked.
            // The third row is wanted from start on, and setRunningJobs must not take a second
            // inhibitor for it.
            MacAvailability availability(functions(), settings);
            availability.start();
            availability.setRunningJobs(c.running);
            EXPECT_EQ(availability.wants(), c.wanted);
            EXPECT_EQ(availability.preventingSleep(), c.wanted);
            EXPECT_EQ(availability.state(), c.wanted ? State::available : State::sleepingSoon);
            EXPECT_EQ(takes, c.wanted ? 1 : 0);
        }
        EXPECT_EQ(released.size(), c.wanted ? 1 : 0); // the destructor lets go
    }
}

TEST_F(MacAvailabilityTest, TakesNothingBeforeStartAndFollowsPowerChanges)
{
    settings.setValue(QStringLiteral("runnerOnThisMac"), true);
    MacAvailability availability(functions(), settings);
    EXPECT_TRUE(availability.keepAvailable()); // follows the runner's place; nothing stored
    EXPECT_FALSE(settings.contains(QStringLiteral("runner.keepAvailable")));
    EXPECT_EQ(takes, 0);

    availability.start();
    availability.start();
    EXPECT_EQ(watches, 1);
    EXPECT_EQ(takes, 1);

    QSignalSpy stateChanges(&availability, &MacAvailability::stateChanged);
    availability.apply();
    availability.apply();
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(stateChanges.size(), 0);

    mains = false; // unplugged
    availability.powerSourceChanged();
    EXPECT_EQ(released, QList<int>{101});
    EXPECT_EQ(availability.state(), State::sleepingSoon);
    mains = true;
    availability.powerSourceChanged();
    EXPECT_EQ(takes, 2);
    EXPECT_EQ(availability.state(), State::available);

    // Turning the switch off while work runs keeps it until the work ends.
    availability.setRunningJobs(true);
    availability.setKeepAvailable(false);
    EXPECT_TRUE(availability.preventingSleep());
    availability.setRunningJobs(false);
    EXPECT_FALSE(availability.preventingSleep());
    EXPECT_EQ(released, QList<int>({101, 102}));
}

TEST_F(MacAvailabilityTest, TheStoredSwitchEndsFollowingTheRunner)
{
    MacAvailability availability(functions(), settings);
    availability.setRunnerEnabled(true);
    EXPECT_TRUE(availability.keepAvailable());
    availability.setKeepAvailable(true); // unchanged, but stored
    EXPECT_TRUE(settings.contains(QStringLiteral("runner.keepAvailable")));
    availability.setKeepAvailable(false);
    // If the runner's place were still followed, this pair would turn the switch back on; the
    // stored false has to win.
    availability.setRunnerEnabled(false);
    availability.setRunnerEnabled(true);
    EXPECT_FALSE(availability.keepAvailable());
}

TEST_F(MacAvailabilityTest, ARefusedTakeIsTriedAgainAndTwoAppliesNeverHoldTwo)
{
    refuse = true;
    MacAvailability availability(functions(), settings);
    availability.start();
    availability.setRunningJobs(true);
    // Nothing was wanted at start, so this one take comes from the running work. Its refusal
    // leaves nothing held, and the next apply has to ask again.
    EXPECT_EQ(takes, 1);
    EXPECT_FALSE(availability.preventingSleep());
    EXPECT_EQ(availability.state(), State::sleepingSoon);

    refuse = false;
    // The first call below opens a request that stays pending for 50 ms, and the two after it must
    // not open another: two takes in all, counting the refused one.
    slowTake = true;
    availability.apply();
    availability.apply();
    availability.setRunningJobs(true);
    EXPECT_EQ(takes, 2);
    // Every take asked has been answered, and what each answer applies has run.
    ASSERT_TRUE(waitUntil([&] { return availability.preventingSleep() && answers == takes; }));
    EXPECT_EQ(takes, 2);

    // Work that ends while logind answers: the late inhibitor is let go at once.
    availability.setRunningJobs(false);
    // Forgets the release of 101 caused just above, so the single release awaited below is the
    // late inhibitor 102.
    released.clear();
    availability.setRunningJobs(true);
    availability.setRunningJobs(false);
    ASSERT_TRUE(waitUntil([&] { return released.size() == 1; }));
    EXPECT_FALSE(availability.preventingSleep());
    EXPECT_EQ(availability.state(), State::sleepingSoon);
}

TEST_F(MacAvailabilityTest, HoldsLogindsInhibitorByItsDescriptorAndFollowsUPower)
{
    if (!FakeNotificationServer::onPrivateBus())
        GTEST_SKIP() << "needs a private session bus";
    FakePowerServices services;
    ASSERT_TRUE(services.isRunning());
    settings.setValue(QStringLiteral("runnerOnThisMac"), true);
    {
        int reached = 0;
        MacAvailability availability(MacAvailability::systemFunctions([&reached] {
                                         ++reached;
                                         return QDBusConnection::sessionBus();
                                     }),
                                     settings);
        EXPECT_EQ(reached, 0) << "the bus is reached only once the availability starts";
        availability.start();
        ASSERT_TRUE(waitUntil([&] { return availability.preventingSleep(); }));
        ASSERT_EQ(services.inhibits().size(), 1);
        // logind's Inhibit takes what, who, why and mode in this order; the block lasts as long as
        // the descriptor stays open.
        EXPECT_EQ(services.inhibits().at(0),
                  QStringList({QStringLiteral("idle"), QStringLiteral("Talvo"),
                               QStringLiteral("Talvo keeps this computer available for its runner"),
                               QStringLiteral("block")}));
        EXPECT_TRUE(services.inhibitorOpen(0));

        services.setOnBattery(true);
        // The battery change travels over the bus, so the test waits until it is seen; the
        // inhibitor must be gone by that same moment.
        ASSERT_TRUE(waitUntil([&] { return !availability.powerConnected(); }));
        EXPECT_FALSE(availability.preventingSleep());
        // The descriptor closes across the bus: its end sees it once the close has gone through.
        EXPECT_TRUE(waitUntil([&] { return !services.inhibitorOpen(0); }));

        services.setOnBattery(false);
        ASSERT_TRUE(waitUntil([&] { return availability.preventingSleep(); }));
        // A closed descriptor cannot be taken up again, so the return of mains brings a second
        // Inhibit call, found at index 1.
        ASSERT_EQ(services.inhibits().size(), 2);
        EXPECT_TRUE(services.inhibitorOpen(1));
    }
    EXPECT_TRUE(waitUntil([&] { return !services.inhibitorOpen(1); })) << "let go with the object";
}

} // namespace
} // namespace talvo::test
