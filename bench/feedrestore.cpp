// Restoring the runner's answers kept at the last run: 5,000 jobs, an open inbox and a
// conversation list, from the file on disk until the feed holds them. Beside it, the
// decoding of the same job bytes alone (the list of records), so that the cost of the
// restore's own steps (reading, the Base64 wrapping, the extras, the inbox and the
// conversations) reads as a ratio. The restore should stay under twice the decoding.
// Run it on a quiet machine: other work on the machine moves both figures.
//
//     build/bench/talvo_bench_feedrestore

#include "core/feed/conversationlist.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/records/job.h"

#include "../tests/core/records/jobfixture.h"
#include "ratioreporter.h"
#include "support/awaittask.h"
#include "support/privatehome.h" // bench/support
#include "support/thiscomputer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace talvo {
namespace {

constexpr int jobCount = 5000;
constexpr int inboxCount = 200;
constexpr int conversationCount = 200;
const QString runnerURL = QStringLiteral("http://127.0.0.1:7777");

// Jobs that differ as the runner's do, with the extras the runner sends beside each.
const QByteArray &jobListBytes()
{
    static const QByteArray bytes = [] {
        QJsonArray jobs;
        for (int i = 0; i < jobCount; ++i) {
            Job job = test::makeJob(i % 3 ? Job::Status::done : Job::Status::running);
            job.id = QStringLiteral("j-%1").arg(i);
            job.request = QStringLiteral("Fix the crash when the settings sheet closes twice (report %1)").arg(i);
            job.title = QStringLiteral("Double close, report %1").arg(i);
            job.summary = QStringLiteral("Guarded the close handler against a second call (job %1).").arg(i);
            job.created = test::at(9).addSecs(qint64(i) * 97);
            job.started = job.created.addSecs(60);
            job.pr = 400 + i;
            job.notes = QList<QString>{QStringLiteral("Keep the public API unchanged."),
                                       QStringLiteral("Add a regression test for report %1.").arg(i)};
            QJsonObject object = toJson(job).toObject();
            object.insert(QStringLiteral("mode"), QStringLiteral("acceptEdits"));
            object.insert(QStringLiteral("conversation"), QStringLiteral("c-%1").arg(i % conversationCount));
            jobs.append(object);
        }
        return serializeJson(jobs);
    }();
    return bytes;
}

QByteArray inboxBytes()
{
    QJsonArray items;
    for (int i = 0; i < inboxCount; ++i) {
        items.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("i-%1").arg(i)},
                                 {QStringLiteral("kind"), QStringLiteral("question")},
                                 {QStringLiteral("job"), QStringLiteral("j-%1").arg(i)},
                                 {QStringLiteral("title"), QStringLiteral("Which branch for job %1?").arg(i)},
                                 {QStringLiteral("text"), QStringLiteral("The base moved; choose where to land.")},
                                 {QStringLiteral("options"), QJsonArray{QStringLiteral("dev"), QStringLiteral("main")}},
                                 {QStringLiteral("created"), toJson(test::at(10).addSecs(i))},
                                 {QStringLiteral("headline"), QStringLiteral("Pick a branch")}});
    }
    return serializeJson(items);
}

QByteArray conversationBytes()
{
    QJsonArray conversations;
    for (int i = 0; i < conversationCount; ++i) {
        conversations.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("c-%1").arg(i)},
                                         {QStringLiteral("title"), QStringLiteral("Conversation %1").arg(i)},
                                         {QStringLiteral("lastActivity"), toJson(test::at(11).addSecs(i))}});
    }
    return serializeJson(conversations);
}

// A private settings file and a kept file written once, as a connected load writes it.
struct Setting
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    QString keptFile = folder.filePath(QStringLiteral("cache/Talvo/runner-feed.json"));
    test::ThisComputer computer{settings};

    Setting()
    {
        test::ThisComputer computer(settings);
        RunnerFeed writer(computer.checks, computer.device, nullptr, &settings);
        writer.following().keptAnswers().setFile(keptFile);
        test::awaitTask(writer.following().keptAnswers().keep(
            KeptAnswers::Kept{runnerURL, jobListBytes(), inboxBytes(), conversationBytes()}));
    }
};

Setting &setting()
{
    static Setting shared;
    return shared;
}

// From the file to the feed's lists; the feed is made and destroyed outside the timing.
void restoreKept(benchmark::State &state)
{
    Setting &s = setting();
    for (auto _ : state) {
        state.PauseTiming();
        auto feed = std::make_unique<RunnerFeed>(s.computer.checks, s.computer.device, nullptr, &s.settings);
        feed->following().keptAnswers().setFile(s.keptFile);
        feed->following().point(feed->followed().url(), true);
        state.ResumeTiming();
        test::awaitTask(feed->following().loadKeptAnswers(runnerURL));
        state.PauseTiming();
        if (!feed->state().runner.showingKept || feed->store().jobs().size() != jobCount
            || feed->state().inbox.items.size() != inboxCount
            || feed->conversations().items().size() != conversationCount)
            state.SkipWithError("the kept answers were not restored");
        feed.reset();
        state.ResumeTiming();
    }
}

// The job records alone from the same bytes; freed outside the timing, like the feed.
void decodeJobs(benchmark::State &state)
{
    const QByteArray &bytes = jobListBytes();
    for (auto _ : state) {
        auto jobs = std::make_unique<QList<Job>>(fromJson<QList<Job>>(bytes));
        benchmark::DoNotOptimize(jobs);
        state.PauseTiming();
        jobs.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(decodeJobs)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(restoreKept)->Unit(benchmark::kMillisecond)->Iterations(8);

// Compares the mean times after the usual table.
void summarise(const RatioReporter &reporter)
{
    const double decode = reporter.seconds("decodeJobs");
    const double restore = reporter.seconds("restoreKept");
    if (decode <= 0 || restore <= 0)
        return;
    std::printf("\n%d jobs, %lld bytes of job JSON\n", jobCount, static_cast<long long>(jobListBytes().size()));
    std::printf("decode the jobs %.1f ms, restore the kept file %.1f ms: restore/decode ratio %.2f, "
                "target under 2.00\n",
                decode * 1e3, restore * 1e3, restore / decode);
}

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
    talvo::RatioReporter reporter(talvo::summarise);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
