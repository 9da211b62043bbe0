/*
 * Asks hostname1 over the system bus for the pretty host name and falls back to the machine host
 * name, then to a fixed word.
 */
#include "core/remote/computername.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>

namespace talvo {

QCoro::Task<QString> computerName()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        ask << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        // The 2000 ms limit bounds the wait when the service is slow; a timeout comes back as an
        // error message, so the type check below falls through to the host name.
        const QDBusPendingCall call = bus.asyncCall(ask, 2000);
        const QDBusMessage reply = co_await call;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Properties.Get wraps its result in a variant, hence the unwrapping before the text
            // is read.
            const QString pretty = reply.arguments().constFirst().value<QDBusVariant>().variant().toString().trimmed();
            if (!pretty.isEmpty())
                co_return pretty;
        }
    }
    const QString host = QSysInfo::machineHostName().trimmed();
    co_return host.isEmpty() ? QStringLiteral("Computer") : host;
}

} // namespace talvo
