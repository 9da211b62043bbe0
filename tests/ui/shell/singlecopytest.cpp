/*
 * Plays two copies of the application inside one process and checks which of them gets to run.
 * With a session bus, the copy that owns the bus name is first, and a later one either forwards
 * its links or waits for the name to be released. With no bus, the runtime directory that both
 * copies are given decides instead.
 */
#include "ui/shell/singlecopy.h"
#include "support/awaittask.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Each copy talks over a connection of its own, as two processes would.
QDBusConnection connection(const char *name)
{
    // Qt keeps connections by name, so a name still in use would give back the old connection
    // rather than open a new one.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(name));
}

struct Copies : testing::Test
{
    // Dropping both connections makes the bus release whatever names they owned, so the next test
    // finds the name free. A connection that was never opened is no trouble here.
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }
    QTemporaryDir runtime;
};

TEST_F(Copies, ASecondCopyHandsItsLinksOrItsReopenToTheFirst)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the test runs on a private session bus";
    SingleCopy first(connection("first"), runtime.path());
    ASSERT_EQ(first.claim({}), SingleCopy::Outcome::first);
    QSignalSpy opened(&first, &SingleCopy::openRequested);
    QSignalSpy reopened(&first, &SingleCopy::reopenRequested);

    const struct
    {
        const char *name;
        QStringList urls;
        // The counts are running totals, as the spies live through the loop: the copy without
        // links leaves `opened` at 1 and takes `reopened` from 0 to 1.
        int opens;
        int reopens;
    } cases[] = {
        {"links", {QStringLiteral("talvo://claim/example.com#abc"), QStringLiteral("talvo://join/x")}, 1, 0},
        {"no links", {}, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SingleCopy second(connection("second"), runtime.path());
        EXPECT_EQ(second.claim(c.urls), SingleCopy::Outcome::forwarded);
        EXPECT_EQ(opened.size(), c.opens);
        EXPECT_EQ(reopened.size(), c.reopens);
        // Without this, the next round's "second" would share the connection of this one.
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }
    EXPECT_EQ(opened.at(0).at(0).toStringList(), cases[0].urls);
}

TEST_F(Copies, ReplacingWaitsForTheRunningCopyToLetGo)
{
    SingleCopy first(connection("first"), runtime.path());
    ASSERT_EQ(first.claim({}), SingleCopy::Outcome::first);

    // The running copy quits a moment after the new one started waiting, which waits as long
    // as any wait of the tests: the release, not the deadline, ends its wait.
    QElapsedTimer clock;
    clock.start();
    // The name is released over the "first" connection because the bus lets only a name's owner
    // give it up. The clock started before this thread, so its 400 ms are wholly inside the
    // measured time.
    std::thread quitting([] {
        std::this_thread::sleep_for(400ms);
        QDBusMessage release = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
        release << QString::fromLatin1(SingleCopy::busName);
        QDBusConnection(QStringLiteral("first")).call(release);
    });
    SingleCopy second(connection("second"), runtime.path());
    const SingleCopy::Outcome outcome = second.claim({}, test::defaultDeadline);
    quitting.join();
    EXPECT_EQ(outcome, SingleCopy::Outcome::first);
    // It waited for the release: a lower bound, which a busy machine only lengthens.
    EXPECT_GE(clock.elapsed(), 400);
}

TEST_F(Copies, WithoutABusALockFileKeepsOneCopy)
{
    // No connection was ever opened under this name, so the object is a disconnected one and no
    // bus name can be claimed through it.
    SingleCopy first(QDBusConnection(QStringLiteral("no bus")), runtime.path());
    ASSERT_EQ(first.claim({}), SingleCopy::Outcome::first);
    SingleCopy second(QDBusConnection(QStringLiteral("no bus")), runtime.path());
    EXPECT_EQ(second.claim({QStringLiteral("talvo://claim/x")}), SingleCopy::Outcome::refused);
    EXPECT_EQ(second.problem(), QStringLiteral("Talvo is already running."));
    // The copy refused above claims again with the same object, so a refusal must leave it able to
    // try later.
    first.release();
    EXPECT_EQ(second.claim({}), SingleCopy::Outcome::first);
}

} // namespace
} // namespace talvo
