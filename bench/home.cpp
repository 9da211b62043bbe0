// The home page over 500 waiting decisions and 5,000 jobs. Targets: the deck's selection and
// card list, the stage's size, the counts and the status line each within 2 ms per feed event;
// one 30-second tick of the shown deck within 1 ms.
//
//     build/bench/talvo_bench_home

#include "support/benchfeed.h" // bench/support

#include "core/app/homedeck.h"
#include "core/app/homepage.h"
#include "core/app/sidebarsections.h"
#include "core/platform/reducemotion.h"
#include "ui/pages/home/homedecisions.h"

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

constexpr int jobCount = 5000;
constexpr int decisionCount = 500;
const QDateTime &now = bench::benchNow;

Job makeJob(int i)
{
    Job job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.request = QStringLiteral("Fix the upload retry %1").arg(i);
    job.agent = i % 3 == 0 ? QStringLiteral("codex") : QStringLiteral("claude");
    job.status = i % 7 == 0 ? JobStatus::running : (i % 17 == 0 ? JobStatus::queued : JobStatus::done);
    if (job.status == JobStatus::queued)
        job.waiting = JobWaiting{JobWaiting::Kind::cap, QStringLiteral("memory frees up"), std::nullopt, std::nullopt};
    job.created = now.addSecs(-60 * (i + 10));
    if (job.status == JobStatus::done)
        job.finished = job.created.addSecs(300);
    return job;
}

InboxItem makeItem(int i)
{
    static const InboxItem::Kind kinds[] = {InboxItem::Kind::question, InboxItem::Kind::review, InboxItem::Kind::audit,
                                            InboxItem::Kind::failed};
    InboxItem item;
    item.id = QStringLiteral("item-%1").arg(i);
    item.kind = kinds[i % 4];
    item.job = QStringLiteral("job-%1").arg(i * 7);
    item.title = QStringLiteral("Decide %1").arg(i);
    item.options = {QStringLiteral("Merge"),
                    i % 2 ? QStringLiteral("One more round") : QStringLiteral("Use Doing instead")};
    item.created = now.addSecs(-30 * (decisionCount - i));
    if (i % 9 == 0)
        item.later = now.addSecs(600);
    return item;
}

// 5,000 jobs and 500 decisions, a permission request for every tenth running job.
struct Feed : bench::BenchFeed
{
    Feed()
    {
        QList<Job> jobs;
        for (int i = 0; i < jobCount; ++i)
            jobs.append(makeJob(i));
        store.resetJobs(jobs);
        store.edit(FeedArea::inbox, [](FeedState &state) {
            for (int i = 0; i < decisionCount; ++i)
                state.inbox.items.append(makeItem(i));
        });
        QList<PermissionRecord> history;
        for (int i = 0; i < jobCount; i += 70) {
            PermissionRecord record;
            record.job = QStringLiteral("job-%1").arg(i);
            record.permission.id = QStringLiteral("p");
            record.permission.title = QStringLiteral("Run the tests");
            record.created = now.addSecs(-i);
            history.append(record);
        }
        store.resetPermissionHistory(history);
    }
};

// What the deck and the stage work out again when the inbox changes.
void deckPerEvent(benchmark::State &state)
{
    Feed feed;
    const QList<SpherePin> pins{{QStringLiteral("ann"), QStringLiteral("f1"), QStringLiteral("f2"), std::nullopt}};
    for (auto _ : state) {
        const QList<HomeDeck::Card> cards = HomeDeck::cards(feed.store.state(), pins, {}, now);
        const QList<QString> ids = HomeDeck::ids(cards);
        benchmark::DoNotOptimize(HomeStack::index(HomeStack::Place{ids.value(250), 250}, ids));
        benchmark::DoNotOptimize(HomeDeck::stageSize(feed.store.state(), now));
    }
}
BENCHMARK(deckPerEvent)->Unit(benchmark::kMillisecond);

// What the home column works out again when the jobs change: the rows, counts, line and chips.
void linesPerEvent(benchmark::State &state)
{
    Feed feed;
    SidebarSections::Window window;
    window.archiveAfter = ArchiveAfter::never;
    for (auto _ : state) {
        const QList<SidebarSections::Item> items = SidebarSections::rows(feed.store.state(), window, now, false);
        benchmark::DoNotOptimize(HomePage::statusLine(HomePage::counts(items)));
        benchmark::DoNotOptimize(HomePage::taskChips(items, false).size());
    }
}
BENCHMARK(linesPerEvent)->Unit(benchmark::kMillisecond);

// The part of it that is the home page's own, over rows already made.
void countsAndChips(benchmark::State &state)
{
    Feed feed;
    SidebarSections::Window window;
    window.archiveAfter = ArchiveAfter::never;
    const QList<SidebarSections::Item> items = SidebarSections::rows(feed.store.state(), window, now, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HomePage::statusLine(HomePage::counts(items)));
        benchmark::DoNotOptimize(HomePage::taskChips(items, false).size());
    }
    state.counters["items"] = double(items.size());
}
BENCHMARK(countsAndChips)->Unit(benchmark::kMillisecond);

// One 30-second tick of the shown deck: the list again, the same card refreshed in place.
void deckTick(benchmark::State &state)
{
    ReduceMotion::shared().setOn(true);
    Feed feed;
    HomeDecisions deck(feed.view, {});
    deck.resize(480, 400);
    deck.show();
    qint64 second = 0;
    for (auto _ : state)
        deck.tick(now.addSecs(++second));
    state.counters["cards"] = double(deck.cards().size());
}
BENCHMARK(deckTick)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
