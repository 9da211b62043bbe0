// The quit of the application's own parts, from the tray's "Quit Talvo", from the session's
// signals and from a restart into an update, in the application's own event loop.
#include "core/app/islandcontroller.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/testhome.h"
#include "ui/artifacts/artifactfixture.h"
#include "ui/character/talvocharacter.h"
#include "ui/pages/artifacts/artifactviewer.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/pages/workspace/sheetparts.h"
#include "ui/shell/appdelegate.h"
#include "ui/shell/applicationparts.h"
#include "ui/shell/talvotray.h"
#include "ui/window/chatwindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// An update server that offers a newer version, which the package tools have installed: the
// restart starts nothing, and says it started.
struct StagedUpdate
{
    test::FakeRunner server;
    int starts = 0;

    StagedUpdate()
    {
        server.on("GET", "/appcast.xml",
                  test::FakeAnswer(200,
                                   "<rss xmlns:sparkle=\"s\"><channel><item><sparkle:shortVersionString>"
                                   "9.0.0</sparkle:shortVersionString><link>https://talvo.dev/9.0.0</link>"
                                   "</item></channel></rss>"));
    }

    Updater::Environment environment()
    {
        Updater::Environment made = Updater::systemEnvironment();
        made.appcast = server.base(QStringLiteral("/appcast.xml"));
        made.running = QStringLiteral("1.0.0");
        made.sleep = [](std::chrono::milliseconds, CancellationToken cancel) { return sleepFor(24h, cancel); };
        made.replaced = [] { return true; };
        made.openPage = [](QUrl) { return true; };
        made.relaunch = [this] {
            ++starts;
            return true;
        };
        return made;
    }
};

// The parts with the main window open on Home and its character drawn, a sheet over the
// window, and an artifact's page open in its viewer beside it.
struct OpenApplication
{
    StagedUpdate update;
    QTemporaryDir home{test::TestHome::path() + QStringLiteral("/quit-XXXXXX")};
    Settings settings{home.filePath(QStringLiteral("settings.conf"))};
    ApplicationParts parts{{}, settings, update.environment()};
    test::ArtifactRunner runner;
    QList<QPointer<QWidget>> windows;

    OpenApplication()
    {
        ChatWindow &chat = parts.delegate->chat();
        chat.open(std::nullopt, true);
        TalvoCharacter &character = chat.character();
        EXPECT_TRUE(test::waitUntil([&] { return character.isReady(); }, 60s)) << "the character never drew";

        auto *sheet = new WorkspaceSheet(QStringLiteral("Your name and picture"), nullptr, chat.window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setParent(chat.window(), Qt::Sheet | Qt::Dialog);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();

        runner.serve("a1", 1, "index.html", test::ArtifactRunner::html("<body><h1>Landing page</h1></body>"));
        RunnerArtifact page;
        page.id = QStringLiteral("a1");
        page.title = QStringLiteral("Landing page");
        page.kind = QStringLiteral("html");
        page.versions = {{1, {QStringLiteral("index.html")}}};
        auto *viewer = new ArtifactViewer({QStringLiteral("a1"), 1}, page, &runner.files, std::nullopt, artifactWeb(),
                                          chat.window());
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->open();
        EXPECT_TRUE(test::waitUntil([&] { return runner.hits("/v1/artifacts/a1/1/index.html") > 0; }));
        windows = {chat.window(), sheet, viewer};
    }

    QAction *trayAction(const QString &text)
    {
        const QList<QAction *> actions = parts.delegate->tray().menu()->actions();
        const auto found = std::find_if(actions.cbegin(), actions.cend(),
                                        [&text](const QAction *action) { return action->text() == text; });
        return found == actions.cend() ? nullptr : *found;
    }

    // The update offered, installed and waiting for the restart that its button asks for.
    bool offersRestart()
    {
        Updater &updater = parts.island->updater();
        updater.checkNow();
        return test::waitUntil([&] { return updater.offer() && updater.offer()->staged; });
    }
};

// Whatever is open, the event loop ends, and every window was let close on the way.
TEST(ApplicationQuit, EndsWithTheMainWindowASheetAndAWebViewOpen)
{
    const struct
    {
        const char *way;
        int signal; // 0: none
        bool restart; // the restart into an update, else the tray's "Quit Talvo"
    } ways[] = {{"Quit Talvo", 0, false},
                {"SIGTERM", SIGTERM, false},
                {"SIGINT", SIGINT, false},
                {"SIGHUP", SIGHUP, false},
                {"Update ready · Restart", 0, true}};
    for (const auto &way : ways) {
        OpenApplication open;
        QAction *quit = open.trayAction(QStringLiteral("Quit Talvo"));
        ASSERT_NE(quit, nullptr) << way.way;
        if (way.restart) {
            ASSERT_TRUE(open.offersRestart()) << way.way;
        }
        QTimer::singleShot(0, [&] {
            if (way.signal)
                ::kill(::getpid(), way.signal);
            else if (way.restart)
                open.parts.island->updater().restartNow(); // what the offer's button does
            else
                quit->trigger();
        });
        // A refused quit leaves the loop running: it is ended from here, and says so.
        bool refused = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&refused] {
            refused = true;
            QCoreApplication::exit(1);
        });
        guard.start(10s);
        EXPECT_EQ(QApplication::exec(), 0) << way.way;
        EXPECT_FALSE(refused) << way.way;
        for (const QPointer<QWidget> &window : std::as_const(open.windows))
            EXPECT_TRUE(!window || !window->isVisible()) << way.way << ": a window was not closed";
        EXPECT_EQ(open.update.starts, way.restart ? 1 : 0) << way.way;
    }
    // A quit still on its way when the loop ended (a signal's) would end every later event loop
    // of this program at once: one more turn of the application's loop takes it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

} // namespace
} // namespace talvo
