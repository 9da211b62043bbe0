#pragma once

// logind's Inhibit and UPower's OnBattery for tests, on the test's private session bus
// under their real names, from a connection of their own.
//
//     if (!FakeNotificationServer::onPrivateBus()) GTEST_SKIP();
//     FakePowerServices services;
//     ... MacAvailability::systemFunctions([] { return QDBusConnection::sessionBus(); }) ...
//     services.inhibits();             // the arguments of each Inhibit call
//     services.inhibitorOpen(0);       // whether anyone still holds the first descriptor
//     services.setOnBattery(true);     // and PropertiesChanged tells the watchers

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QStringList>

namespace talvo::test {

class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override;

    QList<QStringList> inhibits;
    QList<int> readEnds; // of each inhibitor's pipe

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode);
};

class FakeUPower : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)
public:
    bool onBattery() const { return m_onBattery; }
    bool m_onBattery = false;
};

class FakePowerServices
{
public:
    FakePowerServices();
    ~FakePowerServices();
    FakePowerServices(const FakePowerServices &) = delete;
    FakePowerServices &operator=(const FakePowerServices &) = delete;

    bool isRunning() const { return m_running; }
    const QList<QStringList> &inhibits() const { return m_logind.inhibits; }
    // Whether some process still holds the write end of inhibitor `index`.
    bool inhibitorOpen(qsizetype index) const;
    void setOnBattery(bool onBattery);

private:
    QString m_name;
    QDBusConnection m_connection;
    FakeLogind m_logind;
    FakeUPower m_upower;
    bool m_running = false;
};

} // namespace talvo::test
