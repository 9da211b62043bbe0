#pragma once

// A feed that follows a loopback runner, with its waits recorded instead of slept.
//
//     FeedFixture f;                 // a healthy, empty runner elsewhere
//     f.fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[...]"));
//     f.useRemoteRunner();           // or useLocalRunner("token")
//     f.feed.follow(false);
//     ASSERT_TRUE(waitUntil([&] { return f.feed.state().runner.connection.isLive(); }));

#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/fakerunner.h"
#include "support/feedseed.h"
#include "support/recordingalertcenter.h"
#include "support/thiscomputer.h"
#include "testscreen.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace talvo::test {

// Points the feed at a runner without following it.
inline void pointAt(RunnerFeed &feed, std::optional<QString> url, bool local = false,
                    std::optional<QString> token = std::nullopt)
{
    feed.following().point(std::move(url), local);
    feed.followed().setToken(std::move(token));
}

// A status that every field of the feed's connected load accepts.
extern const QByteArray minimalStatus;

class FeedFixture
{
public:
    FeedFixture();
    ~FeedFixture();

    // Routes an empty runner: status, no jobs, an empty inbox, and an event stream that
    // connects and stays open. Tests override single routes afterwards.
    void serveEmptyRunner();
    // "runnerOnThisMac" false and "runnerURL" the fake's address.
    void useRemoteRunner();
    // "runnerOnThisMac" true, the fake as the runner on this computer, and `token` (64 hex
    // digits, as the runner writes it) both in
    // the runner's token file and required by the fake. An empty token writes no file.
    void useLocalRunner(const QByteArray &token);
    void writeTokenFile(const QByteArray &token);

    QTemporaryDir folder;
    Settings settings;
    FakeRunner fake;
    RecordingAlertCenter alerts;
    ThisComputer computer;
    TestScreen screen; // what the window shows, the jobs on screen, the spoken talk
    RunnerFeed feed;
    // Every wait the feed asked for, in order; each returns at once (after one turn of the
    // event loop) unless `holdSleeps` is set, when it lasts until cancelled.
    QList<std::chrono::milliseconds> sleeps;
    bool holdSleeps = false;
    // When set, a wait for which it answers true (asked after the wait is recorded) lasts
    // until cancelled, whatever `holdSleeps` says.
    std::function<bool(std::chrono::milliseconds duration)> holds;
    // Every keyring read, and what it answers.
    int keyringReads = 0;
    std::optional<QString> keyringToken;
    // Whether writeTokenFile() wrote the runner's token file: the fixture removes it when it
    // goes, so that the next test starts without a token.
    bool wroteTokenFile = false;
};

} // namespace talvo::test
