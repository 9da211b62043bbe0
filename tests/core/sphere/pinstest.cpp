// The runner's pinned keys: which owners have a changed key, and trusting a new one.
#include "core/platform/logger.h"
#include "core/runner/runnererror.h"
#include "core/sphere/changedpins.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

using test::awaitTask;
using test::FakeAnswer;

const QByteArray pinsTarget = "/v1/talvid/sphere/pins";

// Reduces the pins to their owners in list order, so one comparison checks both which pins were
// kept and how they are ordered.
QStringList owners(const QList<SpherePin> &pins)
{
    QStringList names;
    for (const SpherePin &pin : pins)
        names.append(pin.owner);
    return names;
}

// Drives changedPins from the runner's answer to its result. A failed read and a read without
// changed keys both come back as an empty list, and no exception reaches the caller.
TEST(ChangedPins, KeepsTheChangedPinsInTheRunnersOrderAndNoneOnAnyFailure)
{
    struct Case
    {
        const char *what;
        FakeAnswer answer;
        QStringList owners;
    };
    // In the four-pin answer cy has no fingerprint and is dropped alone, and dee decodes but has a
    // null changedTo, so ann and bo remain in the order sent. The null verified on bo does not
    // spoil that pin.
    const QList<Case> cases{
        {"null", FakeAnswer::json(200, "null"), {}},
        {"an empty list", FakeAnswer::json(200, "[]"), {}},
        {"one bad pin beside two changed",
         FakeAnswer::json(200, R"([{"owner":"ann","fingerprint":"a1","changedTo":"a2"},
                                   {"owner":"cy","changedTo":"c2"},
                                   {"owner":"dee","fingerprint":"d1","changedTo":null,"verified":true},
                                   {"owner":"bo","fingerprint":"b1","changedTo":"b2","verified":null}])"),
         {u"ann"_s, u"bo"_s}},
        {"not a list", FakeAnswer::json(200, R"({"owner":"ann"})"), {}},
        {"not JSON", FakeAnswer::json(200, "[{"), {}},
        {"a refusal", FakeAnswer::json(500, R"({"error":"pins are unreadable"})"), {}},
    };
    for (const Case &c : cases) {
        test::FakeRunner runner;
        runner.on("GET", pinsTarget, c.answer);
        EXPECT_EQ(owners(awaitTask(changedPins(runner.runner()))), c.owners) << c.what;
        // One request per case also shows that the 500 and the unreadable bodies are not retried.
        EXPECT_EQ(runner.requests().size(), 1) << c.what;
    }
}

TEST(ChangedPins, ADroppedPinIsLoggedWithoutItsKeys)
{
    test::FakeRunner runner;
    // The number 7 where text belongs makes the pin undecodable, while its fingerprint holds a
    // word that can be searched for in the log.
    runner.on("GET", pinsTarget,
              FakeAnswer::json(200, R"([{"owner":"ann","fingerprint":"SHA256:secretish","changedTo":7}])"));
    EXPECT_TRUE(awaitTask(runner.runner().spherePins()).isEmpty());
    QStringList dropped;
    // The log can still hold lines from earlier tests, so the newest match is the one checked for
    // the field path, and the search for the key runs over every match.
    for (const RecentLogLine &line : recentLogLines())
        if (line.line.contains(u"a pinned key was dropped"_s))
            dropped.append(line.line);
    // Stops here when nothing was logged, because constLast on an empty list is invalid.
    ASSERT_FALSE(dropped.isEmpty());
    EXPECT_TRUE(dropped.constLast().contains(u"[0].changedTo"_s)) << dropped.constLast().toStdString();
    for (const QString &line : dropped)
        EXPECT_FALSE(line.contains(u"secretish"_s)) << line.toStdString();
}

TEST(ChangedPins, WithoutARunnerThereAreNone) { EXPECT_TRUE(awaitTask(changedPins(std::nullopt)).isEmpty()); }

// The owner becomes part of the path, so a slash inside it must be escaped: "../x" has to arrive
// as the single segment "..%2Fx" and not climb out of pins.
TEST(TrustPin, SendsTheOwnerAsOneSegmentAndRefusesDotSegments)
{
    test::FakeRunner runner;
    runner.setToken("t0k");
    runner.on("POST", "/v1/talvid/sphere/pins/..%2Fx", FakeAnswer::json(200, "{}"));
    runner.on("POST", "/v1/talvid/sphere/pins/Ann%20Lee", FakeAnswer(204));
    awaitTask(runner.runner().trustPin(u"../x"_s, u"SHA256:ab cd"_s));
    awaitTask(runner.runner().trustPin(u"Ann Lee"_s, u"k"_s));
    ASSERT_EQ(runner.requests().size(), 2);
    const test::RecordedRequest &first = runner.requests().at(0);
    EXPECT_EQ(first.target, "/v1/talvid/sphere/pins/..%2Fx");
    EXPECT_EQ(first.header("Authorization"), "Bearer t0k");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(first.body).object(), (QJsonObject{{u"fingerprint"_s, u"SHA256:ab cd"_s}}));

    // Escaping can't help with these owners. An empty one leaves no segment, and "." and ".."
    // consist of characters that URLs treat the same escaped or not, so they would still be
    // resolved as path steps. They are refused before a request is made.
    for (const QString &owner : {QString(), u"."_s, u".."_s})
        EXPECT_THROW(awaitTask(runner.runner().trustPin(owner, u"k"_s)), RunnerError) << owner.toStdString();
    EXPECT_EQ(runner.requests().size(), 2) << "a refused owner sends nothing";
}

// The error text in the runner's JSON body has to reach sentence() unchanged, since that is the
// explanation a caller can show.
TEST(TrustPin, ARefusalCarriesTheRunnersSentence)
{
    test::FakeRunner runner;
    runner.on("POST", "/v1/talvid/sphere/pins/bo", FakeAnswer::json(409, R"({"error":"That key is not bo's."})"));
    try {
        awaitTask(runner.runner().trustPin(u"bo"_s, u"k"_s));
        // Reached only if trustPin returns normally. FAIL records the failure and returns from the
        // test.
        FAIL() << "a 409 is a failure";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), u"That key is not bo's."_s);
    }
}

} // namespace
} // namespace talvo
