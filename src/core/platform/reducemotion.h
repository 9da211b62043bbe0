#pragma once

#include <QDBusMessage>
#include <QObject>

namespace talvo {

// Whether views draw their still forms instead of animating. It follows the desktop's
// animation setting ("enable-animations" of org.gnome.desktop.interface) where the settings
// portal offers it, and is off elsewhere. Views read it when they start an animation.
// Main thread.
class ReduceMotion : public QObject
{
    Q_OBJECT
public:
    static ReduceMotion &shared();

    bool isOn() const { return m_on; }
    // Tests set it; the portal watch sets it from the desktop.
    void setOn(bool on);

    // Asks the session bus's settings portal once and follows its changes from then on.
    // Without a portal the setting stays as it is.
    void followDesktop();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QDBusMessage &change);

private:
    using QObject::QObject;
    void applyAnimations(const QVariant &enabled);

    bool m_on = false;
    bool m_following = false;
};

} // namespace talvo
