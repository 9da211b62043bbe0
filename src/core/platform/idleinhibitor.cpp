/*
 * Takes and releases a logind idle inhibitor over D-Bus. The caller owns the returned descriptor
 * and must hand it to releaseIdleInhibitor() once, since the system may give a closed number to
 * another file.
 */
#include "core/platform/idleinhibitor.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace talvo {

namespace {
constexpr int callTimeoutMs = 10000;
}

QCoro::Task<std::optional<int>> takeIdleInhibitor(QDBusConnection bus, QString why)
{
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    ask << QStringLiteral("idle") << QStringLiteral("Talvo") << why << QStringLiteral("block");
    const QDBusPendingCall call = bus.asyncCall(ask, callTimeoutMs);
    const QDBusMessage reply = co_await call;
    // An error reply, which is also how a timeout arrives, ends here as nothing.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    const auto received = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // An argument of another type converts to an invalid descriptor.
    if (!received.isValid())
        co_return std::nullopt;
    // The message's copy closes with the message: keep one of our own.
    const int descriptor = ::fcntl(received.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        co_return std::nullopt;
    co_return descriptor;
}

void releaseIdleInhibitor(int descriptor)
{
    // Negative values are ignored, so a caller can use -1 for no inhibitor.
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace talvo
