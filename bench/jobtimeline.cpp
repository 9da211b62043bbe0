// The job timeline of a running job with 7 stages (Xcode Cloud and a check included) and 500
// tool calls in running groups (5 groups of 100), inside a 560 × 800 scrolling page, and a
// research report of 1 MB of markdown.
//
// - Tick: one second of the shared clock: the model built again and the rows changed in
//   place; the widgets made and dropped are counted (both must stay 0).
// - ModelBuild: one TimelineModel from the job, its facts and the moment.
// - TickWithoutPaint, TickStill: the tick without the paint that follows, and with reduce
//   motion on (no sweep or pulse repaints between the seconds).
// - FactsUpdate: one update with facts in which one tool call finished.
// - MarkdownParseOnly: Qt's markdown reader alone over the same 1 MB, without and with its layout.
// - ReportOpen: the report view made over 1 MB of markdown, shown and painted once.
//
//     QT_QPA_PLATFORM=offscreen build/bench/talvo_bench_jobtimeline

#include "ui/pages/task/timeline/jobtimeline.h"
#include "core/platform/reducemotion.h"
#include "core/records/transcript/timelinemodel.h"
#include "ui/pages/task/reportview.h"

#include <QApplication>
#include <QChildEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

QDateTime at(int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, minute, second), QTimeZone::utc());
}

struct Running
{
    Job job;
    JobFacts facts;

    Running()
    {
        job.id = QStringLiteral("j-1");
        job.repo = QStringLiteral("acme/web");
        job.branch = QStringLiteral("talvo/upload");
        job.status = Job::Status::running;
        job.created = at(0);
        job.started = at(1);
        job.phase = JobStage::ID::work;
        job.step = QStringLiteral("Running the upload tests");
        job.check = QStringLiteral("npm test");
        job.xcodeCloud = XcodeCloud{};
        job.published = QStringLiteral("https://github.com/acme/web/pull/7");
        ToolCounts counts;
        counts.read = 300;
        counts.edit = 120;
        counts.command = 80;
        QList<ActivityGroup> groups;
        for (int g = 0; g < 5; ++g) {
            QList<JobTool> tools;
            for (int t = 0; t < 100; ++t) {
                tools.append({QStringLiteral("Read"),
                              QStringLiteral("read"),
                              QStringLiteral("Read src/module%1/file%2.ts").arg(g).arg(t),
                              QStringLiteral("running"),
                              at(2, t % 60),
                              {}});
            }
            groups.append({QStringLiteral("g%1").arg(g),
                           QStringLiteral("Group %1").arg(g),
                           QStringLiteral("running"),
                           at(2),
                           {},
                           counts,
                           QList<QString>{QStringLiteral("a.ts"), QStringLiteral("b.ts")},
                           LineDiff{12, 4},
                           tools});
        }
        facts.activity = JobActivity{counts, groups};
        facts.estimate = JobEstimate{600, 900, QStringLiteral("From 12 similar jobs"), 12, {}};
        facts.stages.insert(QStringLiteral("work"), StageTiming{at(2), {}, {}, {}});
    }
};

class WidgetCount : public QObject
{
public:
    qint64 made = 0;
    qint64 dropped = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++made;
        if (event->type() == QEvent::ChildRemoved && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++dropped;
        return false;
    }
};

struct Page
{
    QScrollArea area;
    JobTimeline *timeline = new JobTimeline;
    QDateTime now = at(4);

    explicit Page(const Running &running)
    {
        timeline->setClock([this] { return now; });
        timeline->update(running.job, running.facts, {}, false);
        area.setWidgetResizable(true);
        area.setWidget(timeline);
        area.resize(560, 800);
        area.show();
        QApplication::processEvents();
    }
};

void Tick(benchmark::State &state)
{
    const Running running;
    Page page(running);
    WidgetCount count;
    qApp->installEventFilter(&count);
    for (auto _ : state) {
        page.now = page.now.addSecs(1);
        page.timeline->tick();
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&count);
    state.counters["made"] = double(count.made);
    state.counters["dropped"] = double(count.dropped);
}
BENCHMARK(Tick)->Unit(benchmark::kMillisecond);

void ModelBuild(benchmark::State &state)
{
    const Running running;
    QDateTime now = at(4);
    for (auto _ : state) {
        now = now.addSecs(1);
        benchmark::DoNotOptimize(TimelineModel::build(running.job, running.facts, {}, false, now));
    }
}
BENCHMARK(ModelBuild)->Unit(benchmark::kMicrosecond);

void FactsUpdate(benchmark::State &state)
{
    Running running;
    Page page(running);
    int n = 0;
    for (auto _ : state) {
        JobTool &tool = (*(*running.facts.activity->groups)[n % 5].tools)[(n / 5) % 100];
        tool.state = tool.state ? std::nullopt : std::optional(QStringLiteral("running"));
        tool.seconds = 2.5;
        ++n;
        page.timeline->update(running.job, running.facts, {}, false);
        QApplication::processEvents();
    }
}
BENCHMARK(FactsUpdate)->Unit(benchmark::kMillisecond);

void ReportOpen(benchmark::State &state)
{
    ResearchDocument report;
    report.commit = QStringLiteral("4f2a9c81e0d3b7a1");
    const QString paragraph = QStringLiteral(
        "## Finding\n\nThe retry loop keeps its counter across attempts, so after three failures every later upload "
        "gives up at once; see [the uploader](https://github.com/acme/web/blob/dev/src/upload.ts) and `retry.ts`.\n\n"
        "- Reset the counter per upload\n- Add a test for a flaky network\n\n");
    while (report.markdown.size() < 1'000'000)
        report.markdown += paragraph;
    for (auto _ : state) {
        ReportView view(report, {});
        view.resize(800, 900);
        view.show();
        QApplication::processEvents();
        QPixmap target(view.size());
        view.render(&target);
    }
}
BENCHMARK(ReportOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace talvo
namespace talvo {
namespace {
void MarkdownParseOnly(benchmark::State &state)
{
    QString markdown;
    const QString paragraph = QStringLiteral(
        "## Finding\n\nThe retry loop keeps its counter across attempts, so after three failures every later upload "
        "gives up at once; see [the uploader](https://github.com/acme/web/blob/dev/src/upload.ts) and `retry.ts`.\n\n"
        "- Reset the counter per upload\n- Add a test for a flaky network\n\n");
    while (markdown.size() < 1'000'000)
        markdown += paragraph;
    for (auto _ : state) {
        QTextDocument document;
        document.setMarkdown(markdown,
                             QTextDocument::MarkdownFeatures::fromInt(QTextDocument::MarkdownDialectGitHub
                                                                      | QTextDocument::MarkdownNoHTML));
        if (state.range(0)) {
            document.setTextWidth(720);
            benchmark::DoNotOptimize(document.size());
        }
    }
}
BENCHMARK(MarkdownParseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
} // namespace talvo
namespace talvo {
namespace {
// The tick's own work, the model and the rows changed, without the paint that follows.
void TickWithoutPaint(benchmark::State &state)
{
    const Running running;
    Page page(running);
    for (auto _ : state) {
        page.now = page.now.addSecs(1);
        page.timeline->tick();
    }
    QApplication::processEvents();
}
BENCHMARK(TickWithoutPaint)->Unit(benchmark::kMillisecond);

// The same tick with reduce motion on: no sweep or pulse repaints between the seconds.
void TickStill(benchmark::State &state)
{
    ReduceMotion::shared().setOn(true);
    const Running running;
    Page page(running);
    for (auto _ : state) {
        page.now = page.now.addSecs(1);
        page.timeline->tick();
        QApplication::processEvents();
    }
    ReduceMotion::shared().setOn(false);
}
BENCHMARK(TickStill)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace talvo
