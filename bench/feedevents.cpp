// Applying job events to a feed that holds many full jobs: 10,000 events, about a third
// of them new jobs (put first) and the rest changes of held jobs (replaced in place), half
// of them with extras. Each event is timed on its own. One event should cost the same
// however many jobs the feed holds, so the mean at 5,000 jobs stays close to the mean at
// 500. The slowest events are the few that find the list full and regrow it (amortised
// over the others): a job takes over 5 KB, so a regrowth moves megabytes, and the first
// touch of fresh memory can dominate it. The figures therefore also give the mean without
// the slowest 0.1 % of the events.
// The job alerts and the permission history are left out here; they must stay O(1) per
// event too.
//
//     build/bench/talvo_bench_feedevents

#include "fulljob.h"

#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/runner/runnerevent.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace talvo {
namespace {

constexpr int eventCount = 10000;

const JobStatus statuses[] = {JobStatus::queued, JobStatus::running,     JobStatus::done,
                              JobStatus::failed, JobStatus::interrupted, JobStatus::stopped};

Job heldJob(int i)
{
    Job job = fulljob::job(i);
    job.status = statuses[i % 6];
    if (i % 4 == 0)
        job.waiting.reset();
    return job;
}

QList<Job> listing(int held)
{
    QList<Job> jobs;
    jobs.reserve(held);
    for (int i = 0; i < held; ++i)
        jobs.append(heldJob(i));
    return jobs;
}

// The same seeded mix for every size: a change copies the held job (sharing its texts, as
// a decoded event would not, but the copy is made before the clock starts).
std::vector<RunnerEvent> jobEvents(const QList<Job> &held)
{
    std::mt19937 random(8);
    std::vector<Job> known(held.cbegin(), held.cend());
    std::vector<RunnerEvent> events;
    events.reserve(eventCount);
    for (int k = 0; k < eventCount; ++k) {
        Job job;
        if (random() % 3 == 0) {
            job = heldJob(int(held.size()) + k);
            known.push_back(job);
        } else {
            job = known[random() % known.size()];
            job.status = statuses[random() % 6];
            job.step = QStringLiteral("Step %1").arg(k);
        }
        std::optional<RunnerJobExtras> extras;
        if (random() % 2 == 0) {
            extras = RunnerJobExtras{};
            extras->id = job.id;
            extras->conversation = QStringLiteral("c-%1").arg(k % 50);
        }
        events.push_back(RunnerEvent{RunnerEvent::Job{std::move(job), std::move(extras)}});
    }
    return events;
}

struct Figures
{
    double mean = 0;
    double median = 0;
    double p99 = 0;
    double worst = 0;
    double meanWithoutSlowest = 0; // the slowest 0.1 % left out
};
std::map<int, Figures> figures; // by the number of jobs held at the start

Settings &settings()
{
    static QTemporaryDir folder;
    static Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    return settings;
}

void applyJobEvents(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const int held = int(state.range(0));
    const QList<Job> jobs = listing(held);
    const std::vector<RunnerEvent> events = jobEvents(jobs);
    Runner runner;
    runner.base = QUrl(QStringLiteral("http://127.0.0.1:1"));

    std::vector<double> nanos;
    nanos.reserve(std::size_t(eventCount) * std::size_t(state.max_iterations));
    for (auto _ : state) {
        state.PauseTiming();
        // A list of its own, as a decoded listing is: one that shares its storage with
        // another list would be copied whole by the first change.
        QList<Job> own;
        own.reserve(jobs.size());
        for (const Job &job : jobs)
            own.append(job);
        RunnerFeed feed(nullptr, &settings());
        feed.setJobs(std::move(own));
        state.ResumeTiming();
        double total = 0;
        for (const RunnerEvent &event : events) {
            const Clock::time_point start = Clock::now();
            feed.apply(event, runner);
            const double taken = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            nanos.push_back(taken);
            total += taken;
        }
        benchmark::DoNotOptimize(feed.working());
        state.SetIterationTime(total / 1e9);
    }

    std::sort(nanos.begin(), nanos.end());
    Figures &f = figures[held];
    double sum = 0;
    for (double n : nanos)
        sum += n;
    f.mean = sum / double(nanos.size());
    const std::size_t kept = nanos.size() - nanos.size() / 1000;
    double keptSum = 0;
    for (std::size_t i = 0; i < kept; ++i)
        keptSum += nanos[i];
    f.meanWithoutSlowest = keptSum / double(kept);
    f.median = nanos[nanos.size() / 2];
    f.p99 = nanos[nanos.size() * 99 / 100];
    f.worst = nanos.back();
    state.counters["mean_us"] = f.mean / 1e3;
    state.counters["worst_us"] = f.worst / 1e3;
}

BENCHMARK(applyJobEvents)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d job events per run, each timed on its own (microseconds):\n", talvo::eventCount);
    for (const auto &[held, f] : talvo::figures)
        std::printf("%5d jobs held: mean %.2f, without the slowest 0.1 %% %.2f, median %.2f, 99th percentile %.2f, "
                    "worst %.1f\n",
                    held, f.mean / 1e3, f.meanWithoutSlowest / 1e3, f.median / 1e3, f.p99 / 1e3, f.worst / 1e3);
    const auto small = talvo::figures.find(500);
    const auto large = talvo::figures.find(5000);
    if (small != talvo::figures.end() && large != talvo::figures.end() && small->second.mean > 0)
        std::printf("at 5,000 jobs / at 500 jobs (a cost that grew with the jobs would give 10): mean %.2f, "
                    "without the slowest 0.1 %% %.2f, median %.2f\n",
                    large->second.mean / small->second.mean,
                    large->second.meanWithoutSlowest / small->second.meanWithoutSlowest,
                    large->second.median / small->second.median);
    return 0;
}
