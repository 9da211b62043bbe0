/*
 * Builds a feed whose surroundings a test controls: a fake runner on loopback, settings and kept
 * answers in a temporary folder, and recorded waits and keyring reads. The constructor puts these
 * in place and routes an empty runner, but follows nothing. A test then overrides routes, picks
 * the remote or the local runner through the settings, and calls follow() itself.
 */
#include "feedfixture.h"
#include "core/feed/feedfollow.h"

#include "core/platform/paths.h"
#include "core/platform/privatefile.h"
#include "core/platform/sleep.h"

#include <QDir>
#include <QFile>

namespace talvo::test {

const QByteArray minimalStatus =
    R"({"runner":{"version":"1.0","host":"runner-host"},"accounts":[],)"
    R"("models":{"claude":{"model":"opus","effort":"high"},"codex":{"model":"gpt","effort":"medium"}},"github":"ok","checks":"ok"})";

FeedFixture::FeedFixture()
    : settings(folder.filePath(QStringLiteral("settings.conf")))
    , computer(settings)
    , feed(computer.checks, computer.device, &alerts, &settings)
{
    feed.setScreen(&screen);
    feed.following().keptAnswers().setFile(folder.filePath(QStringLiteral("cache/Talvo/runner-feed.json")));
    feed.followed().setSleep([this](std::chrono::milliseconds duration, CancellationToken cancel) -> QCoro::Task<> {
        sleeps.append(duration);
        // A held wait sleeps for a day, far beyond any test, so in practice it ends by
        // cancellation. `holds` is asked only when `holdSleeps` is off.
        if (holdSleeps || (holds && holds(duration)))
            return sleepFor(std::chrono::hours(24), cancel);
        return sleepFor(std::chrono::milliseconds(0), cancel);
    });
    feed.following().setKeyringRead([this](QString) -> QCoro::Task<std::optional<QString>> {
        ++keyringReads;
        // The answer is fixed when the read is made. The inner coroutine takes the token as a
        // parameter, which is copied into its frame; a capture would die with the temporary
        // lambda.
        const std::optional<QString> token = keyringToken;
        return [](std::optional<QString> token) -> QCoro::Task<std::optional<QString>> { co_return token; }(token);
    });
    feed.following().setLocalURL(fake.base());
    serveEmptyRunner();
}

FeedFixture::~FeedFixture()
{
    if (wroteTokenFile)
        QFile::remove(runnerFolder() + QStringLiteral("/api-token"));
}

void FeedFixture::serveEmptyRunner()
{
    fake.on("GET", "/v1/status", FakeAnswer::json(200, minimalStatus));
    fake.on("GET", "/v1/jobs?limit=50", FakeAnswer::json(200, "[]"));
    fake.on("GET", "/v1/inbox", FakeAnswer::json(200, "[]"));
    fake.on("GET", "/v1/events", FakeAnswer::eventStream().hold());
}

void FeedFixture::useRemoteRunner()
{
    settings.setValue(QStringLiteral("runnerOnThisMac"), false);
    settings.setValue(QStringLiteral("runnerURL"), fake.base().toString());
}

void FeedFixture::useLocalRunner(const QByteArray &token)
{
    if (!token.isEmpty()) {
        writeTokenFile(token);
        fake.setToken(token);
    }
    settings.setValue(QStringLiteral("runnerOnThisMac"), true);
}

void FeedFixture::writeTokenFile(const QByteArray &token)
{
    QDir().mkpath(runnerFolder());
    writePrivateFileAtomically(token, runnerFolder() + QStringLiteral("/api-token"));
    wroteTokenFile = true;
}

} // namespace talvo::test
