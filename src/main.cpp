#include "core/feed/desktopalertcenter.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/platform/unixsignals.h"
#include "ui/uiversion.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brindle"));
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(talvo::ui::applicationDisplayName));
    QApplication::setQuitOnLastWindowClosed(false);

    talvo::UnixSignals signals;
    QObject::connect(&signals, &talvo::UnixSignals::terminationRequested, &app, [] { QApplication::quit(); });

    talvo::RunnerFeed::migrateRunnerDefaults(talvo::Settings::shared());
    talvo::DesktopAlertCenter alerts;
    talvo::RunnerFeed feed(&alerts);
    feed.start();

    return QApplication::exec();
}
