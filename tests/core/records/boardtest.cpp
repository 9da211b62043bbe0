/*
 * Checks that board items survive decoding and encoding unchanged, and which of their keys are
 * required. Both tests start from the same JSON fixture; the second alters one key at a time in a
 * copy of its first item, so a failure points at that key.
 */
#include "core/records/engine/board.h"

#include "enginefixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;

TEST(BoardItem, FixtureRoundTripsUnchanged)
{
    const QJsonValue fixture = test::readRecordFixture("board-items.json");
    const auto items = fromJson<QList<BoardItem>>(fixture);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].openPullRequests, QList<qint64>{1891});
    EXPECT_EQ(items[0].status, QStringLiteral("In progress"));
    EXPECT_FALSE(items[1].status || items[1].milestone);
    EXPECT_EQ(encodeJson(items), fixture);
}

TEST(BoardItem, OnlyStatusAndMilestoneMayBeMissing)
{
    const QJsonObject base = test::readRecordFixture("board-items.json").toArray().at(0).toObject();
    for (const char *key : {"status", "milestone"}) {
        // A null decodes like a missing key and is left out when encoded, so null does not
        // round-trip.
        QJsonObject nulled = base;
        nulled.insert(QLatin1StringView(key), QJsonValue::Null);
        EXPECT_FALSE(encodeJson(fromJson<BoardItem>(nulled)).toObject().contains(QLatin1StringView(key))) << key;
    }
    for (const char *key : {"repo", "number", "title", "url", "labels", "assignees", "openPullRequests"}) {
        QJsonObject missing = base;
        missing.remove(QLatin1StringView(key));
        EXPECT_THROW(fromJson<BoardItem>(missing), DecodeError) << key;
    }
    // One element of the wrong type fails the whole item; it isn't skipped.
    QJsonObject badNumber = base;
    badNumber.insert(QStringLiteral("openPullRequests"), json(R"(["#1891"])"));
    EXPECT_THROW(fromJson<BoardItem>(badNumber), DecodeError);
}

} // namespace
} // namespace talvo
