// Keeping the permission history in step with one job's extras, as every job event does,
// with 100 to 10,000 jobs held. The time per write should not grow with the jobs.
//
//     build/bench/talvo_bench_permissionhistory

#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/thiscomputer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
