#pragma once

// The application's main window as the shell wires it, in a home of its own: the fake
// systemctl first on PATH, a temporary folder with the settings and an inert login item, a
// loopback runner, a feed, and over it either the feed's item models alone or the whole
// controller. The settings pages are wired as the application wires them; with the
// controller the window's own pages too, which act through it. Nothing follows a runner
// until the test says so. Built only into the ui's tests.

#include "core/app/runnerloginitem.h"
#include "core/platform/settings.h"
#include "support/fakerunner.h"
#include "support/fakesystemctl.h"
#include "support/recordingalertcenter.h"
#include "ui/window/chatwindow.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace talvo {
class FeedModels;
class IslandController;
class RunnerFeed;
} // namespace talvo

namespace talvo::test {

struct ThisComputer;

// What the window would ask of the machine, stood in for: the character's page on a host that
// loads nothing and records its calls, and an opaque window whatever the compositor.
void useStandIns(ChatWindow &chat);

class WholeWindow
{
public:
    enum class Over {
        models, // the feed and its item models, as a view test reads them
        controller, // the application's controller, which owns the feed and the window's model
    };

    struct Options
    {
        QString folder = QStringLiteral("window"); // the home's name, under the test home
        Over over = Over::models;
        // Written before the feed is made, for what reads them as it is made.
        QVariantMap settings;
        // Over the models alone, whether the window acts through the feed as the shell's does;
        // over the controller it always does.
        bool actions = false;
    };

    explicit WholeWindow(Options options);
    ~WholeWindow();
    WholeWindow(const WholeWindow &) = delete;
    WholeWindow &operator=(const WholeWindow &) = delete;

    // What the window reads: the models' view, or the controller's.
    const FeedView &view() const;

    // The loopback runner named in the settings as a runner elsewhere, and the feed pointed at
    // it without following it: the test plays what the runner answers.
    void pointAtRunner();

    FakeSystemctl systemctl;
    QTemporaryDir home;
    Settings settings;
    FakeRunner runner;
    RecordingAlertCenter alerts; // the controller's notifications
    std::unique_ptr<IslandController> island; // over the controller only

private:
    // Writes the options' settings, then makes the controller where it is asked for.
    std::unique_ptr<IslandController> makeIsland(const Options &options);
    WindowActions actionsOf(const Options &options);

    std::unique_ptr<ThisComputer> m_computer; // over the models only
    std::unique_ptr<RunnerFeed> m_feed;

public:
    RunnerFeed &feed;
    RunnerLoginItem item;
    std::unique_ptr<FeedModels> models; // over the models only
    ChatWindow chat;
};

} // namespace talvo::test
