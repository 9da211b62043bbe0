/*
 * Checks how the audit state of the issue sync is read from JSON and written back. A stored
 * fixture goes through decode and encode and must come out as the same value, a default state pins
 * down the least that is written, and a table of broken objects checks the key path carried by
 * DecodeError. The tests share no state, so they can run in any order.
 */
#include "core/records/engine/issuesync.h"

#include "enginefixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using test::json;
using AuditState = IssueSync::AuditState;

TEST(IssueSyncAudit, FixtureRoundTripsUnchanged)
{
    const QJsonValue fixture = test::readRecordFixture("issue-sync-audit.json");
    const auto state = fromJson<AuditState>(fixture);
    // The assertion stops the test here, because the next line indexes the second entry.
    ASSERT_EQ(state.outgoing.size(), 2);
    EXPECT_EQ(state.outgoing[1].action.rawValue, QStringLiteral("projectMove"));
    ASSERT_TRUE(state.retries.has_value());
    const IssueSync::Retry retry = state.retries->value(QStringLiteral("brindle/talvo#1877"));
    EXPECT_EQ(retry.failures, 2);
    EXPECT_EQ(retry.after, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    ASSERT_TRUE(state.choices.has_value());
    // value() also gives a default Choice for an absent key, so the comparison of the whole state
    // below is what covers a dropped entry.
    EXPECT_EQ(state.choices->value(QStringLiteral("brindle/talvo#1881")), IssueSync::Choice{});
    EXPECT_EQ(encodeJson(state), fixture);
}

TEST(IssueSyncAudit, AFreshStateIsOnlyAnEmptyOutgoingList)
{
    const QJsonValue written = encodeJson(AuditState{});
    EXPECT_EQ(written, json(R"({"outgoing":[]})"));
    const auto read = fromJson<AuditState>(written);
    EXPECT_TRUE(read.outgoing.isEmpty());
    EXPECT_FALSE(read.day || read.retries || read.choices || read.asked);

    // A null under one of these keys reads like a missing key, so writing the state again leaves
    // the key out.
    const auto nulls = fromJson<AuditState>(json(R"({"outgoing":[],"day":null,"retries":null,"choices":null})"));
    EXPECT_EQ(encodeJson(nulls), written);
}

TEST(IssueSyncAudit, StrictKeysFailTheState)
{
    // Each row names the innermost key at fault: list items appear as an index in brackets, map
    // keys after a dot, as in retries.k.after. A container of the wrong type is named itself, so a
    // list under asked gives just asked.
    const struct
    {
        const char *text;
        const char *path;
    } cases[] = {
        {R"({"day":"2026-03-01"})", "outgoing"},
        {R"({"outgoing":null})", "outgoing"},
        {R"({"outgoing":[{"action":"push","repo":"r","id":"c"}]})", "outgoing[0].date"},
        {R"({"outgoing":[],"retries":{"k":{"transition":"t","failures":1}}})", "retries.k.after"},
        {R"({"outgoing":[],"retries":{"k":{"transition":"t","failures":"1","after":"2026-03-01T12:00:00Z"}}})",
         "retries.k.failures"},
        {R"({"outgoing":[],"choices":{"k":{"use":true}}})", "choices.k.use"},
        {R"({"outgoing":[],"asked":{"k":3}})", "asked.k"},
        {R"({"outgoing":[],"asked":["k"]})", "asked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            fromJson<AuditState>(json(c.text));
            // Reached only when decoding did not throw; the loop still goes on to the next row.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.keyPath(), QLatin1StringView(c.path));
        }
    }
}

} // namespace
} // namespace talvo
