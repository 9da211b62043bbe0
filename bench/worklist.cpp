// The work list's rules over 5,000 items (targets: sortByAttention and groups by type or by
// status within 5 ms), and what one job event costs the main window when the feed holds
// 5,000 jobs and the user has seen them all (target: within 50 µs): the trail's upkeep looks
// up only the trail's jobs, and the seen rows are walked only after a job was taken out.
// The last figure is that walk, after a deletion.
//
//     build/bench/talvo_bench_worklist

#include "support/privatehome.h" // bench/support

#include "core/app/chatstate.h"
#include "core/app/sidebarsections.h"
#include "core/app/windowupkeep.h"
#include "core/feed/feedstore.h"
#include "core/platform/settings.h"
#include "core/records/worklist.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

constexpr int itemCount = 5000;

Job makeJob(int i)
{
    Job job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.request = QStringLiteral("Fix the upload retry %1").arg(i);
    job.status = i % 7 == 0 ? JobStatus::running : JobStatus::done;
    job.created = QDateTime::fromSecsSinceEpoch(1'700'000'000 - i, QTimeZone::utc());
    return job;
}

using Item = WorkList::Item<SidebarSections::JobRow>;

QList<Item> items()
{
    QList<Item> made;
    made.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        const auto job = std::make_shared<const Job>(makeJob(i));
        WorkType type{WorkType::Kind::tasks, {}};
        if (i % 5 == 0)
            type = WorkType::teammate(QStringLiteral("mate %1").arg(i % 40));
        else if (i % 11 == 0)
            type = WorkType{WorkType::Kind::issues, {}};
        const WorkStatus status = i % 13 == 0 ? WorkStatus::needs
                                              : (i % 7 == 0 ? WorkStatus::running : WorkStatus::done);
        made.append(Item{SidebarSections::JobRow::idOf(job->id), {job}, type, status, i % 17 == 0, i % 23 == 0});
    }
    return made;
}

void sortByAttention(benchmark::State &state)
{
    const QList<Item> all = items();
    for (auto _ : state)
        benchmark::DoNotOptimize(WorkList::sortByAttention(all));
}
BENCHMARK(sortByAttention)->Unit(benchmark::kMillisecond);

void groups(benchmark::State &state)
{
    const QList<Item> all = items();
    const bool byStatus = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(WorkList::groups(all, byStatus));
}
BENCHMARK(groups)->Arg(0)->Arg(1)->ArgName("byStatus")->Unit(benchmark::kMillisecond);

// A feed of 5,000 jobs, live, a window whose trail holds two of them, all jobs seen.
struct Window
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    FeedStore store;
    ChatState state{settings};
    std::unique_ptr<WindowUpkeep> upkeep;

    Window()
    {
        QList<Job> jobs;
        QSet<QString> seen;
        for (int i = 0; i < itemCount; ++i) {
            jobs.append(makeJob(i));
            seen.insert(SidebarSections::JobRow::idOf(jobs.last().id));
        }
        store.resetJobs(std::move(jobs));
        store.edit(FeedArea::runner, [](FeedState &held) { held.runner.connection = RunnerConnection::live(); });
        state.setSeen(std::move(seen));
        state.setTrail(WindowTrail{{WindowStep::groupOf(WorkType{WorkType::Kind::tasks, {}}),
                                    WindowStep::job(QStringLiteral("job-10")), WindowStep::talk()}});
        upkeep = std::make_unique<WindowUpkeep>(state, store);
        // The benchmarks call the window's share of an event themselves, to time it alone.
        QObject::disconnect(&store, &FeedStore::jobsChanged, upkeep.get(), nullptr);
    }
};

void jobEventInTheWindow(benchmark::State &bench)
{
    Window window;
    int turn = 0;
    for (auto _ : bench) {
        // The event itself (a job changed in place) is the feed's; the window's share is timed.
        bench.PauseTiming();
        Job changed = makeJob(100 + turn % 50);
        changed.status = turn++ % 2 ? JobStatus::running : JobStatus::done;
        window.store.upsertJob(changed);
        bench.ResumeTiming();
        window.upkeep->jobsChanged();
    }
    if (window.state.seen().size() != itemCount || window.state.trail().steps.size() != 3)
        bench.SkipWithError("the window lost what it should keep");
}
BENCHMARK(jobEventInTheWindow)->Unit(benchmark::kMicrosecond);

void seenKeptAfterADeletion(benchmark::State &bench)
{
    Window window;
    int next = 4000;
    for (auto _ : bench) {
        bench.PauseTiming();
        window.store.dropJob(QStringLiteral("job-%1").arg(next++));
        bench.ResumeTiming();
        window.upkeep->jobsChanged();
    }
}
BENCHMARK(seenKeptAfterADeletion)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QTemporaryDir home;
    talvo::bench::usePrivateHome(home);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
