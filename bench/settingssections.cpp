// What the runner-backed settings sections cost: loads that bring nothing new must send only
// reads and touch no row (counted), and the memory page must reconcile one changed memory
// among many rows with wrapped quotes within a frame.
#include "core/feed/feedstore.h"
#include "core/feed/followedrunner.h"
#include "core/settings/memorymodel.h"
#include "core/settings/routinesmodel.h"
#include "core/settings/sharingmodel.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "ui/settings/memorysettingsview.h"
#include "ui/settings/routinessection.h"
#include "ui/settings/sharingsettingsview.h"

#include <QApplication>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// A JSON array of routines that differ only in id and name: a count of 2 gives r0 and r1, and 0
// gives an empty array. The comma goes before each item but the first, so none trails.
QByteArray routines(int count)
{
    QByteArray list = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            list += ',';
        list += R"({"id":"r)" + QByteArray::number(i) + R"(","name":"Routine )" + QByteArray::number(i)
            + R"(","repo":"acme/web","kind":"task","task":"t","when":"Weekdays 9:00","zone":"UTC","enabled":true})";
    }
    return list + "]";
}

// Three keyed loads in a row (the feed hearing that routines changed) that bring the same list.
void pollsWithNoChange(benchmark::State &state)
{
    test::FakeRunner runner;
    // The answer is built once and registered before the source gets the runner's address, so the
    // first load and every later one receive the same bytes.
    runner.on("GET", "/v1/routines", test::FakeAnswer::json(200, routines(20)));
    FeedStore store;
    FollowedRunner source(store);
    source.setURL(runner.base().toString());
    RoutinesModel model(source, store);
    RoutinesSection section(model);
    section.resize(600, 900);
    section.show();
    // The first list does fill the rows, so the counting below starts only once it is there.
    test::waitUntil([&] { return model.routines().has_value(); });
    int answers = 0;
    QObject::connect(&model, &RoutinesModel::changed, &section, [&answers] { ++answers; });
    // Both totals run over the whole benchmark and are not reset between iterations.
    qint64 touched = 0;
    qint64 polls = 0;
    for (auto _ : state) {
        for (int poll = 0; poll < 3; ++poll) {
            // Read before the edit, so that an answer counts as new however soon it comes after
            // the edit.
            const int before = answers;
            // Raising routineChanges is what asks for the load: the number is new each time while
            // the list stays the same. The lambda's state is the feed's and hides the benchmark's.
            store.edit(FeedArea::settings, [](FeedState &state) { ++state.settings.routineChanges; });
            test::waitUntil([&] { return answers > before; });
            const SetCard::Changes changes = section.lastChanges();
            // Any kind of change counts as a touch, so a row that is merely moved or rewritten
            // with equal text would show in the total.
            touched += changes.added + changes.updated + changes.removed + changes.moved;
            ++polls;
        }
    }
    // Goes through every request the runner recorded, the first load included, and adds 1 for each
    // whose method is not GET.
    qint64 writes = 0;
    for (const test::RecordedRequest &request : runner.requests())
        writes += request.method != "GET";
    state.counters["polls"] = double(polls);
    state.counters["rows touched"] = double(touched);
    state.counters["requests other than GET"] = double(writes);
}
// The fixed count makes the totals comparable between runs: 3 iterations of 3 polls report 9
// polls.
BENCHMARK(pollsWithNoChange)->Iterations(3)->Unit(benchmark::kMillisecond);

// The sharing page's polls while nothing changes on the runner: sharing on, two guests, two
// accounts. Each poll reads the record, the grants and the shares.
void sharingPollsWithNoChange(benchmark::State &state)
{
    test::FakeRunner runner;
    runner.on(
        "GET", "/v1/talvid/sharing/mac",
        test::FakeAnswer::json(200,
                               R"({"settings":{"on":true,"when":["away"],"who":"everyone","people":[],"allowed":[],)"
                               R"("jobsAtOnce":2,"size":"small","work":"any","maxMinutes":60},"ready":true,"jobs":[)"
                               R"({"correlationId":"g1","fromOwner":"mia","title":"Fix login","repo":"acme/web",)"
                               R"("agent":"claude","started":"2026-03-02T09:48:00Z","state":"running"},)"
                               R"({"correlationId":"g2","fromOwner":"al","title":"Review","repo":"acme/api",)"
                               R"("agent":"codex","started":"2026-03-02T09:30:00Z","state":"running"}],)"
                               R"("week":{"jobs":3,"wallSeconds":3900,"costCents":0}})"));
    runner.on(
        "GET", "/v1/talvid/sharing/grants",
        test::FakeAnswer::json(200,
                               R"({"grants":[{"id":"g1","label":"API","account":"api","who":"everyone","share":20,)"
                               R"("extra":0,"budgetCents":40000,"resetsDay":1,"resets":"2026-04-01T00:00:00Z",)"
                               R"("limitCents":0,"usedCents":{"mia":500}}],"accounts":[)"
                               R"({"id":"api","agent":"claude","name":"API","plan":"api"},)"
                               R"({"id":"max","agent":"claude","name":"Max","plan":"max","why":"No."}],"key":true})"));
    runner.on("GET", "/v1/talvid/sharing/shared", test::FakeAnswer::json(200, R"({"shares":[],"takesShares":true})"));
    FeedStore store;
    FollowedRunner source(store);
    source.setURL(runner.base().toString());
    // Stands in for the workspace with fixed answers. Its two tasks finish at once, so they add no
    // requests and no waiting to a poll.
    SharingModel::Workspace workspace;
    workspace.name = [] { return std::optional<QString>(u"Acme"_s); };
    workspace.ownOwner = [] { return std::optional<QString>(u"me"_s); };
    workspace.members = [] { return QList<SphereMember>(); };
    workspace.refresh = []() -> QCoro::Task<> { co_return; };
    workspace.publishCard = [](bool) -> QCoro::Task<> { co_return; };
    SharingModel model(source, store, std::move(workspace));
    // The clock stands at 10:00 UTC, 12 minutes after the first guest's job started and 30 after
    // the second's. A time worked out from it is the same on each poll, so the passing of real
    // time cannot alter a row.
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    SharingSettingsView view(model, [now] { return now; });
    view.resize(560, 900);
    view.show();
    // Counts loads by their request for the shares, which each load makes once. It scans the whole
    // record again on each call, so its cost grows a little with the polls.
    const auto loads = [&runner] {
        qsizetype count = 0;
        for (const test::RecordedRequest &request : runner.requests())
            count += request.target == "/v1/talvid/sharing/shared";
        return count;
    };
    // Leaves the first load out of the count: its request for the shares must have arrived, and
    // the events then pending are handled, before polling starts.
    test::waitUntil([&] { return loads() == 1; });
    QApplication::processEvents();
    qint64 touched = 0;
    qint64 polls = 0;
    for (auto _ : state) {
        for (int poll = 0; poll < 3; ++poll) {
            const qsizetype before = loads();
            // Fresh for each poll and captured by reference below, so the connection must not
            // outlive this pass of the loop.
            SetCard::Changes changes;
            // One poll may signal more than once, and lastChanges tells only of the latest
            // refresh, so the changes are summed at each signal instead of being read once at the
            // end.
            QObject::connect(&model, &SharingModel::changed, &view, [&] {
                const SetCard::Changes last = view.lastChanges();
                changes.added += last.added;
                changes.updated += last.updated;
                changes.removed += last.removed;
                changes.moved += last.moved;
            });
            // Asks the loader directly, where the routines benchmark goes through the feed. The
            // count in before is taken first, so the wait ends only on a request made by this
            // reload.
            model.loader().reload();
            test::waitUntil([&] { return loads() > before; });
            QApplication::processEvents();
            QObject::disconnect(&model, &SharingModel::changed, &view, nullptr);
            touched += changes.added + changes.updated + changes.removed + changes.moved;
            ++polls;
        }
    }
    // As with the routines, this covers the whole record, from the first load to the last poll.
    qint64 writes = 0;
    for (const test::RecordedRequest &request : runner.requests())
        writes += request.method != "GET";
    state.counters["polls"] = double(polls);
    state.counters["rows touched"] = double(touched);
    state.counters["requests other than GET"] = double(writes);
}
BENCHMARK(sharingPollsWithNoChange)->Iterations(3)->Unit(benchmark::kMillisecond);

// Builds the list in memory, with no runner involved. Ids come from the index, s0 on for
// suggestions and m0 on for memories, so they are unique within each kind and stay the same when a
// text changes.
RunnerMemoryList memoryPage(int suggestions, int quotesEach, int memories)
{
    RunnerMemoryList list;
    // Long enough to need wrapping; it serves both as each source's quote and as each memory's
    // text.
    const QString quote = u"we always run the linter before pushing, and the formatter too, since the review bot "
                          u"flags every stray space and that holds the merge for a day"_s;
    for (int i = 0; i < suggestions; ++i) {
        RunnerMemorySuggestion suggestion;
        suggestion.id = u"s"_s + QString::number(i);
        suggestion.repo = u"acme/web"_s;
        suggestion.title = u"Run the linter first "_s + QString::number(i);
        suggestion.text = u"Before every push."_s;
        suggestion.from = u"From 2 conversations"_s;
        for (int q = 0; q < quotesEach; ++q)
            suggestion.sources.append({quote, u"Conversation of May "_s + QString::number(q + 1),
                                       QUrl(u"https://example.com/c/"_s + QString::number(q))});
        list.suggestions.append(suggestion);
    }
    for (int i = 0; i < memories; ++i) {
        RunnerMemory memory;
        memory.id = u"m"_s + QString::number(i);
        // Every third memory has no repository; the others spread over seven names. Memory 3 has
        // none, memory 8 gets acme/repo-1 (8 % 7 = 1), and memory 100 gets acme/repo-2.
        memory.repo = i % 3 ? std::optional<QString>(u"acme/repo-"_s + QString::number(i % 7)) : std::nullopt;
        memory.title = u"Memory "_s + QString::number(i);
        memory.text = quote;
        memory.from = u"From a review"_s;
        list.memories.append(memory);
    }
    return list;
}

// 500 wrapped quotes (100 suggestions of 5 sources) and 200 memories; one memory changes.
void memoryPageOneChange(benchmark::State &state)
{
    FeedStore store;
    // The source gets no address here: the list goes straight into the model, so the time holds no
    // HTTP call.
    FollowedRunner source(store);
    MemoryModel model(source, store);
    RunnerMemoryList list = memoryPage(100, 5, 200);
    model.setInitialList(list);
    MemorySettingsView view(model);
    view.resize(640, 900);
    view.show();
    QApplication::processEvents();
    qint64 touched = 0;
    bool flip = false;
    for (auto _ : state) {
        // Alternates the text so that each pass differs from the one before. The first pass
        // replaces the long quote with "Changed.", the next writes "Changed again."; setting the
        // same text twice would leave nothing to reconcile.
        flip = !flip;
        // Index 100 is the middle of the 200 memories, so memoryPage must be asked for more than
        // 100 of them.
        list.memories[100].text = flip ? u"Changed."_s : u"Changed again."_s;
        model.setInitialList(list);
        // Read with no turn of the event loop in between, so the figure relies on the view
        // reconciling its rows while setInitialList runs.
        const SetCard::Changes changes = view.lastChanges();
        touched += changes.added + changes.updated + changes.removed + changes.moved;
    }
    // An average, since the library picks the number of iterations here; a total would vary with
    // it. One row updated per pass gives 1.
    state.counters["rows touched per change"] = double(touched) / double(state.iterations());
}
BENCHMARK(memoryPageOneChange)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
