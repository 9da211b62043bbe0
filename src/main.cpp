#include "core/app/macavailability.h"
#include "core/app/runnerloginitem.h"
#include "core/feed/desktopalertcenter.h"
#include "core/feed/runnerfeed.h"
#include "core/mac/macchecks.h"
#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/reducemotion.h"
#include "core/platform/secretstore.h"
#include "core/platform/settings.h"
#include "core/platform/shell.h"
#include "core/platform/unixsignals.h"
#include "core/remote/macdevice.h"
#include "ui/character/webcharacterhost.h"
#include "ui/design/appearance.h"
#include "ui/uiversion.h"
#include "ui/window/chatwindow.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // The character's web page needs these before the application object exists.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    talvo::registerCharacterScheme();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brindle"));
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(talvo::ui::applicationDisplayName));
    QApplication::setQuitOnLastWindowClosed(false);
    talvo::applyAppearance();
    talvo::ReduceMotion::shared().followDesktop();

    talvo::UnixSignals signals;
    QObject::connect(&signals, &talvo::UnixSignals::terminationRequested, &app, [] { QApplication::quit(); });

    // The commands' environment asks the login shell once, now, so that no command waits for it later.
    talvo::runDetached(talvo::Shell::refreshSharedEnvironment(), talvo::Logger::runner(),
                       QStringLiteral("building the commands' environment failed: "));

    talvo::Settings &settings = talvo::Settings::shared();
    talvo::RunnerFeed::migrateRunnerDefaults(settings);
    talvo::RunnerLoginItem::shared().checkAtLaunch(settings.boolValue(QStringLiteral("runnerOnThisMac")));

    talvo::MacAvailability availability(talvo::MacAvailability::systemFunctions(), settings);
    availability.start();
    talvo::DesktopAlertCenter alerts;
    talvo::MacChecks checks(settings);
    talvo::MacDevice device(settings, talvo::systemSecretStore());
    talvo::RunnerFeed feed(checks, device, &alerts);
    feed.setOnFollow([&availability](bool local) { availability.setRunnerEnabled(local); });
    QObject::connect(&feed, &talvo::RunnerFeed::jobsChanged, &availability, [&feed, &availability] {
        availability.setRunningJobs(feed.local() && !feed.unfinishedJobs().isEmpty());
    });
    feed.start();

    talvo::ChatWindow window(feed);
    window.showWindow();

    return QApplication::exec();
}
