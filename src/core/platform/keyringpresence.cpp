#include "core/platform/keyringpresence.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace talvo {

QCoro::Task<bool> keyringAnswers(QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return false;
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCall pending = bus.asyncCall(ping, 5000);
    const QDBusMessage answer = co_await pending;
    co_return answer.type() == QDBusMessage::ReplyMessage;
}

} // namespace talvo
