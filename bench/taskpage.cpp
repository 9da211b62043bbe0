// The task page of a running job with a pending permission, its sections and a mode, over a
// store of 200 jobs, 640 × 1000, shown offscreen.
//
// - ExtrasEvent: one change of the job's extras (its mode) as the runner's event brings it:
//   the page applies it in place (target: at most 2 ms).
// - Open: the page made, shown and laid out for the job (target: at most 30 ms).
//
//     QT_QPA_PLATFORM=offscreen build/bench/talvo_bench_taskpage

#include "ui/pages/task/taskpage.h"

#include "core/records/jobfixture.h"
#include "support/feedviewfixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

struct Board
{
    Board()
    {
        QList<Job> jobs;
        for (int i = 0; i < 200; ++i) {
            Job other = test::makeJob(i % 3 ? Job::Status::done : Job::Status::running);
            other.id = u"job-"_s + QString::number(i);
            jobs.append(other);
        }
        job = test::makeJob(Job::Status::running);
        job.summary = u"Retries back off now."_s;
        job.notes = QList<QString>{u"Keep three tries."_s};
        jobs.append(job);
        f.store.resetJobs(jobs);
        setExtras(u"ask"_s);
    }
    void setExtras(const QString &mode)
    {
        RunnerJobExtras extras;
        extras.id = job.id;
        extras.mode = mode;
        RunnerPermission permission;
        permission.id = u"p1"_s;
        permission.title = u"Run a command"_s;
        permission.detail = u"git push origin talvo/upload"_s;
        extras.permission = permission;
        f.store.edit(FeedArea::permissions, [&](FeedState &state) {
            state.permissions.extras.insert(job.id, extras);
            f.store.noteExtras(job.id);
        });
    }

    test::FeedViewFixture f;
    Job job;
};

void TaskPageExtrasEvent(benchmark::State &state)
{
    Board board;
    TaskPage page(board.job, board.f.view());
    page.resize(640, 1000);
    page.show();
    QCoreApplication::processEvents();
    qint64 n = 0;
    for (auto _ : state)
        board.setExtras(++n % 2 ? u"plan"_s : u"ask"_s);
}
BENCHMARK(TaskPageExtrasEvent)->Unit(benchmark::kMicrosecond);

void TaskPageOpen(benchmark::State &state)
{
    Board board;
    for (auto _ : state) {
        TaskPage page(board.job, board.f.view());
        page.resize(640, 1000);
        page.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(TaskPageOpen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
