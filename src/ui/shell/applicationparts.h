#pragma once

// What the talvo executable runs on, built in one place so that tests build the same: the
// desktop's notification centre, the root controller over it with the application's vault,
// the shell over both, and the session's end signals, which quit as "Quit Talvo" does; so
// does a restart into an update. Building touches nothing outside but those signals'
// handlers; the shell's launch starts everything.

#include "core/app/updater.h"
#include "ui/shell/launchoptions.h"

#include <memory>
#include <optional>

namespace talvo {

class AppDelegate;
class DesktopAlertCenter;
class IslandController;
class Settings;
class UnixSignals;
class Voice;

struct ApplicationParts
{
    // Over `settings` (the shared settings in the application). The updater reaches the
    // system's update server and program unless tests bring their own `updates`.
    ApplicationParts(LaunchOptions options, Settings &settings, std::optional<Updater::Environment> updates = {});
    ~ApplicationParts();
    ApplicationParts(const ApplicationParts &) = delete;
    ApplicationParts &operator=(const ApplicationParts &) = delete;

    // Made in this order, and gone in the reverse one.
    std::unique_ptr<DesktopAlertCenter> alerts;
    std::unique_ptr<Voice> voice; // made before the controller, which uses it
    std::unique_ptr<IslandController> island;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<UnixSignals> signals; // SIGTERM, SIGINT and SIGHUP
};

} // namespace talvo
