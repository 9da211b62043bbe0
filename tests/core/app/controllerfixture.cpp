/*
 * Builds an application front controller whose surroundings are replaced by recorders, and
 * connects it to a fake runner. A test that wants a live feed serves the empty runner, points the
 * settings at it and then follows. The start-up steps are logged in order, and the controller's
 * sleeps last until the test ends them.
 */
#include "controllerfixture.h"
#include "core/feed/feedfollow.h"

#include "core/feed/runnerfeed.h"
#include "core/platform/sleep.h"
#include "support/awaittask.h"
#include "support/testhome.h"

namespace talvo::test {

namespace {

QCoro::Task<> noWork() { co_return; }

// Stands for a granted inhibitor; the release below ignores the number.
QCoro::Task<std::optional<int>> inhibitor() { co_return 7; }

} // namespace

ControllerFixture::ControllerFixture(AlertCenter *center)
    : folder(TestHome::path() + QStringLiteral("/controller-XXXXXX"))
    , settings(folder.filePath(QStringLiteral("settings.conf")))
{
    IslandController::Parts parts;
    // A center passed in is only pointed to, so it must outlive the controller.
    parts.alerts = center ? center : &alerts;
    parts.settings = &settings;
    MacAvailability::Functions power;
    power.take = [this] {
        steps.append(QStringLiteral("inhibit"));
        return inhibitor();
    };
    power.release = [](int) {};
    power.onMains = [] { return true; };
    power.watch = [this](MacAvailability *) { steps.append(QStringLiteral("power watch")); };
    parts.availability = power;
    parts.resumeRemote = [this] {
        steps.append(QStringLiteral("remote"));
        return noWork();
    };
    parts.timedLoop = [this](RunnerFeed &, CancellationToken) {
        steps.append(QStringLiteral("timed loop"));
        return noWork();
    };
    parts.sleep = [this](std::chrono::milliseconds duration, CancellationToken cancel) {
        sleeps.append(duration);
        // Each sleep gets a token of its own, so the test can end it while a cancel from the
        // controller still does too.
        CancellationToken wake;
        cancel.onCancel(&m_context, [wake] { wake.cancel(); });
        m_wakes.append(wake);
        return sleepFor(std::chrono::hours(24), wake);
    };
    made = std::make_unique<IslandController>(std::move(parts));
    RunnerFeed &feed = made->feed();
    feed.following().keptAnswers().setFile(folder.filePath(QStringLiteral("runner-feed.json")));
    // The connection's own waits take no time, so retries do not slow a test.
    feed.followed().setSleep([](std::chrono::milliseconds, CancellationToken cancel) {
        return sleepFor(std::chrono::milliseconds(0), cancel);
    });
}

// The controller goes first, because its callbacks write to this fixture's members.
ControllerFixture::~ControllerFixture() { made.reset(); }

void ControllerFixture::serveEmptyRunner()
{
    fake.on("GET", "/v1/status",
            FakeAnswer::json(200,
                             R"({"runner":{"version":"1.0","host":"runner-host"},"accounts":[],)"
                             R"("models":{"claude":{"model":"opus","effort":"high"},)"
                             R"("codex":{"model":"gpt","effort":"medium"}},"github":"ok","checks":"ok"})"));
    fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[]"));
    fake.on("GET", "/v1/inbox", FakeAnswer::json(200, "[]"));
    // The event stream stays open, so the connection remains live.
    fake.on("GET", "/v1/events", FakeAnswer::eventStream().hold());
}

void ControllerFixture::useRemoteRunner()
{
    settings.setValue(QStringLiteral("runnerOnThisMac"), false);
    settings.setValue(QStringLiteral("runnerURL"), fake.base().toString());
}

void ControllerFixture::follow()
{
    made->start();
    // Thrown because a fatal gtest check would only leave this function and let the test run on.
    if (!waitUntil([this] { return made->feed().state().runner.connection.isLive(); }))
        throw std::runtime_error("the feed never reached the runner");
}

void ControllerFixture::fadeNow()
{
    // The list is emptied first: a woken loop may sleep again at once and add a token, which must
    // wait for the next call.
    const QList<CancellationToken> wakes = std::exchange(m_wakes, {});
    for (const CancellationToken &wake : wakes)
        wake.cancel();
}

} // namespace talvo::test
