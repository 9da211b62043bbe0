#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "ui/character/webhostmodule.h"
#include "ui/design/appearance.h"
#include "ui/design/focusinplace.h"
#include "ui/design/focusinview.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/shell/appdelegate.h"
#include "ui/shell/applicationparts.h"
#include "ui/shell/launchoptions.h"
#include "ui/shell/singlecopy.h"
#include "ui/uiversion.h"

#include <QApplication>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Qt would abort in its platform plugin; one sentence says what is missing instead.
    if (const std::optional<QString> problem = talvo::missingDisplayProblem(QProcessEnvironment::systemEnvironment())) {
        std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
        return 1;
    }

    // The character's web engine comes after the first frame, from a module of its own
    // (ui/character/webhostmodule.h); as root (CI) it runs without its sandbox.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    talvo::addArtifactWebFlags();
    talvo::reserveSharedGraphicsContext();
    talvo::leaveOpenGLUnloaded();
    talvo::useSoftwareQuickRenderer();
    QApplication app(argc, argv);
    talvo::keepOpenGLUnloadedToOurselves();
    // A closed pipe or socket is an error to handle, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication::setOrganizationName(QStringLiteral("Brindle"));
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(talvo::ui::applicationDisplayName));
    QApplication::setApplicationVersion(QStringLiteral(TALVO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per session: a later one hands its links or its reopen to the first and ends.
    const talvo::LaunchOptions options = talvo::LaunchOptions::parse(QApplication::arguments().mid(1));
    talvo::SingleCopy single(QDBusConnection::sessionBus(),
                             QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    switch (single.claim(options.urls, options.replace ? talvo::SingleCopy::replaceWait : std::chrono::seconds(0))) {
    case talvo::SingleCopy::Outcome::first:
        break;
    case talvo::SingleCopy::Outcome::forwarded:
        return 0;
    case talvo::SingleCopy::Outcome::refused:
        std::fprintf(stderr, "%s\n", single.problem().toLocal8Bit().constData());
        return 1;
    }

    talvo::applyAppearance();
    talvo::keepFocusInView();
    talvo::keepFocusInPlace();

    talvo::ApplicationParts parts(options, talvo::Settings::shared());
    talvo::AppDelegate &delegate = *parts.delegate;

    QObject::connect(&single, &talvo::SingleCopy::openRequested, &delegate, &talvo::AppDelegate::openLinks);
    QObject::connect(&single, &talvo::SingleCopy::reopenRequested, &delegate, &talvo::AppDelegate::reopen);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     &talvo::AppDelegate::applicationStateChanged);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &talvo::AppDelegate::aboutToQuit);

    // Links this copy was opened with wait for the first window, which opens their page. The
    // launch puts the splash card on screen first, and goes on once the event loop runs.
    delegate.openLinks(options.urls);
    talvo::runDetached(delegate.launch(), talvo::Logger::runner(), QStringLiteral("the launch failed: "));

    const int status = QApplication::exec();
    single.release();
    return status;
}
