/*
 * Puts two objects on one bus connection, under the names of logind and UPower, so that code
 * looking for either service on that bus finds these. An Inhibit call hands out the write end of a
 * fresh pipe and keeps the read end, which inhibitorOpen later polls to learn whether the caller
 * has let go. The constructor claims the names only on a private bus, and the destructor gives
 * them back before it drops the connection.
 */
#include "support/fakepowerservices.h"

#include "support/fakenotificationserver.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace talvo::test {

namespace {

const QString logindName = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString upowerName = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");

// Qt keeps connections by name and returns the existing one when a name is reused, so the count
// gives each instance its own.
QString powerConnectionName()
{
    static int made = 0;
    return QStringLiteral("talvo-fake-power-%1").arg(++made);
}

} // namespace

FakeLogind::~FakeLogind()
{
    for (const int end : readEnds)
        ::close(end);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString &what, const QString &who, const QString &why,
                                            const QString &mode)
{
    inhibits.append({what, who, why, mode});
    // O_CLOEXEC keeps the ends out of programs started later; a write end inherited there would
    // make a released inhibitor look open.
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QDBusUnixFileDescriptor();
    readEnds.append(ends[0]);
    // The local write end must be closed after the copy is made, or this process itself would hold
    // the inhibitor open.
    QDBusUnixFileDescriptor handed(ends[1]); // keeps a copy of its own
    ::close(ends[1]);
    return handed;
}

FakePowerServices::FakePowerServices()
    : m_name(powerConnectionName())
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
    // Never on the user's own bus.
    if (!FakeNotificationServer::onPrivateBus() || !m_connection.isConnected())
        return;
    // An object is registered before its name is claimed, so whoever sees the name appear finds
    // the object behind it.
    m_running = m_connection.registerObject(logindPath, &m_logind, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(logindName)
        && m_connection.registerObject(upowerPath, &m_upower, QDBusConnection::ExportAllProperties)
        && m_connection.registerService(upowerName);
}

FakePowerServices::~FakePowerServices()
{
    if (m_running) {
        m_connection.unregisterService(logindName);
        m_connection.unregisterService(upowerName);
        m_connection.unregisterObject(logindPath);
        m_connection.unregisterObject(upowerPath);
    }
    QDBusConnection::disconnectFromBus(m_name);
}

bool FakePowerServices::inhibitorOpen(qsizetype index) const
{
    pollfd ready{m_logind.readEnds.at(index), POLLIN, 0};
    // The read end turns readable (at end of file) once every write end is closed.
    return ::poll(&ready, 1, 0) == 0;
}

void FakePowerServices::setOnBattery(bool onBattery)
{
    // The value changes before the signal goes out, so a watcher that reads the property on the
    // signal gets the new one.
    m_upower.m_onBattery = onBattery;
    QDBusMessage changed = QDBusMessage::createSignal(upowerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    changed << upowerName << QVariantMap{{QStringLiteral("OnBattery"), onBattery}} << QStringList();
    m_connection.send(changed);
}

} // namespace talvo::test
