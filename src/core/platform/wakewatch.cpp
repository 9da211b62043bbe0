/*
 * Turns logind's sleep signal into woke(), subscribing when the first listener connects.
 */
#include "core/platform/wakewatch.h"

#include <QDBusConnection>
#include <QMetaMethod>

#include <utility>

namespace talvo {

WakeWatch::WakeWatch(QObject *parent)
    : QObject(parent)
{
}

void WakeWatch::connectNotify(const QMetaMethod &signal)
{
    // The signal is compared first, so listening to another one doesn't set the flag. Later
    // listeners share the one subscription.
    if (signal != QMetaMethod::fromSignal(&WakeWatch::woke) || std::exchange(m_watching, true))
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
}

void WakeWatch::prepareForSleep(bool sleeping)
{
    // PrepareForSleep carries true before sleep and false after it.
    if (!sleeping)
        Q_EMIT woke();
}

} // namespace talvo
