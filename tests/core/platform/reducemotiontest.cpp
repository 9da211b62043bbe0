/*
 * Checks that ReduceMotion follows the desktop's animation setting, inverted: animations off means
 * reduced motion on. A fake portal claims the portal's bus name and answers Read with the starting
 * value; the test then sends SettingChanged signals through it and waits for ReduceMotion to
 * react. ReduceMotion is one shared object, so the test switches it off both before and after.
 */
#include "core/platform/reducemotion.h"
#include "support/awaittask.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The desktop's settings portal, answering Read with the animation setting wrapped twice
// in variants, as portals before ReadOne do.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(bool animations)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")))
        , m_animations(animations)
    {
        // The object is exported before the name is claimed, so a caller that finds the name also
        // finds Read.
        m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllSlots);
        // False when another process, such as a real portal, already owns the name.
        m_registered = m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    ~FakeSettingsPortal() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        // Qt keeps a named connection until this call; without it a later connectToBus with the
        // same name would return the old one.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool isRegistered() const { return m_registered; }

    void change(const QString &group, const QString &key, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // Wrapped in QDBusVariant the value travels as a D-Bus variant; a bare bool would change
        // the signal's signature.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == u"org.gnome.desktop.interface" && key == u"enable-animations")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(m_animations)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QStringLiteral("other"))));
    }

private:
    QDBusConnection m_connection;
    bool m_animations;
    bool m_registered = false;
};

TEST(ReduceMotion, FollowsTheDesktopsAnimationSetting)
{
    if (!qEnvironmentVariableIsSet("TALVO_PRIVATE_SESSION_BUS"))
        GTEST_SKIP() << "needs a private session bus";
    FakeSettingsPortal portal(false);
    ASSERT_TRUE(portal.isRegistered());
    ReduceMotion &motion = ReduceMotion::shared();
    // Starting from off, the wait below can end only once the portal's value has been taken over.
    motion.setOn(false);
    motion.followDesktop();
    EXPECT_TRUE(test::waitUntil([&] { return motion.isOn(); })); // animations off: reduce motion on

    QSignalSpy changed(&motion, &ReduceMotion::changed);
    // D-Bus keeps the order of one sender's messages, so once the next signal has taken effect
    // this one has arrived too.
    portal.change(QStringLiteral("org.gnome.desktop.wm.preferences"), QStringLiteral("enable-animations"), false);
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    EXPECT_TRUE(test::waitUntil([&] { return !motion.isOn(); }));
    EXPECT_EQ(changed.size(), 1); // another group's key changes nothing
    motion.setOn(false);
}

} // namespace
} // namespace talvo

#include "reducemotiontest.moc"
