// Keeping the permission history in step with one job's extras, as every job event does,
// with 100 to 10,000 jobs held. The time per write should not grow with the jobs.
//
// Then whole job events with extras that ask, close and ask again, into a history of 500 or
// 5,000 records, with and without the history's list model watching: what the model costs
// an event should not grow with the history. Each event is timed on its own; the median
// leaves out the few events that find a list full and regrow it (amortised over the others),
// whose cost in fresh memory varies a lot on a busy machine.
//
//     build/bench/talvo_bench_permissionhistory

#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/models/permissionhistorymodel.h"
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
#include <vector>

namespace talvo {
namespace {

RunnerJobExtras extras(const QString &job, qint64 request)
{
    RunnerJobExtras made;
    made.id = job;
    RunnerPermission permission;
    permission.id = QStringLiteral("p") + QString::number(request);
    permission.title = QStringLiteral("Run swift test");
    made.permission = permission;
    return made;
}

// One job event's extras: its request changes, so one record closes and one is added.
void oneJobEvent(benchmark::State &state)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    test::ThisComputer computer(settings);
    RunnerFeed feed(computer.checks, computer.device, nullptr, &settings);
    const qint64 jobs = state.range(0);
    QHash<QString, RunnerJobExtras> all;
    for (qint64 i = 0; i < jobs; ++i) {
        const QString job = QStringLiteral("j-") + QString::number(i);
        all.insert(job, extras(job, 0));
    }
    feed.permissions().setExtras(all);
    qint64 request = 0;
    for (auto _ : state) {
        ++request;
        const QString job = QStringLiteral("j-") + QString::number(request % jobs);
        feed.permissions().setExtrasEntry(job, extras(job, request));
    }
    state.counters["records"] = double(feed.state().permissions.history.size());
}
BENCHMARK(oneJobEvent)->Arg(100)->Arg(1000)->Arg(10000);

// The microseconds of one event, by records held at the start and whether the model watched.
struct EventFigures
{
    double mean = 0;
    double median = 0;
};
std::map<std::pair<qint64, bool>, EventFigures> eventMicros;

// Job events whose extras move their request on: one record closes, one is added.
void jobEventIntoHistory(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int events = 2000;
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    test::ThisComputer computer(settings);
    RunnerFeed feed(computer.checks, computer.device, nullptr, &settings);
    const qint64 records = state.range(0);
    constexpr qint64 jobs = 100;
    QList<Job> listed;
    for (qint64 i = 0; i < jobs; ++i) {
        Job job;
        job.id = QStringLiteral("j-") + QString::number(i);
        job.status = JobStatus::running;
        listed.append(job);
    }
    feed.following().applyListing(listed);
    // A history of closed records of earlier requests, as a long run leaves it.
    QList<PermissionRecord> history;
    history.reserve(records);
    for (qint64 i = 0; i < records; ++i) {
        PermissionRecord record;
        record.job = listed.at(i % jobs).id;
        record.permission = *extras(record.job, -1 - i).permission;
        record.created = QDateTime::currentDateTimeUtc();
        record.done = record.created;
        history.append(record);
    }
    feed.permissions().setHistory(history);
    const bool watched = state.range(1) != 0;
    std::optional<PermissionHistoryModel> model;
    if (watched)
        model.emplace(feed.store());
    Runner runner;
    runner.base = QUrl(QStringLiteral("http://127.0.0.1:1"));
    qint64 request = 0;
    std::vector<double> micros;
    micros.reserve(std::size_t(events) * std::size_t(state.max_iterations));
    for (auto _ : state) {
        std::vector<RunnerEvent> batch;
        batch.reserve(events);
        for (int i = 0; i < events; ++i) {
            ++request;
            const Job &job = listed.at(request % jobs);
            batch.push_back(RunnerEvent{RunnerEvent::Job{job, extras(job.id, request)}});
        }
        double total = 0;
        for (const RunnerEvent &event : batch) {
            const Clock::time_point start = Clock::now();
            feed.following().apply(event, runner);
            const double taken = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            micros.push_back(taken);
            total += taken;
        }
        state.SetIterationTime(total / 1e6);
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (const double taken : micros)
        sum += taken;
    eventMicros[{records, watched}] = {sum / double(micros.size()), micros[micros.size() / 2]};
    state.counters["records"] = double(feed.state().permissions.history.size());
}
BENCHMARK(jobEventIntoHistory)
    ->ArgsProduct({{500, 5000}, {0, 1}})
    ->ArgNames({"records", "model"})
    ->UseManualTime()
    ->Iterations(5);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto &micros = talvo::eventMicros;
    if (micros.size() == 4) {
        for (const bool median : {true, false}) {
            const auto at = [&micros, median](qint64 records, bool model) {
                const talvo::EventFigures &f = micros.at({records, model});
                return median ? f.median : f.mean;
            };
            std::printf("\na job event with extras, %s (microseconds): 500 records %.2f, with the model %.2f; "
                        "5,000 records %.2f, with the model %.2f\n",
                        median ? "median" : "mean", at(500, false), at(500, true), at(5000, false), at(5000, true));
            std::printf("the model's share: %.2f at 500 records, %.2f at 5,000\n", at(500, true) - at(500, false),
                        at(5000, true) - at(5000, false));
        }
    }
    return 0;
}
