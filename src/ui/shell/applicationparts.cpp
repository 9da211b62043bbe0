/*
 * Builds the long-lived objects of the application in dependency order and wires them together.
 * The notification centre and the voice come first because the controller takes plain pointers to
 * both; the delegate then takes pointers to the controller, its feed and the notification centre.
 * The updater, the delegate and the end signals are all given the same quit function, so every
 * route out closes windows in one way.
 */
#include "ui/shell/applicationparts.h"

#include "core/app/islandcontroller.h"
#include "core/app/runnerloginitem.h"
#include "core/composer/voice.h"
#include "core/feed/desktopalertcenter.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/pocketsphinxrecognizer.h"
#include "core/platform/reducemotion.h"
#include "core/platform/shell.h"
#include "core/platform/unixsignals.h"
#include "ui/shell/appdelegate.h"
#include "ui/shell/applicationquit.h"

#include <QApplication>

namespace talvo {

ApplicationParts::ApplicationParts(LaunchOptions options, Settings &settings,
                                   std::optional<Updater::Environment> updates)
    : alerts(std::make_unique<DesktopAlertCenter>())
{
    Voice::Parts voiceParts;
    // Without the recogniser installed, both its factory and its preload stay unset, and the voice
    // is still built.
    if (PocketSphinxRecognizer::installed()) {
        voiceParts.recognizer = [] { return std::make_unique<PocketSphinxRecognizer>(); };
        voiceParts.prepare = &PocketSphinxRecognizer::preload;
    }
    // The locale is worked out at each call, so a changed setting counts without rebuilding the
    // voice. The reference captured here means `settings` must outlive it.
    voiceParts.locale = [&settings] { return voiceLocale(settings); };
    voice = std::make_unique<Voice>(std::move(voiceParts), nullptr);

    IslandController::Parts controllerParts;
    controllerParts.voice = voice.get();
    controllerParts.alerts = alerts.get();
    controllerParts.settings = &settings;
    controllerParts.updates = std::move(updates);
    island = std::make_unique<IslandController>(std::move(controllerParts));
    island->updater().setQuit(&quitApplication);

    // Needs a living QApplication, since the installed check reads the program's path right here.
    delegate = std::make_unique<AppDelegate>(
        std::move(options),
        AppDelegate::Parts{
            .settings = settings,
            .feed = island->feed(),
            .alerts = alerts.get(),
            .loginItem = RunnerLoginItem::shared(),
            .island = island.get(),
            .warmEnvironment =
                [] {
                    // The commands' environment asks the login shell once, now, so that no command waits later.
                    runDetached(Shell::refreshSharedEnvironment(), Logger::runner(),
                                QStringLiteral("building the commands' environment failed: "));
                },
            // Its subscription asks the bus for the settings portal's owner and waits.
            .followDesktop = [] { ReduceMotion::shared().followDesktop(); },
            .installed = RunnerLoginItem::isInstalled(QApplication::applicationFilePath()),
            .quit = &quitApplication,
        });
    signals = std::make_unique<UnixSignals>();
    QObject::connect(signals.get(), &UnixSignals::terminationRequested, signals.get(), &quitApplication);
}

// Defined here because the header only declares the member types, and a unique_ptr needs the full
// type to delete it.
ApplicationParts::~ApplicationParts() = default;

} // namespace talvo
