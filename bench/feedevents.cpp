// Applying job events to a feed that holds many full jobs: 10,000 events, about a third
// of them new jobs (put first) and the rest changes of held jobs (replaced in place), half
// of them with extras. Each event is timed on its own. One event should cost the same
// however many jobs the feed holds, so the mean at 5,000 jobs stays close to the mean at
// 500. The slowest events are the few that find the list full and regrow it (amortised
// over the others): a job takes over 5 KB, so a regrowth moves megabytes, and the first
// touch of fresh memory can dominate it. The figures therefore also give the mean without
// the slowest 0.1 % of the events.
// The job alerts and the permission history are left out here; they must stay O(1) per
// event too (the permission history's own benchmark shows its model's share).
//
// Each size runs twice: alone, and watched as the window will watch it, by every list model
// (jobs, inbox, conversations, permission history, the conversation's turns) and by a reader
// that keeps a copy of the job list after every event (so that every event finds its list
// shared). A watched event must not copy the jobs. Further figures: a reset of 5,000 jobs
// into the model, and 1,000 pieces of streamed text applied in one turn of the event loop,
// which the turns model hears as one change.
//
//     build/bench/talvo_bench_feedevents

#include "fulljob.h"

#include "core/feed/conversationmodel.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/models/conversationturnsmodel.h"
#include "core/models/feedmodels.h"
#include "core/models/joblistmodel.h"
#include "core/platform/settings.h"
#include "core/runner/runnerevent.h"
#include "support/thiscomputer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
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
std::map<std::pair<bool, int>, Figures> figures; // by watched, and the number of jobs held at the start
double resetMillis = 0;
double streamedMillis = 0; // the slowest run of 1,000 pieces
int streamedChanges = -1; // what the turns model told of them, at most over the runs

Settings &settings()
{
    static QTemporaryDir folder;
    static Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    return settings;
}

// Every list model the window shows, over one feed.
struct Models
{
    explicit Models(const RunnerFeed &feed)
        : all(feed.view())
        , turns(*all.view().models().turns)
    {
    }
    FeedModels all;
    ConversationTurnsModel &turns;
};

void applyJobEvents(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const int held = int(state.range(0));
    const bool watched = state.range(1) != 0;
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
        test::ThisComputer computer(settings());
        RunnerFeed feed(computer.checks, computer.device, nullptr, &settings());
        feed.following().applyListing(std::move(own));
        feed.jobAlerts().refresh(); // seeded from the listing, as the connect load does
        std::optional<Models> models;
        JobRows reader;
        if (watched) {
            models.emplace(feed);
            reader = feed.store().jobs();
        }
        state.ResumeTiming();
        double total = 0;
        for (const RunnerEvent &event : events) {
            const Clock::time_point start = Clock::now();
            feed.following().apply(event, runner);
            const double taken = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            nanos.push_back(taken);
            total += taken;
            if (watched)
                reader = feed.store().jobs();
        }
        benchmark::DoNotOptimize(feed.state().working);
        state.SetIterationTime(total / 1e9);
    }

    std::sort(nanos.begin(), nanos.end());
    Figures &f = figures[{watched, held}];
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

BENCHMARK(applyJobEvents)
    ->ArgsProduct({{500, 5000}, {0, 1}})
    ->ArgNames({"jobs", "watched"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A new listing of 5,000 jobs into a feed whose jobs a model shows.
void resetIntoModel(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QList<Job> jobs = listing(5000);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::ThisComputer computer(settings());
        RunnerFeed feed(computer.checks, computer.device, nullptr, &settings());
        feed.following().applyListing(listing(10));
        JobListModel model(feed.store());
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        feed.following().applyListing(jobs);
        const double taken = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        benchmark::DoNotOptimize(model.rowCount());
        state.SetIterationTime(taken / 1e3);
        worst = std::max(worst, taken);
    }
    resetMillis = worst;
}

BENCHMARK(resetIntoModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 pieces of a reply streamed in one turn of the event loop, under the user's turn of
// a conversation that every model watches, with 5,000 jobs held; then the loop turns.
void streamInOneLoopTurn(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Runner runner;
    runner.base = QUrl(QStringLiteral("http://127.0.0.1:1"));
    std::vector<RunnerEvent> pieces;
    for (int i = 0; i < 1000; ++i)
        pieces.push_back(RunnerEvent{
            RunnerEvent::Delta{TurnDelta{std::nullopt, QStringLiteral("r1"), QStringLiteral("word %1 ").arg(i)}}});
    for (auto _ : state) {
        state.PauseTiming();
        test::ThisComputer computer(settings());
        RunnerFeed feed(computer.checks, computer.device, nullptr, &settings());
        feed.following().applyListing(listing(5000));
        Turn asked;
        asked.id = QStringLiteral("u1");
        asked.text = QStringLiteral("Fix the upload");
        feed.following().apply(RunnerEvent{RunnerEvent::Turn{asked, {}}}, runner);
        Models models(feed);
        int changes = 0;
        QObject::connect(&models.turns, &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        for (const RunnerEvent &piece : pieces)
            feed.following().apply(piece, runner);
        QCoreApplication::processEvents();
        const double taken = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(taken / 1e3);
        streamedMillis = std::max(streamedMillis, taken);
        streamedChanges = std::max(streamedChanges, changes);
        benchmark::DoNotOptimize(feed.conversation().streamed().size());
    }
}

BENCHMARK(streamInOneLoopTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    for (const auto &[key, f] : talvo::figures)
        std::printf("%5d jobs held%s: mean %.2f, without the slowest 0.1 %% %.2f, median %.2f, 99th percentile %.2f, "
                    "worst %.1f\n",
                    key.second, key.first ? ", watched" : "", f.mean / 1e3, f.meanWithoutSlowest / 1e3, f.median / 1e3,
                    f.p99 / 1e3, f.worst / 1e3);
    for (const bool watched : {false, true}) {
        const auto small = talvo::figures.find({watched, 500});
        const auto large = talvo::figures.find({watched, 5000});
        if (small != talvo::figures.end() && large != talvo::figures.end() && small->second.mean > 0)
            std::printf("%s at 5,000 jobs / at 500 jobs (a cost that grew with the jobs would give 10): mean %.2f, "
                        "without the slowest 0.1 %% %.2f, median %.2f\n",
                        watched ? "watched" : "alone", large->second.mean / small->second.mean,
                        large->second.meanWithoutSlowest / small->second.meanWithoutSlowest,
                        large->second.median / small->second.median);
    }
    if (talvo::resetMillis > 0)
        std::printf("a reset of 5,000 jobs into the job list model: worst %.1f ms\n", talvo::resetMillis);
    if (talvo::streamedChanges >= 0)
        std::printf("1,000 streamed pieces in one loop turn, the loop's turn included: worst %.3f ms, told to the "
                    "turns model as %d change(s)\n",
                    talvo::streamedMillis, talvo::streamedChanges);
    return 0;
}
