/*
 * Checks how JSON about a job's transcript and facts is decoded, above all how much a bad value
 * costs. An optional field, a page entry or a top-level fact is dropped on its own, while a page
 * without a list of entries or an event without its job throws a decode error. Much of the input
 * comes from one fixture, which the tests decode as it is and then with single paths changed, to
 * see what survives. The tables cover the texts and sums made from decoded values, and which links
 * count as GitHub web pages.
 */
#include "core/records/transcript/transcript.h"
#include "core/records/transcript/jobfacts.h"

#include "apitesting.h"
#include "recordtesting.h"

namespace talvo {
namespace {

using namespace test;

// Takes one top-level part of the shared fixture. Several tests rest on the exact entries and
// stages in it, so an edit there can change the numbers expected here.
QJsonValue data(const char *key) { return fixture("transcript.json").value(QLatin1StringView(key)); }

// Keeps the page order, so one comparison shows which entries survived and that they were not
// reordered.
QList<qint64> numbers(const TranscriptPage &page)
{
    QList<qint64> n;
    for (const TranscriptEntry &entry : page.entries)
        n << entry.n;
    return n;
}

// The fixture page is a bare list. The same list wrapped in an object with "next" must give the
// same entries, but only the wrapped form can carry the next number.
TEST(Transcript, PagesKeepTheirGoodEntries)
{
    const QByteArray bare = serializeJson(data("page"));
    const TranscriptPage page = TranscriptPage::parse(bare);
    EXPECT_EQ(numbers(page), (QList<qint64>{1, 2, 5}));
    EXPECT_EQ(page.next, std::nullopt);

    // Position and entry number differ, as bad entries are dropped: position 1 holds number 2, and
    // position 2 holds number 5.
    const TranscriptEntry &tool = page.entries[1];
    EXPECT_EQ(tool.exit, std::nullopt); // the text "3" costs only the exit status
    EXPECT_EQ(tool.seconds, 12.5);
    EXPECT_EQ(tool.file, QStringLiteral("Tests/UploadTests.swift"));
    EXPECT_EQ(tool.todos, (QList<TranscriptEntry::Todo>{{QStringLiteral("a"), std::nullopt}}));
    const TranscriptEntry &said = page.entries[2];
    EXPECT_EQ(said.at, std::nullopt);
    EXPECT_EQ(said.todos, QList<TranscriptEntry::Todo>()); // all bad: empty, not absent
    EXPECT_EQ(said.answer, QStringLiteral("ok"));

    const QByteArray wrapped = "{\"next\":40,\"entries\":" + bare + "}";
    const TranscriptPage second = TranscriptPage::parse(wrapped);
    EXPECT_EQ(second.next, 40);
    EXPECT_EQ(numbers(second), (QList<qint64>{1, 2, 5}));

    // The frame of a page is strict, unlike its entries: a missing or wrongly typed list, a "next"
    // given as text, a root of another type or unfinished JSON throws instead of passing for an
    // empty page.
    for (const char *bad : {R"({"next":40})", R"({"next":"40","entries":[]})", R"({"entries":{}})", "null", "5",
                            "\"page\"", "[{\"n\":1,", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TranscriptPage::parse(QByteArray(bad)), DecodeError);
    }
    EXPECT_TRUE(TranscriptPage::parse(R"({"entries":[]})").entries.isEmpty());
}

// Input, output and diff are read apart, so a wrong type in one leaves the others. Within the
// output the loss is whole: a line count given as text drops the output, not just the count. In
// the diff only the bad item goes, unless the diff is no list at all.
TEST(Transcript, DetailsNeverFailForTheirContent)
{
    const TranscriptDetail detail = TranscriptDetail::parse(serializeJson(data("detail")));
    ASSERT_TRUE(detail.input.has_value());
    EXPECT_EQ(detail.input->value(QLatin1StringView("timeout")).toDouble(), 600);
    EXPECT_EQ(detail.output->lines, 120);
    ASSERT_TRUE(detail.diff.has_value());
    ASSERT_EQ(detail.diff->size(), 2); // the item without a patch is dropped
    EXPECT_EQ(detail.diff->at(1).path, std::nullopt);

    const QJsonValue inner = data("detail").toObject().value(QLatin1StringView("detail"));
    // Wraps the changed part again, since parse looks for it under the "detail" key.
    auto parse = [](const QJsonValue &detailValue) {
        return TranscriptDetail::parse(serializeJson(QJsonObject{{QStringLiteral("detail"), detailValue}}));
    };
    const TranscriptDetail arrayInput = parse(edited(inner, "input", QJsonArray{1}));
    EXPECT_FALSE(arrayInput.input.has_value());
    EXPECT_TRUE(arrayInput.output.has_value());
    EXPECT_TRUE(arrayInput.diff.has_value());
    const TranscriptDetail textLines = parse(edited(inner, "output.lines", QJsonValue(QStringLiteral("12"))));
    EXPECT_FALSE(textLines.output.has_value());
    EXPECT_TRUE(textLines.input.has_value());
    EXPECT_FALSE(parse(edited(inner, "diff", QJsonValue(QStringLiteral("none")))).diff.has_value());

    // Valid JSON without a usable detail equals a default TranscriptDetail; only text that is not
    // JSON throws.
    for (const char *empty : {"{}", R"({"detail":5})", R"({"detail":null})", "[]", "null", "\"x\""})
        EXPECT_EQ(TranscriptDetail::parse(QByteArray(empty)), TranscriptDetail{}) << empty;
    EXPECT_THROW(TranscriptDetail::parse("{detail"), DecodeError);
}

// A missing or wrongly typed job fails the event, and the failure names that key. Other fields go
// alone: the entry {"n":7} has no kind and is dropped whole, while the event keeps its own n and
// append.
TEST(Transcript, EventsNeedOnlyTheirJob)
{
    const auto event = fromJson<TranscriptEvent>(json(R"({"job":"j1","entry":{"n":7},"n":7,"append":" more"})"));
    EXPECT_EQ(event.job, QStringLiteral("j1"));
    EXPECT_EQ(event.entry, std::nullopt);
    EXPECT_EQ(event.n, 7);
    EXPECT_EQ(event.append, QStringLiteral(" more"));
    const auto entry = fromJson<TranscriptEvent>(json(R"({"job":"j1","entry":{"n":7,"kind":"said"},"n":"x"})"));
    EXPECT_EQ(entry.entry->kind, QStringLiteral("said"));
    EXPECT_EQ(entry.n, std::nullopt);
    EXPECT_EQ(decodeFailure<TranscriptEvent>(json(R"({"n":7,"append":"x"})")), "job");
    EXPECT_EQ(decodeFailure<TranscriptEvent>(json(R"({"job":7})")), "job");
}

// Numbers get up to 15 significant digits: 999999999999999 has 15 and stays whole,
// 1000000000000000 has 16 and turns into "1e+15". Strings lose their quotes even inside lists and
// objects, and object keys come out sorted, as QJsonObject keeps them.
TEST(Transcript, JsonValueText)
{
    const struct
    {
        const char *value;
        const char *text;
    } cases[] = {
        {"3", "3"},
        {"-12", "-12"},
        {"-0.0", "0"},
        {"2.5", "2.5"},
        {"0.1", "0.1"},
        {"999999999999999", "999999999999999"},
        {"1000000000000000", "1e+15"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"\"x y\"", "x y"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"({"b":1,"a":[1,"x",null]})", "{a: [1, x, null], b: 1}"},
        {R"([{"k":"v"},[true]])", "[{k: v}, [true]]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonValueText(json(c.value)).toStdString(), c.text) << c.value;
}

TEST(JobFacts, ReadsEveryKeyOnItsOwn)
{
    const JobFacts facts = fromJson<JobFacts>(data("facts"));
    // Stops the test when a part is missing, because the lines below dereference these optionals.
    ASSERT_TRUE(facts.activity && facts.usage && facts.windowShare && facts.estimate && facts.checks && facts.scan
                && facts.diff && facts.context);
    // Larger than 4294967295, the most an unsigned 32-bit number holds, so the count needs 64 bits
    // all the way.
    EXPECT_EQ(facts.usage->cacheRead, 5000000000LL);
    EXPECT_EQ(facts.checks->at(0).steps.at(0).tests->failed, 2);
    EXPECT_EQ(facts.scan->findings->at(0).rule, QStringLiteral("aws-key"));

    // The last stage of an id wins; a stage without timing leaves nothing.
    EXPECT_EQ(facts.stages.keys(),
              (QList<QString>{QStringLiteral("prepare"), QStringLiteral("review"), QStringLiteral("work")}));
    // Work occurs twice in the pipeline, with waits of 5 and 9. The later entry replaces the
    // earlier one, so the total is 9 and not 14. Review's wait of 0 is a known value and still
    // makes an entry.
    EXPECT_EQ(facts.stages.value(QStringLiteral("work")), (StageTiming{std::nullopt, std::nullopt, 9.0, std::nullopt}));
    EXPECT_EQ(facts.stages.value(QStringLiteral("review")).waited, 0.0);
    EXPECT_EQ(facts.totalWaited(), 9.0);

    // The parts that are written round trip.
    const QJsonObject object = data("facts").toObject();
    // Decoding and writing back must give the fixture's JSON again, so a key lost, added or
    // renamed on the way fails here.
    EXPECT_EQ(reencode<JobActivity>(object.value(QLatin1StringView("activity"))),
              object.value(QLatin1StringView("activity")));
    EXPECT_EQ(reencode<QList<CheckRound>>(object.value(QLatin1StringView("checks"))),
              object.value(QLatin1StringView("checks")));
    EXPECT_EQ(reencode<JobEstimate>(object.value(QLatin1StringView("estimate"))),
              object.value(QLatin1StringView("estimate")));
}

// Each case spoils one path, and the loss must stop at the top-level fact that holds it: a tool
// without a summary costs the whole activity but not the usage. In the pipeline, one bad stage
// costs all stages.
TEST(JobFacts, ABadValueCostsOnlyItsKey)
{
    const QJsonValue facts = data("facts");
    const JobFacts whole = fromJson<JobFacts>(facts);
    const struct
    {
        // Numbers in the dotted path are list positions, as in checks.0.steps.
        const char *path;
        // std::nullopt removes the key, whereas a default QJsonValue sets it to JSON null.
        std::optional<QJsonValue> value;
        bool stagesLost = false; // the top-level key of the path is the one field expected to go
    } cases[] = {
        {"activity.counts.read", QJsonValue(QStringLiteral("1"))},
        {"activity.groups.0.tools.0.summary", std::nullopt},
        {"estimate.high", std::nullopt},
        {"estimate.firstGiven.high", std::nullopt},
        {"checks.0.steps", std::nullopt},
        {"usage.input", QJsonValue(1.5)},
        {"scan.findings.0.file", QJsonValue()},
        {"context", QJsonValue(3)},
        {"pipeline.stages", std::nullopt, true},
        {"pipeline", QJsonValue(), true},
        {"pipeline.stages.2.id", std::nullopt, true},
        {"pipeline.stages.3.estimate.high", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const JobFacts read = fromJson<JobFacts>(edited(facts, c.path, c.value));
        const QString key = QString::fromLatin1(c.path).section(QLatin1Char('.'), 0, 0);
        // Checks both directions: the fact the path starts with must be gone, and the others must
        // still be there. "pipeline" matches none of the names below, so its cases demand that all
        // of them stay; the stages are checked apart.
        auto expectLost = [&](const char *name, bool lost) { EXPECT_EQ(lost, key == QLatin1StringView(name)) << name; };
        expectLost("activity", !read.activity);
        expectLost("usage", !read.usage);
        expectLost("estimate", !read.estimate);
        expectLost("checks", !read.checks);
        expectLost("scan", !read.scan);
        expectLost("context", !read.context);
        EXPECT_EQ(read.stages.isEmpty(), c.stagesLost);
        // No case touches these two, so they must equal those of the unchanged facts.
        EXPECT_EQ(read.windowShare, whole.windowShare);
        EXPECT_EQ(read.diff, whole.diff);
    }
    // A round without steps fails, one with an empty list of steps does not.
    EXPECT_TRUE(fromJson<JobFacts>(edited(facts, "checks.0.steps", QJsonArray())).checks.has_value());
    // A later stage with only its id keeps the earlier entry of that id.
    const QJsonValue onlyId = edited(facts, "pipeline.stages.4", json(R"({"id":"work"})"));
    // Position 4 held the later work entry with its wait of 9. Without timing it replaces nothing,
    // and the earlier 5 stays.
    EXPECT_EQ(fromJson<JobFacts>(onlyId).stages.value(QStringLiteral("work")).waited, 5.0);

    EXPECT_EQ(fromJson<JobFacts>(json(R"({"id":"j1","question":null})")), JobFacts{});
    EXPECT_EQ(decodeFailure<JobFacts>(json("[]")), "");
}

TEST(JobFacts, CountsTokensAndLinks)
{
    // The parts have a fixed order whatever the order of the JSON keys: "test" comes first in one
    // input and is written after the commands. Zero and negative counts are left out, and with no
    // part left there is no text. Searches, edits, commands and test runs have a plural; read, web
    // and MCP keep one form.
    const struct
    {
        const char *counts;
        std::optional<QString> text;
    } counts[] = {
        {R"({"read":1,"search":2,"test":0,"web":3})", QStringLiteral("1 read \u00b7 2 searches \u00b7 3 web")},
        {R"({"read":5})", QStringLiteral("5 read")},
        {R"({"test":1,"edit":1,"command":1,"mcp":1})",
         QStringLiteral("1 edit \u00b7 1 command \u00b7 1 test run \u00b7 1 MCP")},
        {R"({"test":2,"edit":2,"command":12,"plexum":2})",
         QStringLiteral("2 edits \u00b7 12 commands \u00b7 2 test runs \u00b7 2 Plexum")},
        {R"({"search":-1,"edit":0})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto &c : counts)
        EXPECT_EQ(fromJson<ToolCounts>(json(c.counts)).text(), c.text) << c.counts;

    // Tokens are the sum of four kinds: 1 + 2 + 3 + 4 = 10. One known kind is enough, so an output
    // of 0 gives 0, while a usage with only a cost gives no number.
    const struct
    {
        const char *usage;
        std::optional<qint64> tokens;
    } usages[] = {
        {R"({"output":0})", 0},
        {R"({"costUsd":1.5,"priced":"plan"})", std::nullopt},
        {R"({"input":1,"output":2,"cacheRead":3,"cacheWrite":4})", 10},
        {R"({"cacheRead":5000000000,"input":1})", 5000000001LL},
    };
    for (const auto &c : usages)
        EXPECT_EQ(fromJson<JobUsage>(json(c.usage)).tokens(), c.tokens) << c.usage;

    // The host must be exactly github.com, so subdomains and a user name before it are refused, as
    // are plain http and a space in the path. The bare host without a path is accepted.
    const struct
    {
        std::optional<QString> text;
        bool link;
    } links[] = {
        {QStringLiteral("https://github.com/brindle/talvo/pull/41?tab=files"), true},
        {QStringLiteral("https://github.com"), true},
        {QStringLiteral("http://github.com/brindle/talvo/pull/41"), false},
        {QStringLiteral("https://api.github.com/repos/brindle/talvo"), false},
        {QStringLiteral("https://raw.githubusercontent.com/brindle/talvo/x"), false},
        {QStringLiteral("https://github.com.evil.example/x"), false},
        {QStringLiteral("https://GitHub.com/brindle/talvo"), false},
        {QStringLiteral("HTTPS://github.com/brindle/talvo"), false},
        {QStringLiteral("https://user@github.com/brindle/talvo"), false},
        {QStringLiteral("github.com/brindle/talvo"), false},
        {QStringLiteral("https://github.com/a b"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const auto &c : links) {
        SCOPED_TRACE(c.text ? c.text->toStdString() : "none");
        const auto url = gitHubWebURL(c.text);
        EXPECT_EQ(url.has_value(), c.link);
        if (url) {
            // The URL must give back the very text it came from. QUrl lower-cases the scheme and
            // host, so the two texts with capitals could not meet this.
            EXPECT_EQ(url->toString(), *c.text);
        }
    }
}

} // namespace
} // namespace talvo
