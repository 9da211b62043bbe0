#pragma once

// What the command line asks of this launch, and whether there is a desktop to show it on.

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace talvo {

struct LaunchOptions
{
    bool replace = false; // "--replace": wait for a quitting copy to let go
    bool atLogin = false; // "--at-login": started by the autostart entry
    QStringList urls; // links the desktop opened with Talvo

    // Reads the arguments after the program's name; unknown options are passed over.
    static LaunchOptions parse(const QStringList &arguments);

    bool operator==(const LaunchOptions &) const = default;
};

// Why no window could be shown, as a sentence; none when a display or a chosen platform
// is there.
std::optional<QString> missingDisplayProblem(const QProcessEnvironment &environment);

} // namespace talvo
