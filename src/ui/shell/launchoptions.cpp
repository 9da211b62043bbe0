/*
 * Sorts the command line into flags and links, and checks the environment for a display before any
 * window is tried.
 */
#include "ui/shell/launchoptions.h"

#include <QCoreApplication>

namespace talvo {

// For example, "--replace -x -- --at-login" sets replace, drops -x and keeps "--at-login" as a
// link, because after the first "--" everything is a link.
LaunchOptions LaunchOptions::parse(const QStringList &arguments)
{
    LaunchOptions options;
    bool onlyLinks = false;
    for (const QString &argument : arguments) {
        if (!onlyLinks && argument == QLatin1String("--"))
            onlyLinks = true;
        else if (!onlyLinks && argument == QLatin1String("--replace"))
            options.replace = true;
        else if (!onlyLinks && argument == QLatin1String("--at-login"))
            options.atLogin = true;
        else if (onlyLinks || !argument.startsWith(QLatin1Char('-')))
            options.urls.append(argument);
    }
    return options;
}

std::optional<QString> missingDisplayProblem(const QProcessEnvironment &environment)
{
    // One non-empty variable is enough; a variable set to nothing counts as missing.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return std::nullopt;
    }
    return QCoreApplication::translate("talvo::LaunchOptions",
                                       "Talvo needs a desktop session to show its windows, and neither DISPLAY nor "
                                       "WAYLAND_DISPLAY is set.");
}

} // namespace talvo
