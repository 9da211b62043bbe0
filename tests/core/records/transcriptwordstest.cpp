/*
 * Checks the functions that turn transcript records into short display words: times, percentages,
 * token counts, filters, summaries, badges, detail lines and check results. Most tests loop over a
 * table of inputs and expected texts, build a small entry or step for each row, and compare the
 * whole result. An absent optional and an empty string are different answers here, so expectations
 * spell out which one is meant. The locale test is the one that changes process-wide state, and it
 * restores it before it ends.
 */
#include "core/records/transcript/transcriptwords.h"
#include "core/records/transcript/jobfacts.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using Filter = TranscriptEntry::Filter;

// NaN compares false with every number, so an ordinary range check does not catch it. The tables
// below expect the text for zero for both NaN and the infinities.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds the entry most tests start from. Its kind matters: the tool name decides a filter only
// for entries of kind "tool". Leaving out the activity gives nullopt, which lets the name decide,
// whereas a given activity overrides it.
TranscriptEntry tool(std::optional<QString> name, std::optional<QString> activity = std::nullopt)
{
    TranscriptEntry entry;
    entry.kind = u"tool"_s;
    entry.tool = std::move(name);
    entry.activity = std::move(activity);
    return entry;
}

TEST(TranscriptWords, Formatters)
{
    // Each row puts one number through four formatters, so the columns show where they part. At
    // 299 the short form still gives "4m 59s", while the plain duration rounds 299 / 60 = 4.98 to
    // "5m". At 330 both round 5.5 up to "6m". 3570 / 60 = 59.5 rounds to 60 minutes and so moves
    // on to "1h 0m", while 3569 stays at "59m".
    const struct
    {
        double value;
        const char *seconds, *duration, *shortDuration, *percent;
    } cases[] = {
        {9.94, "9.9s", "10s", "10s", "10%"},
        {9.95, "10s", "10s", "10s", "10%"}, // tenths round as the product does
        {3.0, "3s", "3s", "3s", "3%"},
        {-2, "0s", "0s", "0s", "-2%"},
        {59.4, "59s", "59s", "59s", "59%"},
        {59.5, "60s", "1m", "1m", "60%"},
        {59.6, "60s", "1m", "1m", "60%"}, // the minutes form starts at 60 before rounding
        {60, "1m 0s", "1m", "1m", "60%"},
        {75, "1m 15s", "1m", "1m 15s", "75%"},
        {135, "2m 15s", "2m", "2m 15s", "135%"},
        {299, "4m 59s", "5m", "4m 59s", "299%"},
        {330, "5m 30s", "6m", "6m", "330%"},
        {3569, "59m 29s", "59m", "59m", "3569%"},
        {3570, "59m 30s", "1h 0m", "1h 0m", "3570%"},
        {5400, "90m 0s", "1h 30m", "1h 30m", "5400%"},
        {0.5, "0.5s", "1s", "1s", "<1%"},
        {0, "0s", "0s", "0s", "0%"},
        {nan, "0s", "0s", "0s", "0%"},
        {inf, "0s", "0s", "0s", "0%"},
        {-inf, "0s", "0s", "0s", "0%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(secondsText(c.value), QString::fromUtf8(c.seconds));
        EXPECT_EQ(durationText(c.value), QString::fromUtf8(c.duration));
        EXPECT_EQ(shortDurationText(c.value), QString::fromUtf8(c.shortDuration));
        EXPECT_EQ(percentText(c.value), QString::fromUtf8(c.percent));
    }
    // The expected text equals 1e17 seconds: 1666666666666666 * 60 + 40. That still fits a 64-bit
    // integer, whereas converting 1e300 itself to one would be undefined behaviour.
    EXPECT_EQ(secondsText(1e300), u"1666666666666666m 40s"_s); // clamped, not overflowing
}

TEST(TranscriptWords, SpansAndTokens)
{
    // The higher end picks one unit for both: 20 to 70 reads "1–2m" although 20 alone is under a
    // minute. The upper end rounds up, 70 / 60 = 1.17 to 2 and 130 / 60 = 2.17 to 3. Equal ends
    // collapse to one number, negative ones count as 0, and an upper end that is NaN leaves just
    // the lower one.
    const struct
    {
        double low, high;
        const char *text;
    } spans[] = {
        {30, 45, "30\u201345s"}, {45, 45, "45s"},         {120, 300, "2\u20135m"},   {100, 130, "2\u20133m"},
        {600, 600, "10m"},       {20, 70, "1\u20132m"},   {3000, 5400, "1\u20132h"}, {7200, 7200, "2h"},
        {-5, 30, "0\u201330s"},  {nan, 30, "0\u201330s"}, {30, nan, "30s"},          {inf, inf, "0s"},
    };
    for (const auto &c : spans)
        EXPECT_EQ(spanText(c.low, c.high), QString::fromUtf8(c.text)) << c.low << " " << c.high;

    // The unit and the decimals follow from the raw count, before rounding. So 999999 stays in
    // thousands and gives "1000k", and 9.96 million, being under ten, keeps its decimal as
    // "10.0M", while 12.4 million loses it.
    const struct
    {
        qint64 count;
        const char *text;
    } tokens[] = {
        {-4, "-4"},
        {999, "999"},
        {1000, "1k"},
        {1499, "1k"},
        {1500, "2k"},
        {999999, "1000k"},
        {1000000, "1.0M"},
        {3400000, "3.4M"},
        {9960000, "10.0M"},
        {12400000, "12M"},
        {std::numeric_limits<qint64>::max(), "9223372036855M"},
    };
    for (const auto &c : tokens)
        EXPECT_EQ(tokensText(c.count), QString::fromUtf8(c.text)) << c.count;
}

TEST(TranscriptWords, FormattersIgnoreTheLocale)
{
    // A default-constructed QLocale copies the current default. German writes a decimal comma, so
    // a formatter that followed the locale would give "3,4M". EXPECT does not return on failure,
    // so the restore at the end runs either way and later tests keep their locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(tokensText(3400000), u"3.4M"_s);
    EXPECT_EQ(secondsText(3.44), u"3.4s"_s);
    QLocale::setDefault(before);
}

TEST(TranscriptWords, ToolFilterAndMembership)
{
    // Tool names match whatever their letter case, as "Bash" and "LS" show. Once an activity is
    // present the name is not consulted, even when that activity maps to no filter: "bash" with
    // "mcp" ends up with none.
    const struct
    {
        std::optional<QString> tool, activity;
        std::optional<Filter> filter;
    } cases[] = {
        {u"Bash"_s, std::nullopt, Filter::commands},
        {u"bash"_s, u"mcp"_s, std::nullopt}, // an activity alone decides
        {std::nullopt, u"test"_s, Filter::commands},
        {std::nullopt, u"search"_s, Filter::reads},
        {u"WebFetch"_s, std::nullopt, Filter::web},
        {u"my_PLEXUM_read"_s, std::nullopt, Filter::plexum}, // before "read"
        {u"apply_patch"_s, std::nullopt, Filter::edits},
        {u"LS"_s, std::nullopt, Filter::reads},
        {u"Task"_s, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {u"bash"_s, u"Command"_s, std::nullopt}, // activities compare exactly
    };
    for (const auto &c : cases) {
        const TranscriptEntry entry = tool(c.tool, c.activity);
        SCOPED_TRACE(c.tool.value_or(u"-"_s).toStdString() + "/" + c.activity.value_or(u"-"_s).toStdString());
        EXPECT_EQ(toolFilter(entry), c.filter);
        // An empty optional equals no filter value, so a tool without a filter must be in none of
        // these five, yet it still belongs to `all`.
        for (Filter f : {Filter::commands, Filter::edits, Filter::reads, Filter::plexum, Filter::web})
            EXPECT_EQ(entry.belongsTo(f), c.filter == f);
        EXPECT_TRUE(entry.belongsTo(Filter::all));
        EXPECT_FALSE(entry.belongsTo(Filter::said));
    }

    // Only "start" stays out of `all`. Kinds compare exactly, so "Said" is not `said`, but as an
    // unknown kind it is still listed under `all`.
    const struct
    {
        const char *kind;
        bool all, said;
    } kinds[] = {{"start", false, false}, {"said", true, true},   {"thought", true, true}, {"you", true, true},
                 {"plan", true, false},   {"asked", true, false}, {"Said", true, false}};
    for (const auto &c : kinds) {
        TranscriptEntry entry = tool(u"bash"_s); // a tool name counts only for tool entries
        entry.kind = QString::fromUtf8(c.kind);
        EXPECT_EQ(entry.belongsTo(Filter::all), c.all) << c.kind;
        EXPECT_EQ(entry.belongsTo(Filter::said), c.said) << c.kind;
        EXPECT_FALSE(entry.belongsTo(Filter::commands)) << c.kind;
    }
}

TEST(TranscriptWords, SummaryParts)
{
    // When a file gives the cut, the tail is the full path from the entry, not the piece found in
    // the summary, and blanks before the cut are dropped from the head. A command splits at its
    // first space: "git " has an empty tail, while "ls" has none at all.
    const struct
    {
        const char *summary;
        std::optional<QString> file, tool;
        const char *head;
        std::optional<QString> tail;
    } cases[] = {
        {"Edit src/app/main.c", u"src/app/main.c"_s, u"edit"_s, "Edit", u"src/app/main.c"_s},
        // The whole path is longer than the summary; its last component cuts.
        {"Edit src/app/main.c", u"/home/u/src/app/main.c"_s, u"edit"_s, "Edit src/app/", u"/home/u/src/app/main.c"_s},
        {"git status --short", std::nullopt, u"bash"_s, "git", u"status --short"_s},
        {"git ", std::nullopt, u"bash"_s, "git", u""_s},
        {"ls", std::nullopt, u"bash"_s, "ls", std::nullopt},
        // A path that is the whole summary is no cut; a command still splits.
        {"cat a.txt", u"cat a.txt"_s, u"bash"_s, "cat", u"a.txt"_s},
        {"Read notes", u""_s, u"read"_s, "Read notes", std::nullopt},
        {"Read \t x.h", u"lib/x.h"_s, u"read"_s, "Read", u"lib/x.h"_s},
    };
    for (const auto &c : cases) {
        TranscriptEntry entry = tool(c.tool);
        entry.summary = QString::fromUtf8(c.summary);
        entry.file = c.file;
        EXPECT_EQ(summaryParts(entry), (SummaryParts{QString::fromUtf8(c.head), c.tail})) << c.summary;
    }
    EXPECT_EQ(summaryParts(TranscriptEntry()), (SummaryParts{QString(), std::nullopt}));
}

TEST(TranscriptWords, BadgesAndFailures)
{
    // A non-zero exit code takes the badge ahead of line counts, while exit 0 lets the counts
    // show, with a missing side written as 0. Failure is judged apart from the badge: exit 2
    // without a state does not look failed, but the states "failed" and "declined" do.
    const struct
    {
        std::optional<qint64> exit, added, removed;
        std::optional<QString> state;
        std::optional<QString> badge;
        bool failed;
    } cases[] = {
        {0, 5, std::nullopt, std::nullopt, u"+5 \u22120"_s, false},
        {2, 5, 1, std::nullopt, u"exit 2"_s, false},
        {-9, std::nullopt, std::nullopt, u"failed"_s, u"exit -9"_s, true},
        {std::nullopt, std::nullopt, std::nullopt, u"declined"_s, u"declined"_s, true},
        {std::nullopt, std::nullopt, 4, u"running"_s, u"+0 \u22124"_s, false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        TranscriptEntry entry = tool(u"bash"_s);
        entry.exit = c.exit;
        entry.added = c.added;
        entry.removed = c.removed;
        entry.state = c.state;
        EXPECT_EQ(badgeText(entry), c.badge);
        EXPECT_EQ(looksFailed(entry), c.failed);
    }
}

TEST(TranscriptWords, DetailLines)
{
    TranscriptDetail detail;
    EXPECT_EQ(commandLine(detail), std::nullopt);
    EXPECT_TRUE(inputLines(detail).isEmpty());

    // QJsonObject keeps its keys sorted, so `limit` comes before `path` whatever the order here.
    // The command is left out of the input lines because commandLine already gives it.
    detail.input = QJsonObject{{u"path"_s, u"a.c"_s}, {u"command"_s, u"make"_s}, {u"limit"_s, 20}};
    EXPECT_EQ(commandLine(detail), u"make"_s);
    EXPECT_EQ(inputLines(detail), (QStringList{u"limit: 20"_s, u"path: a.c"_s}));

    detail.input = QJsonObject{{u"command"_s, QJsonArray{u"ls"_s}}, {u"cmd"_s, u"ls"_s}};
    EXPECT_EQ(commandLine(detail), std::nullopt); // a command that is no string does not fall back
    // `cmd` serves only when there is no `command` key. The empty `edits` array yields no line,
    // and other arrays are written out as JSON.
    detail.input = QJsonObject{{u"cmd"_s, u"ls -l"_s}, {u"edits"_s, QJsonArray{}}, {u"flags"_s, QJsonArray{1, true}}};
    EXPECT_EQ(commandLine(detail), u"ls -l"_s);
    EXPECT_EQ(inputLines(detail), (QStringList{u"flags: [1, true]"_s}));
}

TEST(TranscriptWords, CheckResults)
{
    // While a check runs, a known total gives "3 of 10"; without one the text falls back to "3
    // passed". After it ends the total is ignored and zero failures go unmentioned. Without a
    // count of passed tests, the verdict alone is used, even if a failure count exists.
    const struct
    {
        std::optional<bool> passed, running;
        std::optional<TestCount> tests;
        std::optional<QString> text;
    } cases[] = {
        {true, false, TestCount{7, 0, std::nullopt}, u"7 passed"_s},
        {false, std::nullopt, TestCount{7, 2, 9}, u"7 passed, 2 failed"_s},
        {std::nullopt, true, TestCount{3, std::nullopt, 10}, u"3 of 10"_s},
        {std::nullopt, true, TestCount{3, std::nullopt, std::nullopt}, u"3 passed"_s},
        {std::nullopt, true, std::nullopt, std::nullopt},
        {true, std::nullopt, TestCount{std::nullopt, 1, 2}, u"passed"_s},
        {false, false, std::nullopt, u"failed"_s},
        {std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        CheckStep step;
        step.passed = c.passed;
        step.running = c.running;
        step.tests = c.tests;
        EXPECT_EQ(resultText(step), c.text);
    }
}

} // namespace
} // namespace talvo
