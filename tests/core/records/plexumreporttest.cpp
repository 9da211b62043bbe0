/*
 * Checks the texts that a PlexumJobReport gives for decoded JSON: the summary of its calls,
 * whether it counts as empty, the rows to show and the line on whether its gaps were sent. Inputs
 * are built through report(), so decoding is exercised along with the wording. The row test brings
 * the pieces together, since its rows contain the calls summary and the send line next to the gaps
 * themselves.
 */
#include "core/records/watch/plexumjobreport.h"

#include "recordtesting.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace test;
using RowKind = PlexumReportRow::Kind;

PlexumJobReport report(const char *text) { return fromJson<PlexumJobReport>(json(text)); }

TEST(PlexumReport, CallsSummaryOrdersByCountThenName)
{
    const struct
    {
        // Calls are listed by falling count and then by name: c with 5 comes first, a and b tie at
        // 2, and the total is 5 + 2 + 2 = 9.
        const char *json;
        // A total of 1 reads "once". At a total of 0 the connected flag picks the wording, and an
        // absent flag reads like false. A name with count 0 is still listed when others bring the
        // total above 0.
        const char *summary;
    } cases[] = {
        {R"({"calls":{"b":2,"a":2,"c":5}})", "Asked Plexum 9 times: c 5, a 2, b 2"},
        {R"({"calls":{"search":1}})", "Asked Plexum once: search 1"},
        {R"({"calls":{"a":0,"b":3}})", "Asked Plexum 3 times: b 3, a 0"},
        {R"({"calls":{"a":0},"connected":true})", "Had Plexum, but didn\u2019t ask it anything"},
        {R"({"connected":false})", "Didn\u2019t ask Plexum"},
        {R"({})", "Didn\u2019t ask Plexum"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(report(row.json).callsSummary().toStdString(), std::string(row.summary));
    }
}

TEST(PlexumReport, EmptinessIgnoresConnectionAndSendState)
{
    const struct
    {
        const char *json;
        // A recorded call counts as content even with a count of 0, whereas context set to false
        // does not. A bare JSON string decodes to an empty report instead of failing.
        bool empty;
    } cases[] = {
        {R"("text")", true},
        {R"({"connected":true})", true},
        {R"({"context":false,"gaps":{"sent":"2026-03-01T09:30:00Z","session":"s1"}})", true},
        {R"({"context":true})", false},
        {R"({"saved":["s1"]})", false},
        {R"({"calls":{"a":0}})", false},
        {R"({"gaps":{"failed":[{"tool":"t","error":"e"}]}})", false},
        {R"({"unreachable":"timed out"})", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(report(row.json).isEmpty(), row.empty);
    }
}

TEST(PlexumReport, RowsFollowTheSectionTopToBottom)
{
    const PlexumJobReport full = report(R"({"unreachable":"Plexum didn't answer","calls":{"search":1},"context":true,
        "saved":["s1","s2"],"gaps":{"noResults":["q"],"missing":["x","x"],"unknownFiles":["f.swift"],
        "failed":[{"tool":"graph","error":"boom"}],"notSent":"offline"}})");
    // The missing list holds x twice and gives two rows, so repeated gaps are not merged. The two
    // saved sessions, in contrast, share one row.
    const QList<PlexumReportRow> expected{
        {RowKind::warning, QStringLiteral("Plexum didn't answer")},
        {RowKind::detail, QStringLiteral("Asked Plexum once: search 1")},
        {RowKind::detail, QStringLiteral("Plexum\u2019s context was ready before it started")},
        {RowKind::detail, QStringLiteral("Session saved: s1, s2")},
        {RowKind::heading, QStringLiteral("Where the graph fell short")},
        {RowKind::gap, QStringLiteral("\u2022 No results: q")},
        {RowKind::gap, QStringLiteral("\u2022 Not in the graph: x")},
        {RowKind::gap, QStringLiteral("\u2022 Not in the graph: x")},
        {RowKind::gap, QStringLiteral("\u2022 A file it didn\u2019t know: f.swift")},
        {RowKind::gap, QStringLiteral("\u2022 graph failed: boom")},
        {RowKind::sendLine, QStringLiteral("Not sent to Plexum: offline")},
    };
    EXPECT_EQ(plexumReportRows(full), expected);

    // Gaps with only their send state show no group, so no send line either.
    const QList<PlexumReportRow> quiet{{RowKind::detail, QStringLiteral("Didn\u2019t ask Plexum")},
                                       {RowKind::detail, QStringLiteral("No session saved")}};
    // The calls and session rows appear even when there is nothing to tell, while absent context
    // adds no row.
    EXPECT_EQ(plexumReportRows(report(R"({"gaps":{"sent":"2026-03-01T09:30:00Z","session":"s1"}})")), quiet);
}

TEST(PlexumReport, SendLineSaysWhetherTheGapsWentToPlexum)
{
    // A sent date alone is enough for a line, and the session only extends it.
    EXPECT_EQ(report(R"({"gaps":{"sent":"2026-03-01T09:30:00Z"}})").gaps->sendLine(), QStringLiteral("Sent to Plexum"));
    EXPECT_EQ(report(R"({"gaps":{"sent":"2026-03-01T09:30:00Z","session":"s9"}})").gaps->sendLine(),
              QStringLiteral("Sent to Plexum as session s9"));
    // A notSent reason wins over a sent date in the same gaps.
    EXPECT_EQ(report(R"({"gaps":{"sent":"2026-03-01T09:30:00Z","notSent":"no key"}})").gaps->sendLine(),
              QStringLiteral("Not sent to Plexum: no key"));
    // With neither key there is no line at all, which differs from an empty one.
    EXPECT_EQ(report(R"({"gaps":{}})").gaps->sendLine(), std::nullopt);
}

} // namespace
} // namespace talvo
