// A runner that holds 5,000 jobs sends a burst of 5,000 job events at once, then 50 job events
// a second, over the loopback, to a feed watched as the window watches it: every list model,
// the tray's status line and count, and the sidebar's home list. Targets:
// - burst: the longest stretch of the main thread without a turn of its event loop (a 1 ms
//   timer measures it) at most 16 ms, and the whole burst applied within 2 s;
// - steady: the main thread at most 10 % busy (its CPU time over the wall time) at 50 events
//   a second.
// Run it on a quiet machine: other work on the machine lengthens the gaps.
//
//     build/bench/talvo_bench_burst

#include "fulljob.h"

#include "core/app/chatstate.h"
#include "core/app/islandmodel.h"
#include "core/app/macavailability.h"
#include "core/app/sidebarhome.h"
#include "core/app/updater.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/records/coding/json.h"
#include "core/records/jobfixture.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/gapmeter.h" // bench/support
#include "support/privatehome.h" // bench/support
#include "support/thiscomputer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace talvo {
namespace {

using namespace std::chrono_literals;

constexpr int jobCount = 5000;
constexpr int burstCount = 5000;
constexpr int steadyCount = 200; // 4 s at 50 a second
constexpr auto steadyGap = 20ms;
// The burst waits this long after the stream connects, so that it comes after the load.
constexpr auto beforeBurst = 15s;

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

// The listing holds the jobs as a runner lists them; 5,000 full records would pass the answer's cap.
QByteArray listing()
{
    QJsonArray jobs;
    for (int i = 0; i < jobCount; ++i) {
        Job job = test::makeJob(statuses[i % 6]);
        job.id = QStringLiteral("j-%1").arg(i);
        job.title = QStringLiteral("Double close, report %1").arg(i);
        jobs.append(toJson(job));
    }
    return serializeJson(jobs);
}

// One event of a phase: a fifth of them new jobs, the rest changes of held ones. The step
// names the phase and the event's place in it.
QByteArray jobEvent(const char *phase, int k)
{
    Job job = k % 5 == 0 ? heldJob(jobCount + k + (phase[0] == 's' ? burstCount : 0)) : heldJob((k * 7) % jobCount);
    job.status = statuses[k % 6];
    job.step = QStringLiteral("%1 %2").arg(QLatin1StringView(phase)).arg(k);
    return "event: job\ndata: " + serializeJson(toJson(job)) + "\n\n";
}

test::FakeAnswer eventStream()
{
    test::FakeAnswer answer = test::FakeAnswer::eventStream();
    answer.pause(beforeBurst);
    // Written back to back, a hundred events to a chunk: one chunk of them all would pass the cap.
    for (int first = 0; first < burstCount; first += 100) {
        QByteArray events;
        for (int k = first; k < std::min(first + 100, burstCount); ++k)
            events += jobEvent("burst", k);
        answer.chunk(events);
    }
    answer.pause(2s);
    for (int k = 0; k < steadyCount; ++k)
        answer.chunk(jobEvent("steady", k)).pause(steadyGap);
    answer.hold();
    return answer;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

using bench::GapMeter;

// When the rows of a phase were first and last told, by wall and thread clock.
struct Phase
{
    Phase(const char *name, int count)
        : name(QLatin1StringView(name))
        , last(QStringLiteral("%1 %2").arg(this->name).arg(count - 1))
    {
    }

    QString name;
    QString last; // the step of its last event
    qint64 firstWall = -1;
    qint64 lastWall = -1;
    double firstCpu = 0;
    double lastCpu = 0;

    void note(const Job &job, const QElapsedTimer &wall)
    {
        if (!job.step.startsWith(name))
            return;
        if (firstWall < 0) {
            firstWall = wall.elapsed();
            firstCpu = threadCpuMs();
        }
        if (job.step == last) {
            lastWall = wall.elapsed();
            lastCpu = threadCpuMs();
        }
    }
    bool done() const { return lastWall >= 0; }
};

QCoro::Task<std::optional<int>> noInhibitor() { co_return std::nullopt; }

MacAvailability::Functions power()
{
    MacAvailability::Functions functions;
    functions.take = [] { return noInhibitor(); };
    functions.release = [](int) {};
    functions.onMains = [] { return true; };
    functions.watch = [](MacAvailability *) {};
    return functions;
}

// The runner answers from a thread of its own: its writing is not the window's work, and on
// the window's thread it would lengthen the very gaps this measures.
class RunnerThread
{
public:
    RunnerThread()
    {
        m_thread.start();
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_runner = std::make_unique<test::FakeRunner>();
                m_runner->on("GET", "/v1/status",
                             test::FakeAnswer::json(200,
                                                    R"({"runner":{"version":"1.0","host":"runner-host"},)"
                                                    R"("accounts":[],"models":{"claude":{"model":"opus",)"
                                                    R"("effort":"high"},"codex":{"model":"gpt",)"
                                                    R"("effort":"medium"}},"github":"ok","checks":"ok"})"));
                m_runner->on("GET", "/v1/jobs?limit=50", test::FakeAnswer::json(200, listing()));
                m_runner->on("GET", "/v1/inbox", test::FakeAnswer::json(200, "[]"));
                m_runner->on("GET", "/v1/events", eventStream());
                m_base = m_runner->base();
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunnerThread()
    {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_runner.reset();
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QUrl base() const { return m_base; }

private:
    QThread m_thread;
    QObject *m_context = new QObject;
    std::unique_ptr<test::FakeRunner> m_runner;
    QUrl m_base;
};

struct Window
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::ThisComputer computer{settings};
    RunnerThread runner;
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    Updater updater{Updater::Environment{}};
    MacAvailability availability{power(), settings};
    IslandModel island{feed, updater, availability}; // every list model, and the tray's lines
    ChatState state{settings};
    SidebarHome sidebar{island.view(), state, settings};
    qint64 menuLines = 0;

    Window()
    {
        settings.setValue(QStringLiteral("runnerOnThisMac"), false);
        settings.setValue(QStringLiteral("runnerURL"), runner.base().toString());
        state.setArchiveAfter(ArchiveAfter::never);
        // What the tray does with its lines.
        QObject::connect(&island, &IslandModel::menuLinesChanged, [this] {
            benchmark::DoNotOptimize(island.menuStatus());
            menuLines += island.needsYouCount() >= 0 ? 1 : 0;
        });
    }
};

void burstThenSteady(benchmark::State &state)
{
    for (auto _ : state) {
        Window window;
        QElapsedTimer wall;
        wall.start();
        Phase burst{"burst", burstCount};
        Phase steady{"steady", steadyCount};
        const auto note = [&](qsizetype, const JobRow &job) {
            burst.note(*job, wall);
            steady.note(*job, wall);
        };
        QObject::connect(&window.feed.store(), &FeedStore::jobInserted, note);
        QObject::connect(&window.feed.store(), &FeedStore::jobChanged, note);

        window.feed.follow(false);
        const bool loaded = test::waitUntil(
            [&] {
                return window.feed.state().runner.connection.isLive() && window.feed.store().jobs().size() >= jobCount;
            },
            60s);
        test::waitUntil([] { return false; }, 500ms); // what the load left to do
        if (!loaded || burst.firstWall >= 0) {
            state.SkipWithError(loaded ? "the burst came before the load was through"
                                       : "the feed did not load the jobs");
            return;
        }
        auto meter = std::make_unique<GapMeter>();
        const qint64 linesBefore = window.menuLines;
        const bool burstDone = test::waitUntil([&] { return burst.done(); }, 60s);
        const qint64 gap = meter->longestMs();
        meter.reset();
        const qint64 linesInBurst = window.menuLines - linesBefore;
        const bool steadyDone = test::waitUntil([&] { return steady.done(); }, 60s);
        if (!burstDone || !steadyDone) {
            state.SkipWithError("the events were not all applied");
            return;
        }
        state.counters["burst_gap_ms"] = double(gap);
        state.counters["burst_applied_ms"] = double(burst.lastWall - burst.firstWall);
        state.counters["burst_menu_lines"] = double(linesInBurst);
        state.counters["steady_busy_pct"] = 100.0 * (steady.lastCpu - steady.firstCpu)
            / double(std::max<qint64>(1, steady.lastWall - steady.firstWall));
    }
}
BENCHMARK(burstThenSteady)->Unit(benchmark::kSecond)->Iterations(1);

// Prints each figure beside its target.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto figure = [&](const char *name, double target, const char *unit) {
                const auto found = run.counters.find(name);
                if (found == run.counters.end())
                    return;
                const double value = found->second.value;
                std::printf("%s: %.1f %s, target at most %.0f %s%s\n", name, value, unit, target, unit,
                            value <= target ? "" : " (missed)");
            };
            figure("burst_gap_ms", 16, "ms");
            figure("burst_applied_ms", 2000, "ms");
            figure("steady_busy_pct", 10, "%");
        }
    }
};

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
    talvo::TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
