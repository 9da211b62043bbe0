// The feed's job notifications after one job event, with many jobs held: the pass over
// the changed job alone against the pass over every job. The first must not grow with
// the number of jobs. Putting the job into the list is left out of both: only the pass
// is measured.
//
//     build/bench/talvo_bench_jobalerts

#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "support/thiscomputer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

Job makeJob(int i, Job::Status status)
{
    Job job;
    job.id = QStringLiteral("j-%1").arg(i);
    job.agent = QStringLiteral("claude");
    job.title = QStringLiteral("Settings sheet double close");
    job.summary = QStringLiteral("Guarded the sheet's close handler against a second call.");
    job.status = status;
    job.kind = Plan::Kind::fix;
    return job;
}

// A feed holding `count` jobs, seeded; the job at the front flips between running and
// failed, so that every event posts or withdraws.
template<bool incremental>
void afterOneEvent(benchmark::State &state)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    test::ThisComputer computer(settings);
    RunnerFeed feed(computer.checks, computer.device, nullptr, &settings);
    QList<Job> jobs;
    for (int i = 0; i < state.range(0); ++i)
        jobs.append(makeJob(i, i % 3 ? Job::Status::running : Job::Status::failed));
    feed.following().applyListing(jobs);
    feed.jobAlerts().refresh();
    const Job running = makeJob(1, Job::Status::running);
    const Job failed = makeJob(1, Job::Status::failed);
    bool flip = false;
    for (auto _ : state) {
        const Job &job = (flip = !flip) ? failed : running;
        if constexpr (incremental) {
            feed.jobAlerts().refresh(job);
        } else {
            state.PauseTiming();
            feed.jobs().put(job);
            state.ResumeTiming();
            feed.jobAlerts().refresh();
        }
    }
}

BENCHMARK(afterOneEvent<true>)->Name("changedJobOnly")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(afterOneEvent<false>)->Name("everyJob")->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
} // namespace talvo
