// The window's page area changing its page: a change of the trail in a shown window over a feed
// of 5,000 jobs (the pictures of both sides taken, the task page made or dropped), the same in
// the page stack alone, and one frame of the crossing painted. Target: no frame over 16 ms
// ("slowest ms" counts the worst of each).
//
//     build/bench/talvo_bench_pagestack

#include "support/privatehome.h" // bench/support

#include "core/app/chatstate.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedstore.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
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
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

constexpr int jobCount = 5000;
const QDateTime now{QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()};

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
struct Window
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    FeedStore store;
    ConversationModel conversation;
    ConversationList conversations{conversation};
    ChatState state{settings};
    FeedView feed{store, conversation, conversations, [] { return now; }};
    std::unique_ptr<ChatView> view;

    Window()
    {
        QList<Job> jobs;
        for (int i = 0; i < jobCount; ++i)
            jobs.append(makeJob(i));
        store.resetJobs(jobs);
        store.edit(FeedArea::runner, [](FeedState &held) { held.runner.connection = RunnerConnection::live(); });
        view = std::make_unique<ChatView>(state, feed, WindowActions{}, settings);
        view->resize(994, 670);
        view->show();
        QCoreApplication::processEvents();
    }
};

void trailChange(benchmark::State &state)
{
    Window window;
    PageStack &stack = *window.view->pageStack();
    qint64 slowest = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (round++ % 2 == 0)
            window.state.setTrail(WindowTrail{{WindowStep::job(QStringLiteral("job-%1").arg(round % jobCount))}});
        else
            window.state.setTrail(WindowTrail{});
        QCoreApplication::processEvents();
        slowest = std::max(slowest, timer.nsecsElapsed());
        state.PauseTiming();
        stack.finishMotion();
        state.ResumeTiming();
    }
    state.counters["slowest ms"] = benchmark::Counter(double(slowest) / 1e6);
}
BENCHMARK(trailChange)->Unit(benchmark::kMillisecond);

// The page stack alone over the same feed, without the sidebar (which follows the trail too):
// the title bar, the home page and a task page made and dropped, and both pictures taken.
void stackChange(benchmark::State &state)
{
    Window window;
    window.view->hide();
    ChatState alone(window.settings); // the window's stays still
    TitleBar *bar = new TitleBar(alone, window.feed, WindowActions{});
    PageStack stack(alone, window.feed, bar, new HomeView(window.feed));
    stack.setPageMaker([&window](const WindowStep &step) {
        return PageStack::Page{new JobPane(window.feed, step.id, {}), false};
    });
    stack.resize(606, 670);
    stack.show();
    QCoreApplication::processEvents();
    qint64 slowest = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (round++ % 2 == 0)
            alone.setTrail(WindowTrail{{WindowStep::job(QStringLiteral("job-%1").arg(round % jobCount))}});
        else
            alone.setTrail(WindowTrail{});
        QCoreApplication::processEvents();
        slowest = std::max(slowest, timer.nsecsElapsed());
        state.PauseTiming();
        stack.finishMotion();
        state.ResumeTiming();
    }
    state.counters["slowest ms"] = benchmark::Counter(double(slowest) / 1e6);
}
BENCHMARK(stackChange)->Unit(benchmark::kMillisecond);

void transitionFrame(benchmark::State &state)
{
    Window window;
    PageStack &stack = *window.view->pageStack();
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
