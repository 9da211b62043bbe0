/*
 * Asks Qt's platform plugin first, by prefix so that "wayland-egl" counts too, then the session's
 * environment.
 */
#include "core/platform/desktopsession.h"

#include <QGuiApplication>

namespace talvo {

bool isWaylandSession()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace talvo
