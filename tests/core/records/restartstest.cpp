/*
 * Checks how restart entries, held in a map by key, decode and encode: the fixture survives a
 * round trip, null reads as absent, and a value of the wrong type throws a DecodeError.
 */
#include "core/records/engine/restarts.h"

#include "enginefixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;
using Entry = Restarts::Entry;

TEST(RestartsEntry, FixtureRoundTripsUnchanged)
{
    const QJsonValue fixture = test::readRecordFixture("restart-entries.json");
    const auto entries = fromJson<QMap<QString, Entry>>(fixture);
    ASSERT_EQ(entries.size(), 3);
    const Entry resumed = entries.value(QStringLiteral("7c0e2a4b-91d3-4f0e-8a51-3b2d6f1e9c20"));
    // Has to hold before the dereference below, as value() returns a default entry for a missing
    // key.
    ASSERT_TRUE(resumed.resumed.has_value());
    EXPECT_EQ(resumed.resumed->last(), QDateTime(QDate(2026, 3, 1), QTime(11, 2, 30), Qt::UTC));
    // True only if planned is present, since an absent optional doesn't equal false.
    EXPECT_EQ(entries.value(QStringLiteral("c-41d0")).planned, false);
    const Entry empty = entries.value(QStringLiteral("update"));
    // Tests presence, not content, so a planned of false would fail here.
    EXPECT_FALSE(empty.message || empty.resumed || empty.planned);
    EXPECT_EQ(encodeJson(entries), fixture);
}

TEST(RestartsEntry, NullsReadAsAbsentAndWrongTypesFail)
{
    EXPECT_EQ(encodeJson(fromJson<Entry>(json(R"({"message":null,"resumed":null,"planned":null})"))), json("{}"));
    // A single date is not accepted as a list of one.
    for (const char *text : {R"({"resumed":"2026-03-01T09:50:00Z"})", R"({"resumed":["yesterday"]})",
                             R"({"planned":"yes"})", R"({"message":1})", R"([])"})
        EXPECT_THROW(fromJson<Entry>(json(text)), DecodeError) << text;
}

} // namespace
} // namespace talvo
