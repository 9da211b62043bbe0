// The session view over a full store: 2,000 entries (70 % tool rows with 80-character
// summaries, 30 % said rows of 600 characters), and the same mix at 100,000 rows (a store
// allowed that many), to show how the cost grows with length. Offscreen, 620 × 760.
//
// - FirstPaint: the view made, shown and painted once.
// - ScrollToEnd, PageScroll: the list moved and painted.
// - WidthChange: the view resized by 40 px and painted.
// - FilterSwitch: the filter changed and the list painted.
// - DeltaRepaint: one turn of 167 appends to the last 20 entries (10,000 a second at 60
//   turns), the flush and the repaint that follows, each timed; the repaints are counted.
//
//     QT_QPA_PLATFORM=offscreen build/bench/talvo_bench_transcriptview

#include "core/feed/livesession.h"
#include "core/models/transcriptmodel.h"
#include "support/transcriptentries.h"
#include "ui/pages/transcript/sessionview.h"
#include "ui/pages/transcript/transcriptlistview.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using bench::fixtureEntry;
using bench::job;
using bench::noDetail;
using bench::noPage;

struct Fixture
{
    explicit Fixture(qsizetype rows)
        : session(job, noPage, noDetail, {}, [rows] {
            LiveSession::Limits limits;
            limits.entries = rows;
            limits.allText = 1LL << 40;
            return limits;
        }())
    {
        for (qint64 n = 1; n <= rows; ++n)
            session.apply(TranscriptEvent{job, fixtureEntry(n), {}, {}});
        model.flush();
    }
    LiveSession session;
    TranscriptModel model{session};
};

void paint(QWidget &view)
{
    QPixmap target(view.size());
    view.render(&target);
}

void FirstPaint(benchmark::State &state)
{
    Fixture f(state.range(0));
    for (auto _ : state) {
        SessionView view(f.session, f.model, Leaks());
        view.resize(620, 760);
        view.show();
        view.list()->doItemsLayout();
        paint(view);
    }
}
BENCHMARK(FirstPaint)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct Shown
{
    explicit Shown(qsizetype rows)
        : f(rows)
    {
        view.resize(620, 760);
        view.show();
        QCoreApplication::processEvents(); // the layouts settle, as on screen
        view.list()->doItemsLayout();
        paint(view);
    }
    Fixture f;
    SessionView view{f.session, f.model, Leaks()};
};

void ScrollToEnd(benchmark::State &state)
{
    Shown s(state.range(0));
    for (auto _ : state) {
        s.view.list()->scrollToTop();
        s.view.list()->scrollToBottom();
        paint(*s.view.list());
    }
}
BENCHMARK(ScrollToEnd)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PageScroll(benchmark::State &state)
{
    Shown s(state.range(0));
    QScrollBar *bar = s.view.list()->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() > bar->pageStep() ? bar->value() - bar->pageStep() : bar->maximum());
        paint(*s.view.list());
    }
}
BENCHMARK(PageScroll)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void WidthChange(benchmark::State &state)
{
    Shown s(state.range(0));
    int i = 0;
    for (auto _ : state) {
        s.view.resize(++i % 2 ? 520 : 560, 760); // narrower than the column: the rows change width
        s.view.list()->doItemsLayout();
        paint(s.view);
    }
}
BENCHMARK(WidthChange)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void FilterSwitch(benchmark::State &state)
{
    Shown s(state.range(0));
    int i = 0;
    for (auto _ : state) {
        s.view.setFilter(++i % 2 ? TranscriptEntry::Filter::commands : TranscriptEntry::Filter::all);
        s.view.list()->doItemsLayout();
        paint(*s.view.list());
    }
}
BENCHMARK(FilterSwitch)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void DeltaRepaint(benchmark::State &state)
{
    Shown s(2000);
    int repaints = 0;
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c)
            : count(c)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&repaints);
    s.view.list()->viewport()->installEventFilter(&counter);
    qint64 i = 0;
    qint64 flushNs = 0, repaintNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (int d = 0; d < 167; ++d)
            s.f.session.apply(TranscriptEvent{job, {}, 2000 - (i++ % 20), QStringLiteral("word ")});
        timer.start();
        s.f.model.flush(); // what the turn's zero-delay timer does: one change range, the relayout
        flushNs += timer.nsecsElapsed();
        timer.restart();
        QCoreApplication::processEvents(); // the one repaint
        QCoreApplication::processEvents();
        repaintNs += timer.nsecsElapsed();
    }
    const double turns = double(state.iterations());
    state.counters["repaintsPerTurn"] = double(repaints) / turns;
    state.counters["flushMs"] = double(flushNs) / turns / 1e6;
    state.counters["repaintMs"] = double(repaintNs) / turns / 1e6;
}
BENCHMARK(DeltaRepaint)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
