/*
 * Keeps one shared flag that is the inverse of the desktop's animation setting. followDesktop
 * subscribes to the settings portal's change signal and then asks for the current value. Both
 * answers go through unwrapped and applyAnimations to setOn, which emits changed only when the
 * flag really flips. An error reply or a value that is not a bool leaves the flag as it was.
 */
#include "core/platform/reducemotion.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace talvo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString desktopGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Read answers a variant that older portals wrap in a second variant.
QVariant unwrapped(QVariant value)
{
    // Two rounds cover the doubly wrapped case: variant(variant(true)) becomes variant(true), then
    // true. A plain value passes through untouched.
    for (int depth = 0; depth < 2; ++depth) {
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.canConvert<QDBusArgument>()) {
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        }
    }
    return value;
}

} // namespace

ReduceMotion &ReduceMotion::shared()
{
    // Never deleted, so the reference stays valid even during static destruction.
    static auto *instance = new ReduceMotion;
    return *instance;
}

void ReduceMotion::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    Q_EMIT changed();
}

void ReduceMotion::followDesktop()
{
    if (m_following)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Set only once the bus is connected, so a call that found no bus can be repeated later, while
    // a repeat after success cannot subscribe twice.
    m_following = true;
    // The whole message, so that the value arrives as the variant it was sent as.
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    read << desktopGroup << animationsKey;
    // Asked after subscribing, so a change made in between is not missed. The call does not block,
    // and a timeout after 3000 ms arrives as an error message, which the handler ignores.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            applyAnimations(unwrapped(reply.arguments().constFirst()));
    });
}

void ReduceMotion::settingChanged(const QDBusMessage &change)
{
    const QVariantList arguments = change.arguments();
    if (arguments.size() == 3 && arguments[0].toString() == desktopGroup && arguments[1].toString() == animationsKey)
        applyAnimations(unwrapped(arguments[2]));
}

void ReduceMotion::applyAnimations(const QVariant &enabled)
{
    // The type is checked first because toBool() on an invalid variant gives false, which would
    // switch the flag on.
    if (enabled.typeId() == QMetaType::Bool)
        setOn(!enabled.toBool());
}

} // namespace talvo
