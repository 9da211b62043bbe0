// The window must go on answering while thousands of jobs arrive. A 1 ms timer on the main
// thread measures the longest wait of the event loop while a feed restores 5,000 kept jobs
// and then loads 5,000 jobs from a runner on the loopback: target at most 16 ms, one frame.
// Run it on a quiet machine: other work on the machine lengthens the gaps.
//
//     build/bench/talvo_bench_feedgap

#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/records/job.h"

#include "../tests/core/records/jobfixture.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/gapmeter.h" // bench/support
#include "support/privatehome.h" // bench/support
#include "support/thiscomputer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace talvo {
namespace {

using namespace std::chrono_literals;

constexpr int jobCount = 5000;

const QByteArray status =
    R"({"runner":{"version":"1.0","host":"runner-host"},"accounts":[],)"
    R"("models":{"claude":{"model":"opus","effort":"high"},"codex":{"model":"gpt","effort":"medium"}},)"
    R"("github":"ok","checks":"ok"})";

// 5,000 jobs as the runner lists them; `tag` tells the kept ones from the live ones.
QByteArray jobListBytes(const QString &tag)
{
    QJsonArray jobs;
    for (int i = 0; i < jobCount; ++i) {
        Job job = test::makeJob(i % 3 ? Job::Status::done : Job::Status::running);
        job.id = QStringLiteral("%1-%2").arg(tag).arg(i);
        job.request = QStringLiteral("Fix the crash when the settings sheet closes twice (report %1)").arg(i);
        job.title = QStringLiteral("Double close, report %1").arg(i);
        job.summary = QStringLiteral("Guarded the close handler against a second call (job %1).").arg(i);
        job.created = test::at(9).addSecs(qint64(jobCount - i) * 97);
        job.pr = 400 + i;
        QJsonObject object = toJson(job).toObject();
        object.insert(QStringLiteral("mode"), QStringLiteral("acceptEdits"));
        jobs.append(object);
    }
    return serializeJson(jobs);
}

using bench::GapMeter;

struct Setting
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::ThisComputer computer{settings};
    test::FakeRunner runner;
    QString keptFile = folder.filePath(QStringLiteral("cache/Talvo/runner-feed.json"));
    QByteArray keptJobs = jobListBytes(QStringLiteral("kept"));

    Setting()
    {
        runner.on("GET", "/v1/status", test::FakeAnswer::json(200, status));
        runner.on("GET", "/v1/jobs?limit=50", test::FakeAnswer::json(200, jobListBytes(QStringLiteral("live"))));
        runner.on("GET", "/v1/inbox", test::FakeAnswer::json(200, "[]"));
        runner.on("GET", "/v1/events", test::FakeAnswer::eventStream().hold());
        settings.setValue(QStringLiteral("runnerOnThisMac"), false);
        settings.setValue(QStringLiteral("runnerURL"), runner.base().toString());
    }
};

Setting &setting()
{
    static Setting shared;
    return shared;
}

// The longest gaps of all the runs, for the verdict after the table.
qint64 longestRestoreGap = 0;
qint64 longestLoadGap = 0;

void restoreThenLoad(benchmark::State &state)
{
    Setting &s = setting();
    qint64 restoring = 0;
    qint64 loading = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each launch restores the answers an earlier one kept.
        RunnerFeed writer(s.computer.checks, s.computer.device, nullptr, &s.settings);
        writer.following().keptAnswers().setFile(s.keptFile);
        test::awaitTask(writer.following().keptAnswers().keep(
            KeptAnswers::Kept{s.runner.base().toString(), s.keptJobs, std::nullopt, std::nullopt}));
        auto feed = std::make_unique<RunnerFeed>(s.computer.checks, s.computer.device, nullptr, &s.settings);
        feed->following().keptAnswers().setFile(s.keptFile);
        state.ResumeTiming();

        auto meter = std::make_unique<GapMeter>();
        test::awaitTask(feed->following().loadKeptAnswers(s.runner.base().toString()));
        const bool restored = feed->state().runner.showingKept && feed->store().jobs().size() == jobCount;
        restoring = std::max(restoring, meter->longestMs());
        meter = std::make_unique<GapMeter>();
        feed->follow(false);
        const bool loaded = test::waitUntil(
            [&] { return feed->state().runner.connection.isLive() && !feed->state().runner.showingKept; }, 60s);
        loading = std::max(loading, meter->longestMs());

        state.PauseTiming();
        if (!restored || !loaded || feed->store().jobs().size() != jobCount)
            state.SkipWithError("the feed did not restore and load the jobs");
        feed.reset();
        state.ResumeTiming();
    }
    longestRestoreGap = std::max(longestRestoreGap, restoring);
    longestLoadGap = std::max(longestLoadGap, loading);
    state.counters["restore_gap_ms"] = double(restoring);
    state.counters["load_gap_ms"] = double(loading);
}

BENCHMARK(restoreThenLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    // The feed reads settings and paths: keep it away from the user's own folders.
    QTemporaryDir home;
    talvo::bench::usePrivateHome(home);
    QCoreApplication application(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto verdict = [](qint64 gap) { return gap <= 16 ? "met" : "missed"; };
    std::printf("restore gap %lld ms, load gap %lld ms, target at most 16 ms: %s, %s\n",
                static_cast<long long>(talvo::longestRestoreGap), static_cast<long long>(talvo::longestLoadGap),
                verdict(talvo::longestRestoreGap), verdict(talvo::longestLoadGap));
    return 0;
}
