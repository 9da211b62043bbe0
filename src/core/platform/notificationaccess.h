#pragma once

// Whether the desktop shows this application's notifications. On Linux there is no
// per-application permission to ask for: notifications are on while a notification server
// answers on the session bus, and off while none does.

#include <QCoroTask>

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace talvo {

class NotificationAccess : public QObject
{
    Q_OBJECT
public:
    enum class Status { allowed, off };

    using QObject::QObject;

    // Asks the desktop now.
    virtual QCoro::Task<Status> read() = 0;

Q_SIGNALS:
    // The answer may differ from the last one: read again.
    void mayHaveChanged();
};

// Asks org.freedesktop.Notifications for GetServerInformation, and watches the name, so that
// a server starting or stopping is noticed.
class DesktopNotificationAccess : public NotificationAccess
{
    Q_OBJECT
public:
    explicit DesktopNotificationAccess(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                       QObject *parent = nullptr);

    QCoro::Task<Status> read() override;

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
};

} // namespace talvo
