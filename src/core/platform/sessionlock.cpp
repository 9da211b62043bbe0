#include "core/platform/sessionlock.h"

#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace talvo {

// Reads one property of the login session over D-Bus and treats a missing answer as unlocked.
QCoro::Task<bool> isSessionLocked()
{
    // "auto" is the caller's own session, or else the user's graphical one.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    // After 2000 ms without an answer the reply is an error message, which the check below turns
    // into false.
    QDBusPendingCall pending = QDBusConnection::systemBus().asyncCall(get, 2000);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    // Get wraps the property in a variant, so it is unpacked before the bool can be read.
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace talvo
