#pragma once

// A root controller over a loopback runner elsewhere, with recording stand-ins for what it
// reaches outside: notifications, the keep-awake inhibitor, remote access, the workspace's
// timed loop and the reply's fade.
//
//     ControllerFixture f;             // built, not started; the runner serves nothing yet
//     f.serveEmptyRunner();
//     f.follow();                      // starts the controller and waits for the runner
//     f.fake.on("POST", "/v1/stop-all", FakeAnswer::json(200, R"({"stopped":0,"jobs":[]})"));

#include "core/app/islandcontroller.h"
#include "core/platform/settings.h"
#include "support/fakerunner.h"
#include "support/recordingalertcenter.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace talvo::test {

class ControllerFixture
{
public:
    // Notifications go to `center`, else to the recording `alerts`.
    explicit ControllerFixture(AlertCenter *center = nullptr);
    ~ControllerFixture();

    void serveEmptyRunner();
    // Points the feed at the fake as a runner elsewhere.
    void useRemoteRunner();
    // Starts the controller and waits until the feed talks to the runner.
    void follow();
    IslandController &controller() { return *made; }

    QTemporaryDir folder;
    Settings settings;
    FakeRunner fake;
    RecordingAlertCenter alerts;
    // What the stand-ins saw, in order: "power watch", "remote", "timed loop", "inhibit".
    QList<QString> steps;
    // Every fade asked for; each lasts until cancelled, or ends when `fadeNow` is called.
    QList<std::chrono::milliseconds> sleeps;
    void fadeNow();
    std::unique_ptr<IslandController> made;

private:
    QObject m_context;
    QList<CancellationToken> m_wakes;
};

} // namespace talvo::test
