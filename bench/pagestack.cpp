// The window's page area changing its page: a change of the trail in a shown window over a feed
// of 5,000 jobs (the pictures of both sides taken, the task page made or dropped), the same in
// the page stack alone, and one frame of the crossing painted. Target: no frame over 16 ms
// ("slowest ms" counts the worst of each).
//
//     build/bench/talvo_bench_pagestack

#include "support/benchfeed.h" // bench/support
#include "support/privatehome.h" // bench/support

#include "core/platform/reducemotion.h"
#include "ui/design/appearance.h"
#include "ui/pages/home/homeview.h"
#include "ui/window/chatview.h"
#include "ui/window/jobpane.h"
#include "ui/window/pagestack.h"
#include "ui/window/titlebar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

constexpr int jobCount = 5000;
const QDateTime &now = bench::benchNow;

Job makeJob(int i)
{
    Job job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.request = QStringLiteral("Fix the upload retry %1").arg(i);
    job.agent = QStringLiteral("claude");
    job.status = i % 7 == 0 ? JobStatus::running : JobStatus::done;
    job.created = now.addSecs(-60 * (i + 10));
    if (job.status == JobStatus::done)
        job.finished = job.created.addSecs(300);
    return job;
}

// A shown window over 5,000 jobs.
struct Window : bench::BenchFeed
{
    std::unique_ptr<ChatView> chat;

    Window()
    {
        QList<Job> jobs;
        for (int i = 0; i < jobCount; ++i)
            jobs.append(makeJob(i));
        store.resetJobs(jobs);
        followLiveRunner();
        // The benchmark opens tasks only: its conversation page is a plain one.
        chat = std::make_unique<ChatView>(state, view, WindowActions{}, settings,
                                          [](ChatState &) -> QWidget * { return new QWidget; });
        chat->resize(994, 670);
        chat->show();
        QCoreApplication::processEvents();
    }
};

// Opens a task and goes back home in turn, each change timed until its events are handled; the
// crossing between the two pictures is not.
void timeTrailChanges(benchmark::State &state, ChatState &trail, PageStack &stack)
{
    qint64 slowest = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (round++ % 2 == 0)
            trail.setTrail(WindowTrail{{WindowStep::job(QStringLiteral("job-%1").arg(round % jobCount))}});
        else
            trail.setTrail(WindowTrail{});
        QCoreApplication::processEvents();
        slowest = std::max(slowest, timer.nsecsElapsed());
        state.PauseTiming();
        stack.finishMotion();
        state.ResumeTiming();
    }
    state.counters["slowest ms"] = benchmark::Counter(double(slowest) / 1e6);
}

void trailChange(benchmark::State &state)
{
    Window window;
    timeTrailChanges(state, window.state, *window.chat->pageStack());
}
BENCHMARK(trailChange)->Unit(benchmark::kMillisecond);

// The page stack alone over the same feed, without the sidebar (which follows the trail too):
// the title bar, the home page and a task page made and dropped, and both pictures taken.
void stackChange(benchmark::State &state)
{
    Window window;
    window.chat->hide();
    ChatState alone(window.settings); // the window's stays still
    TitleBar *bar = new TitleBar(alone, window.view, WindowActions{});
    PageStack stack(alone, window.view, bar, new HomeView(window.view));
    stack.setPageMaker([&window](const WindowStep &step) {
        return PageStack::Page{new JobPane(window.view, step.id, {}), false};
    });
    stack.resize(606, 670);
    stack.show();
    QCoreApplication::processEvents();
    timeTrailChanges(state, alone, stack);
}
BENCHMARK(stackChange)->Unit(benchmark::kMillisecond);

void transitionFrame(benchmark::State &state)
{
    Window window;
    PageStack &stack = *window.chat->pageStack();
    window.state.setTrail(WindowTrail{{WindowStep::job(QStringLiteral("job-1"))}});
    // At the screen's density, the pictures' own.
    const qreal ratio = stack.devicePixelRatioF();
    QImage image(stack.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    qint64 slowest = 0;
    qreal progress = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        stack.paintFrame(painter, progress);
        painter.end();
        slowest = std::max(slowest, timer.nsecsElapsed());
        progress = progress >= 1 ? 0 : progress + 0.05;
    }
    state.counters["slowest ms"] = benchmark::Counter(double(slowest) / 1e6);
}
BENCHMARK(transitionFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo

int main(int argc, char **argv)
{
    QTemporaryDir home;
    talvo::bench::usePrivateHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    talvo::applyAppearance();
    talvo::ReduceMotion::shared().setOn(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
