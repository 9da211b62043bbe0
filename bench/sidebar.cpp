// The sidebar's home list over 5,000 jobs, archived never and every group showing all. Targets:
// the first fill within 30 ms; one job's event within 2 ms, told as one change or one move; one
// typed search character within 16 ms; painting a full list within 8 ms; the list's widgets do
// not grow with the jobs (the "widgets" counter).
//
//     build/bench/talvo_bench_sidebar

#include "support/benchfeed.h" // bench/support
#include "support/privatehome.h" // bench/support

#include "core/app/sidebarhome.h"
#include "ui/window/sidebar/sidebarlist.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

constexpr int jobCount = 5000;
// The same instant the feed's clock returns, so a job's age comes out alike in every run.
const QDateTime &now = bench::benchNow;

// Builds the same job for the same index, which lets oneJobEvent remake a held job and alter
// nothing but its title. The remainders mix the groups: job 1001 divides by 7, 11 and 13, so it is
// running, has an issue and is a review.
Job makeJob(int i)
{
    Job job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.request = QStringLiteral("Fix the upload retry %1").arg(i);
    job.agent = i % 3 == 0 ? QStringLiteral("codex") : QStringLiteral("claude");
    job.status = i % 7 == 0 ? JobStatus::running : JobStatus::done;
    // Job 0 is ten minutes old and each later one a minute older. A done job ends five minutes
    // after its creation, so even the newest ends before `now`.
    job.created = now.addSecs(-60 * (i + 10));
    if (job.status == JobStatus::done)
        job.finished = job.created.addSecs(300);
    if (i % 11 == 0)
        job.issue = i;
    if (i % 13 == 0)
        job.kind = Plan::Kind::review;
    return job;
}

// A feed of 5,000 jobs and a window that shows every group whole.
struct Home : bench::BenchFeed
{
    Home()
    {
        QList<Job> jobs;
        for (int i = 0; i < jobCount; ++i)
            jobs.append(makeJob(i));
        store.resetJobs(jobs);
        followLiveRunner();
        state.setArchiveAfter(ArchiveAfter::never);
        state.setMore({QStringLiteral("tasks"), QStringLiteral("issues"), QStringLiteral("review")});
    }
};

// The feed is filled once, outside the timing. Each iteration makes a new sidebar and also pays
// for its destruction.
void firstFill(benchmark::State &state)
{
    Home home;
    for (auto _ : state) {
        SidebarHome sidebar(home.view, home.state, home.settings);
        benchmark::DoNotOptimize(sidebar.model().rowCount());
    }
}
BENCHMARK(firstFill)->Unit(benchmark::kMillisecond);

// Job 2500 is a done claude job without an issue. Rows inserted or removed, or a model reset,
// would not show in the counter, which adds up only changes and moves.
void oneJobEvent(benchmark::State &state)
{
    Home home;
    SidebarHome sidebar(home.view, home.state, home.settings);
    qint64 changes = 0;
    QObject::connect(&sidebar.model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    QObject::connect(&sidebar.model(), &QAbstractItemModel::rowsMoved, [&changes] { ++changes; });
    int round = 0;
    for (auto _ : state) {
        Job job = makeJob(jobCount / 2);
        job.title = QStringLiteral("Renamed %1").arg(++round);
        home.store.upsertJob(job);
        // No event loop turns inside the timing, so the rebuild is called directly.
        sidebar.rebuild();
    }
    state.counters["told per event"] = benchmark::Counter(double(changes) / double(round));
}
BENCHMARK(oneJobEvent)->Unit(benchmark::kMillisecond);

void typedCharacter(benchmark::State &state)
{
    Home home;
    SidebarHome sidebar(home.view, home.state, home.settings);
    const QString words = QStringLiteral("retry 12");
    qsizetype at = 0;
    for (auto _ : state) {
        // Runs through the lengths 1 to 8 and back to 1: "r", "re", up to "retry 12", then "r"
        // again. That last step widens the search instead of narrowing it.
        at = at % words.size() + 1;
        sidebar.setSearch(words.left(at));
        sidebar.rebuild();
    }
}
BENCHMARK(typedCharacter)->Unit(benchmark::kMillisecond);

void paintFullList(benchmark::State &state)
{
    Home home;
    SidebarHome sidebar(home.view, home.state, home.settings);
    SidebarListView list(sidebar.model(), home.view, home.state, {}, {});
    list.resize(268, 760);
    list.show();
    QCoreApplication::processEvents();
    // Twice the list's size at ratio 2, so 268 × 760 is painted as 536 × 1520 pixels, as on a
    // high-density screen.
    QImage image(list.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&image);
        list.render(&painter);
    }
    state.counters["widgets"] = benchmark::Counter(double(list.findChildren<QWidget *>().size()));
}
BENCHMARK(paintFullList)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QTemporaryDir home;
    talvo::bench::usePrivateHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // QApplication and Initialize have each taken their own options out of argv by now; whatever
    // is left is unknown to both.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
