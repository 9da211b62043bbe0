/*
 * Reads the runner's facts about a job out of JSON and derives a few figures and texts from them.
 * One table per record pairs JSON keys with members, and the decoders near the end run on those
 * tables. The facts object itself takes a detour: it is read into a wider local object, its
 * pipeline list is folded into a map of timings by stage id, and the rest is moved to the caller.
 * The timeline's clock and rows then draw on the sums, count words and link test defined here.
 */
#include "core/records/transcript/jobfacts.h"

#include "core/records/coding/fields.h"

#include <QStringList>

namespace talvo {

namespace {

// The value of "pipeline"; it exists only while the facts are read.
struct Pipeline
{
    // The four timing members of StageTiming plus the id. The id is held here because it becomes
    // the map key in JobFacts::stages and is not part of the timing.
    struct Stage
    {
        QString id;
        std::optional<QDateTime> started;
        std::optional<QDateTime> finished;
        std::optional<double> waited;
        std::optional<Span> estimate;
    };
    QList<Stage> stages;
};

// Declared ahead because the bodies use the tables and so can stand only after them.
void decodeJson(const QJsonValue &json, Pipeline::Stage &value);
void decodeJson(const QJsonValue &json, Pipeline &value);

// The strings are the keys as the JSON spells them. A member can be renamed without touching the
// data, but another string means another key is read. The same holds for the tables that follow.
const auto spanFields = recordFields<Span>(field("low", &Span::low), field("high", &Span::high));

const auto timingFields =
    recordFields<StageTiming>(field("started", &StageTiming::started), field("finished", &StageTiming::finished),
                              field("waited", &StageTiming::waited), field("estimate", &StageTiming::estimate));

const auto estimateFields = recordFields<JobEstimate>(
    field("low", &JobEstimate::low), field("high", &JobEstimate::high), field("basis", &JobEstimate::basis),
    field("samples", &JobEstimate::samples), field("firstGiven", &JobEstimate::firstGiven));

const auto countsFields = recordFields<ToolCounts>(
    field("read", &ToolCounts::read), field("search", &ToolCounts::search), field("edit", &ToolCounts::edit),
    field("command", &ToolCounts::command), field("test", &ToolCounts::test), field("plexum", &ToolCounts::plexum),
    field("web", &ToolCounts::web), field("mcp", &ToolCounts::mcp));

const auto lineDiffFields =
    recordFields<LineDiff>(field("added", &LineDiff::added), field("removed", &LineDiff::removed));

const auto toolFields = recordFields<JobTool>(field("tool", &JobTool::tool), field("kind", &JobTool::kind),
                                              field("summary", &JobTool::summary), field("state", &JobTool::state),
                                              field("started", &JobTool::started), field("seconds", &JobTool::seconds));

const auto groupFields = recordFields<ActivityGroup>(
    field("id", &ActivityGroup::id), field("title", &ActivityGroup::title), field("state", &ActivityGroup::state),
    field("started", &ActivityGroup::started), field("finished", &ActivityGroup::finished),
    field("counts", &ActivityGroup::counts), field("files", &ActivityGroup::files), field("diff", &ActivityGroup::diff),
    field("tools", &ActivityGroup::tools));

const auto activityFields =
    recordFields<JobActivity>(field("counts", &JobActivity::counts), field("groups", &JobActivity::groups));

const auto usageFields =
    recordFields<JobUsage>(field("input", &JobUsage::input), field("output", &JobUsage::output),
                           field("cacheRead", &JobUsage::cacheRead), field("cacheWrite", &JobUsage::cacheWrite),
                           field("costUsd", &JobUsage::costUsd), field("priced", &JobUsage::priced));

const auto shareFields = recordFields<WindowShare>(field("fiveHour", &WindowShare::fiveHour),
                                                   field("sevenDay", &WindowShare::sevenDay),
                                                   field("estimate", &WindowShare::estimate));

const auto testCountFields = recordFields<TestCount>(
    field("passed", &TestCount::passed), field("failed", &TestCount::failed), field("total", &TestCount::total));

const auto stepFields = recordFields<CheckStep>(
    field("command", &CheckStep::command), field("passed", &CheckStep::passed), field("seconds", &CheckStep::seconds),
    field("running", &CheckStep::running), field("tests", &CheckStep::tests));

const auto failingFields =
    recordFields<FailingTest>(field("test", &FailingTest::test), field("message", &FailingTest::message));

const auto roundFields = recordFields<CheckRound>(
    field("round", &CheckRound::round), field("steps", &CheckRound::steps), field("failing", &CheckRound::failing));

const auto findingFields = recordFields<JobScan::Finding>(field("file", &JobScan::Finding::file),
                                                          field("line", &JobScan::Finding::line),
                                                          field("rule", &JobScan::Finding::rule));

const auto scanFields = recordFields<JobScan>(field("ran", &JobScan::ran), field("clean", &JobScan::clean),
                                              field("commits", &JobScan::commits), field("files", &JobScan::files),
                                              field("seconds", &JobScan::seconds), field("reason", &JobScan::reason),
                                              field("findings", &JobScan::findings));

const auto fileFields = recordFields<JobDiff::File>(field("path", &JobDiff::File::path),
                                                    field("added", &JobDiff::File::added),
                                                    field("removed", &JobDiff::File::removed));

const auto diffFields = recordFields<JobDiff>(field("files", &JobDiff::files), field("added", &JobDiff::added),
                                              field("removed", &JobDiff::removed), field("byFile", &JobDiff::byFile));

// Reads one entry of the pipeline list. A timing key added here also has to be copied in
// decodeFacts, or it is read and then dropped.
const auto stageFields = recordFields<Pipeline::Stage>(
    field("id", &Pipeline::Stage::id), field("started", &Pipeline::Stage::started),
    field("finished", &Pipeline::Stage::finished), field("waited", &Pipeline::Stage::waited),
    field("estimate", &Pipeline::Stage::estimate));

const auto pipelineFields = recordFields<Pipeline>(field("stages", &Pipeline::stages));

// The facts' keys with "pipeline" beside them, read in one walk over the job object;
// "pipeline" is then folded into `stages`.
struct FactsObject : JobFacts
{
    std::optional<Pipeline> pipeline;
};

// Leniency is set key by key: a malformed "usage" leaves usage absent while "activity" and the
// rest are still read. The keys match JobFacts::Keys in name and order, so a new fact belongs in
// both places. `stages` has no entry because decodeFacts fills it from "pipeline".
const auto factsFields = recordFields<FactsObject>(
    field("activity", &JobFacts::activity).lenient(), field("usage", &JobFacts::usage).lenient(),
    field("windowShare", &JobFacts::windowShare).lenient(), field("estimate", &JobFacts::estimate).lenient(),
    field("checks", &JobFacts::checks).lenient(), field("scan", &JobFacts::scan).lenient(),
    field("diff", &JobFacts::diff).lenient(), field("context", &JobFacts::context).lenient(),
    field("pipeline", &FactsObject::pipeline).lenient());

void decodeJson(const QJsonValue &json, Pipeline::Stage &value) { stageFields.decode(json, value); }
void decodeJson(const JsonView &json, Pipeline::Stage &value) { stageFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Pipeline &value) { pipelineFields.decode(json, value); }
void decodeJson(const JsonView &json, Pipeline &value) { pipelineFields.decode(json, value); }

// One sort of tool call with its singular and plural. The pointer to member lets parts() walk all
// sorts in a loop.
struct CountWord
{
    std::optional<qint64> ToolCounts::*count;
    const char *one;
    const char *many;
};

// The order here is the order in which the counts are shown. A new member of ToolCounts stays out
// of parts() and text() until it has a line here.
constexpr CountWord countWords[] = {
    {&ToolCounts::read, "read", "read"},
    {&ToolCounts::search, "search", "searches"},
    {&ToolCounts::edit, "edit", "edits"},
    {&ToolCounts::command, "command", "commands"},
    {&ToolCounts::test, "test run", "test runs"},
    {&ToolCounts::plexum, "Plexum", "Plexum"},
    {&ToolCounts::web, "web", "web"},
    {&ToolCounts::mcp, "MCP", "MCP"},
};

} // namespace

// Absent, zero and negative counts are all left out. With read 1, search 2 and edit 0 the result
// is (1, "read"), (2, "searches").
QList<QPair<qint64, QString>> ToolCounts::parts() const
{
    QList<QPair<qint64, QString>> parts;
    for (const CountWord &entry : countWords) {
        const std::optional<qint64> &count = this->*entry.count;
        if (count && *count > 0)
            parts.append({*count, QLatin1StringView(*count == 1 ? entry.one : entry.many)});
    }
    return parts;
}

// Built on parts(), so it has the same order and the same omissions. The empty result matters to
// TimelineModel::stageRow, which takes it as having no counts to show.
std::optional<QString> ToolCounts::text() const
{
    QStringList pieces;
    for (const auto &[count, word] : parts())
        pieces << QString::number(count) + QLatin1Char(' ') + word;
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(QStringLiteral(" \u00b7 "));
}

std::optional<qint64> JobUsage::tokens() const
{
    // Stays unset until the first count turns up, which keeps "nothing reported" apart from a
    // reported 0: input 0 alone gives 0, while four absent counts give none.
    std::optional<qint64> total;
    for (const auto &count : {input, output, cacheRead, cacheWrite}) {
        if (count)
            total = total.value_or(0) + *count;
    }
    return total;
}

// JobClock::make takes this sum off the job's run time. A stage without a wait adds 0, so waits of
// 120 s, none and 60 s make 180 s.
double JobFacts::totalWaited() const
{
    double total = 0;
    for (const StageTiming &timing : stages)
        total += timing.waited.value_or(0);
    return total;
}

// Tests the address twice, first as written and then as parsed, and hands back the parsed form
// only when both agree. Absent text gives none.
std::optional<QUrl> gitHubWebURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Strict parsing turns a malformed address into an invalid URL instead of mending it.
    const QUrl url(*text, QUrl::StrictMode);
    // Scheme and host are compared as written: no case folding, no subdomains.
    static const QLatin1StringView origin("https://github.com");
    if (!url.isValid() || !text->startsWith(origin))
        return std::nullopt;
    // The prefix alone would also match a longer host that begins the same way, such as one going
    // on with ".example". What follows the host must therefore be nothing at all or the start of a
    // path, query, fragment or port.
    const QStringView rest = QStringView(*text).sliced(origin.size());
    if (!rest.isEmpty() && !QStringView(u"/?#:").contains(rest.front()))
        return std::nullopt;
    // A colon can also open a password: in "github.com:x@other" the text before "@" is user info
    // and the host is "other". The written form passes the tests above, and only the parsed host
    // tells the two apart.
    if (url.scheme() != QLatin1StringView("https") || url.host() != QLatin1StringView("github.com"))
        return std::nullopt;
    return url;
}

// Ties each type to its table above. JobFacts is not in the list because folding the pipeline
// needs the code of its own below.
TALVO_JSON_FROM_FIELDS(Span, spanFields)
TALVO_JSON_FROM_FIELDS(StageTiming, timingFields)
TALVO_JSON_FROM_FIELDS(JobEstimate, estimateFields)
TALVO_JSON_FROM_FIELDS(ToolCounts, countsFields)
TALVO_JSON_FROM_FIELDS(LineDiff, lineDiffFields)
TALVO_JSON_FROM_FIELDS(JobTool, toolFields)
TALVO_JSON_FROM_FIELDS(ActivityGroup, groupFields)
TALVO_JSON_FROM_FIELDS(JobActivity, activityFields)
TALVO_JSON_FROM_FIELDS(JobUsage, usageFields)
TALVO_JSON_FROM_FIELDS(WindowShare, shareFields)
TALVO_JSON_FROM_FIELDS(TestCount, testCountFields)
TALVO_JSON_FROM_FIELDS(CheckStep, stepFields)
TALVO_JSON_FROM_FIELDS(FailingTest, failingFields)
TALVO_JSON_FROM_FIELDS(CheckRound, roundFields)
TALVO_JSON_FROM_FIELDS(JobScan::Finding, findingFields)
TALVO_JSON_FROM_FIELDS(JobScan, scanFields)
TALVO_JSON_FROM_FIELDS(JobDiff::File, fileFields)
TALVO_JSON_FROM_FIELDS(JobDiff, diffFields)

namespace {

// One body for both JSON forms. It decodes into a local object and assigns `value` whole at the
// end, so nothing that `value` held before is mixed with the new facts.
template<class Json>
void decodeFacts(const Json &json, JobFacts &value)
{
    FactsObject facts;
    factsFields.decode(json, facts);
    if (facts.pipeline) {
        // Stages are taken in list order and insert() replaces, so of two entries with one id the
        // later wins: waits of 60 s and then 90 s leave 90 s, not 150 s.
        for (const Pipeline::Stage &stage : facts.pipeline->stages) {
            // Filled by position, so this must follow the member order of StageTiming. `started`
            // and `finished` share a type, and swapping them would still compile.
            const StageTiming timing{stage.started, stage.finished, stage.waited, stage.estimate};
            // A stage without any timing leaves no entry and keeps an earlier one of its id.
            if (timing != StageTiming())
                facts.stages.insert(stage.id, timing);
        }
    }
    // The cast moves the JobFacts part alone; the raw pipeline ends with the local object.
    value = std::move(static_cast<JobFacts &>(facts));
}

} // namespace

void decodeJson(const QJsonValue &json, JobFacts &value) { decodeFacts(json, value); }

void decodeJson(const JsonView &json, JobFacts &value) { decodeFacts(json, value); }

} // namespace talvo
