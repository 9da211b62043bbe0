/*
 * Judges whether notifications are on by calling the notification server over D-Bus. The
 * constructor turns each change of the service's owner into mayHaveChanged(), and read() suspends
 * on an asynchronous call, so the event loop keeps running until the answer comes.
 */
#include "core/platform/notificationaccess.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

namespace talvo {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotificationAccess::DesktopNotificationAccess(const QDBusConnection &bus, QObject *parent)
    : NotificationAccess(parent)
    , m_bus(bus)
    , m_watcher(new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NotificationAccess::mayHaveChanged);
}

QCoro::Task<NotificationAccess::Status> DesktopNotificationAccess::read()
{
    // The bus may start an activatable server to answer, as it would for a notification.
    const QDBusMessage question = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("GetServerInformation"));
    QDBusPendingCall pending = m_bus.asyncCall(question);
    const QDBusMessage answer = co_await pending;
    // Only the kind of message counts, not the server details in it: an error reply, such as one
    // for a name nobody owns, gives off.
    co_return answer.type() == QDBusMessage::ReplyMessage ? Status::allowed : Status::off;
}

} // namespace talvo
