// This computer's loop of build checks against the loopback runner.
#include "core/mac/macchecks.h"
#include "core/platform/settings.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::FakeAnswer;
using test::FakeRunner;

// KIND marks where further fields go, after the last one. A replacement must bring its own leading
// comma, or be empty to leave the JSON valid.
const QByteArray checkJson = R"({"id":"abcd1234","job":"j1","repo":"acme/app","pr":7,"branch":"b","base":"main",
    "head":"0123456789abcdef0123456789abcdef01234567","round":1,"state":"running",
    "created":"2026-01-02T03:04:05Z"KIND})";

QByteArray checkOf(const char *kind = "")
{
    // replace() changes the array in place, so it works on a copy of the shared constant.
    QByteArray json = checkJson;
    return json.replace("KIND", kind);
}

// The members depend on each other in the order declared: the settings live in the folder, and the
// checks are built on the settings.
class MacChecksLoop : public testing::Test
{
protected:
    void SetUp() override
    {
        checks.setCapable(true);
        // Ends in ".local" on purpose: the requests below must ask as "studio-2".
        checks.setHostName(QStringLiteral("studio-2.local"));
        // Takes the place of a real build: it notes what it was given and passes at once. While it
        // runs, the check must already be the current one.
        checks.setRunCheck([this](MacCheck check, std::optional<QByteArray> bundle) -> QCoro::Task<MacCheck::Report> {
            ran.append(check.id);
            bundles.append(bundle);
            EXPECT_EQ(checks.current(), check);
            co_return MacCheck::Report{true, {}, {}, std::nullopt, std::nullopt};
        });
    }
    void turnOn(bool merge, bool apple)
    {
        settings.setValue(QStringLiteral("runMergeChecks"), merge);
        settings.setValue(QStringLiteral("runAppleChecks"), apple);
    }
    // runNext returns while its task is still going, so the helper waits for busy to clear before
    // a test looks at the requests.
    void runUntilIdle()
    {
        checks.runNext(fake.runner());
        ASSERT_TRUE(test::waitUntil([this] { return !checks.busy(); }));
    }
    QList<QByteArray> targets() const
    {
        QList<QByteArray> sent;
        for (const test::RecordedRequest &request : fake.requests())
            sent.append(request.method + ' ' + request.target);
        return sent;
    }

    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    MacChecks checks{settings};
    FakeRunner fake;
    QList<QString> ran;
    QList<std::optional<QByteArray>> bundles;
};

// Written the way targets() gives them, method first. The fake takes the method separately, hence
// the mid(4) that cuts off "GET ".
const QByteArray askApple = "GET /v1/checks/next?mac=studio-2&kinds=apple";
const QByteArray askBoth = "GET /v1/checks/next?mac=studio-2&kinds=merge,apple";

TEST_F(MacChecksLoop, AsksOnceWhenNothingWaits)
{
    turnOn(false, true);
    fake.on("GET", askApple.mid(4), FakeAnswer::json(200, R"({"check":null})"));
    QSignalSpy busy(&checks, &MacChecks::busyChanged);
    checks.runNext(fake.runner());
    checks.runNext(fake.runner()); // dropped: a task is running
    ASSERT_TRUE(test::waitUntil([this] { return !checks.busy(); }));
    EXPECT_EQ(targets(), QList<QByteArray>{askApple});
    // Once for becoming busy and once for becoming idle; the dropped second call adds no signal.
    EXPECT_EQ(busy.size(), 2);
    EXPECT_EQ(checks.current(), std::nullopt);
}

TEST_F(MacChecksLoop, RunsEachCheckAndSendsItsReport)
{
    turnOn(true, true);
    // The fake offers the same check each time it is asked, so something other than an empty
    // answer has to end the loop.
    fake.on("GET", askBoth.mid(4), FakeAnswer::json(200, "{\"check\":" + checkOf(R"(,"kind":"apple")") + "}"));
    fake.on("GET", "/v1/checks/abcd1234/bundle", FakeAnswer(200, "BUNDLE"));
    // The runner has taken the report and no longer wants it: the same check offered again stops.
    fake.on("POST", "/v1/checks/abcd1234/result", FakeAnswer::json(409, R"({"error":"already reported"})"));
    QSignalSpy current(&checks, &MacChecks::currentChanged);
    runUntilIdle();

    // The second ask brings the same check again, and nothing follows it: no bundle, no run, no
    // report. Without that stop the loop would never go idle.
    EXPECT_EQ(
        targets(),
        (QList<QByteArray>{askBoth, "GET /v1/checks/abcd1234/bundle", "POST /v1/checks/abcd1234/result", askBoth}));
    EXPECT_EQ(ran, QList<QString>{QStringLiteral("abcd1234")});
    EXPECT_EQ(bundles, QList<std::optional<QByteArray>>{QByteArray("BUNDLE")});
    // Set when the check starts and cleared when it ends.
    EXPECT_EQ(current.size(), 2);
    EXPECT_EQ(checks.current(), std::nullopt);
}

TEST_F(MacChecksLoop, AMergeCheckFetchesNoBundleAndAFailedSendStops)
{
    turnOn(true, false);
    // The check names no kind, which makes it a merge check, so the run function gets nullopt for
    // the bundle.
    fake.on("GET", "/v1/checks/next?mac=studio-2&kinds=merge", FakeAnswer::json(200, "{\"check\":" + checkOf() + "}"));
    fake.on("POST", "/v1/checks/abcd1234/result", FakeAnswer::json(500, R"({"error":"broken"})"));
    runUntilIdle();
    // One ask and one failed report. A bundle request, or another ask after the 500, would make it
    // three.
    EXPECT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(bundles, QList<std::optional<QByteArray>>{std::nullopt});
}

TEST_F(MacChecksLoop, AsksNothingWhenOffOrIncapable)
{
    turnOn(false, false);
    checks.runNext(fake.runner());
    // Looked at right after the call: with both kinds off, no task is started at all.
    EXPECT_FALSE(checks.busy());

    turnOn(true, true);
    // Never told that it is capable. Both settings are on, so that alone has to hold it back.
    MacChecks incapable{settings};
    incapable.runNext(fake.runner());
    EXPECT_FALSE(incapable.busy());
    // Gives a request that was started by mistake the chance to go out before they are counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST(MacChecks, TakesOneLocalSuffixFromTheHostName)
{
    // One suffix goes, and only from the end: "studio.local.local" keeps its first,
    // "studio.localhost" merely resembles it, and ".local" leaves an empty name.
    const std::pair<const char *, const char *> cases[] = {
        {"studio.local", "studio"},
        {"studio.local.local", "studio.local"},
        {"studio", "studio"},
        {"studio.localhost", "studio.localhost"},
        {".local", ""},
    };
    for (const auto &[host, name] : cases)
        EXPECT_EQ(MacChecks::macName(QString::fromUtf8(host)), QString::fromUtf8(name)) << host;
}

} // namespace
} // namespace talvo
