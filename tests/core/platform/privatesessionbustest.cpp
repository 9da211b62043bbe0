#include "support/busservicefile.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace talvo {
namespace {

QDBusMessage askBus(const QString &method, const QList<QVariant> &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The tests' bus starts the services whose files lie in its own folder and none that the
// machine has installed (a notifier there would show, or fail, under the tests).
TEST(PrivateSessionBus, StartsOnlyTheServicesOfItsOwnFolder)
{
    if (test::BusServiceFile::folder().isEmpty())
        GTEST_SKIP() << "needs the tests' private session bus (tests/support/private-session-bus)";
    const QString name = QStringLiteral("org.talvo.test.OwnService");
    test::BusServiceFile own(name, test::failingProgram());
    ASSERT_TRUE(own.isWritten());

    const QDBusMessage listed = askBus(QStringLiteral("ListActivatableNames"));
    ASSERT_EQ(listed.type(), QDBusMessage::ReplyMessage) << qPrintable(listed.errorMessage());
    QStringList names = listed.arguments().value(0).toStringList();
    names.sort();
    EXPECT_EQ(names.join(u' ').toStdString(), "org.freedesktop.DBus " + name.toStdString());

    // Started, and failed as its program does.
    const QDBusMessage started = askBus(QStringLiteral("StartServiceByName"), {name, 0u});
    EXPECT_EQ(started.errorName().toStdString(), "org.freedesktop.DBus.Error.Spawn.ChildExited");
}

} // namespace
} // namespace talvo
