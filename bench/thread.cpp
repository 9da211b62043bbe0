// The conversation thread over a long conversation: 2,000 turns (every tenth listing a job),
// 5,000 held jobs and 100 inbox items with 20 permission requests and 10 watch notices.
//
// - Build: ThreadBuilder::build over that snapshot (target: within 10 ms).
// - Delta: one streamed piece of text into the last turn of a 2,000-turn page on screen, told
//   and laid out (target: within 1 ms); counts the rows told and the rows measured (targets:
//   one of each).
// - Scroll: that page painted at 30 scroll positions from the end to the top, the widgets of
//   the rows that come near made on the way; the worst frame (target: within 16 ms).
//
//     build/bench/talvo_bench_thread

#include "core/app/islandmodel.h"
#include "core/app/macavailability.h"
#include "core/app/updater.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/runnerfeed.h"
#include "core/models/threadbuilder.h"
#include "core/platform/settings.h"
#include "core/records/artifacts/artifact.h"
#include "support/thiscomputer.h" // tests/support
#include "ui/pages/conversation/conversationpage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

namespace talvo {
namespace {

// The conversation's start. All other times are offsets forward from it.
const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

// Fills every list of the snapshot from the loop index alone, so each call gives the same
// conversation. Items, requests and notices are spaced to fall among the turns: the last turn
// comes 1,199,400 s after the start, the last item 1,188,000 s, the last request 950,000 s and the
// last notice 900,000 s.
ThreadSnapshot longConversation()
{
    ThreadSnapshot snapshot;
    snapshot.served = true;
    snapshot.shown = QStringLiteral("c1");
    QList<Job> jobs;
    jobs.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        Job job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.created = t0.addSecs(i);
        jobs.append(job);
        // Gives 100 jobs a turn in the shown conversation. The remainder makes some share one:
        // job-0, job-2000 and job-4000 all belong to turn-0.
        if (i % 50 == 0) {
            RunnerJobExtras extras;
            extras.conversation = QStringLiteral("c1");
            extras.turn = QStringLiteral("turn-%1").arg(i % 2000);
            snapshot.extras.insert(job.id, extras);
        }
    }
    snapshot.jobs = JobRows::from(jobs);
    for (int i = 0; i < 2000; ++i) {
        Turn turn;
        turn.id = QStringLiteral("turn-%1").arg(i);
        turn.who = i % 2 ? Turn::Who::talvo : Turn::Who::user;
        turn.date = t0.addSecs(i * 600);
        turn.text = QStringLiteral("Words of turn %1").arg(i);
        // Picks turns 1, 11, 21 and so on, 200 in all. These are odd, so the jobs are listed by
        // talvo's turns, and none of them is among the jobs given extras above.
        if (i % 10 == 1)
            turn.jobs = QList<QString>{QStringLiteral("job-%1").arg(i)};
        snapshot.runnerTurns.append(turn);
    }
    for (int i = 0; i < 100; ++i) {
        InboxItem item;
        item.id = QStringLiteral("item-%1").arg(i);
        item.kind = InboxItem::Kind::question;
        // Reaches job-3960 at most, so each item names a job the snapshot holds. One item in three
        // goes to the inbox (34) and the others to the history (66).
        item.job = QStringLiteral("job-%1").arg(i * 40);
        item.created = t0.addSecs(i * 12'000);
        (i % 3 ? snapshot.history : snapshot.inbox).append(item);
    }
    for (int i = 0; i < 20; ++i) {
        PermissionRecord record;
        record.job = QStringLiteral("job-%1").arg(i * 11);
        record.permission.id = QStringLiteral("p%1").arg(i);
        record.created = t0.addSecs(i * 50'000);
        snapshot.permissions.append(record);
    }
    for (int i = 0; i < 10; ++i) {
        WatchNotice notice;
        notice.id = QStringLiteral("notice-%1").arg(i);
        notice.kind = QStringLiteral("sentry");
        notice.created = t0.addSecs(i * 100'000);
        snapshot.notices.append(notice);
    }
    return snapshot;
}

void Build(benchmark::State &state)
{
    const ThreadSnapshot snapshot = longConversation();
    // Later than everything in the snapshot, whose last turn falls within the fourteenth day.
    const QDateTime now = t0.addDays(30);
    for (auto _ : state) {
        Thread thread = ThreadBuilder::build(snapshot, now);
        benchmark::DoNotOptimize(thread);
    }
    // Builds once more to count the items, after the timing has ended.
    state.counters["items"] = double(ThreadBuilder::build(snapshot, now).items.size());
}
BENCHMARK(Build)->Unit(benchmark::kMillisecond);

QCoro::Task<std::optional<int>> noInhibitor() { co_return std::nullopt; }

// An island over a feed whose shown conversation holds 2,000 turns, and the page over it.
struct Shown
{
    // Keeps the benchmark off the system's power services: no inhibitor is taken, release does
    // nothing, the computer is always on mains and no change is ever reported.
    static MacAvailability::Functions power()
    {
        MacAvailability::Functions functions;
        functions.take = [] { return noInhibitor(); };
        functions.release = [](int) {};
        functions.onMains = [] { return true; };
        functions.watch = [](MacAvailability *) {};
        return functions;
    }

    // The order matters. Each member is built from those above it, and the page, declared last, is
    // destroyed first, while the model it shows still exists.
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    Updater updater{Updater::Environment{}};
    MacAvailability availability{power(), settings};
    IslandModel model{feed, updater, availability};
    std::unique_ptr<ConversationPage> page;

    Shown()
    {
        const ThreadSnapshot snapshot = longConversation();
        // Only the turns go into the feed. The snapshot's jobs, items, requests and notices play
        // no part in Delta and Scroll.
        for (const Turn &turn : snapshot.runnerTurns)
            feed.conversation().applyTurn(turn, TurnExtras{});
        page = std::make_unique<ConversationPage>(model, nullptr, ConversationPage::Actions{});
        page->resize(640, 800);
        page->show();
        QCoreApplication::processEvents();
        // Rebuilds at once, between two turns of the event loop, so that the page is filled and
        // settled before a benchmark starts to count.
        page->rebuildNow();
        QCoreApplication::processEvents();
    }
};

void Delta(benchmark::State &state)
{
    Shown shown;
    const QString last = shown.feed.conversation().runnerTurns().last().id;
    qint64 told = 0;
    QObject::connect(&shown.page->model(), &QAbstractItemModel::dataChanged, [&] { ++told; });
    // The result is dropped on purpose: it clears what was measured while the page was built, so
    // the reading after the loop covers the deltas alone.
    shown.page->takeMeasures();
    qint64 deltas = 0;
    for (auto _ : state) {
        shown.feed.conversation().appendStreamed(last, QStringLiteral("word "));
        // Inside the timing, so that layout work queued by the new text is part of the delta's
        // cost.
        QCoreApplication::processEvents();
        ++deltas;
    }
    state.counters["rows_told_per_delta"] = double(told) / double(deltas);
    state.counters["rows_measured_per_delta"] = double(shown.page->takeMeasures()) / double(deltas);
}
BENCHMARK(Delta)->Unit(benchmark::kMillisecond);

void Scroll(benchmark::State &state)
{
    Shown shown;
    QScrollBar *bar = shown.page->list()->verticalScrollBar();
    QImage frame(shown.page->size(), QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        // The jump back to the end is left out of the time, and its events are handled before the
        // first frame.
        state.PauseTiming();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Multiplies before dividing, so the last step lands exactly on 0. With a maximum of
            // 3000 the positions are 2900, 2800 and so on down to 0. The maximum is read anew each
            // time, as it may change while rows are made.
            bar->setValue(bar->maximum() - (i + 1) * bar->maximum() / 30);
            QCoreApplication::processEvents();
            QPainter painter(&frame);
            shown.page->render(&painter);
            // Ends the painting before the clock is read, so the frame's whole cost is counted.
            painter.end();
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["worst_frame_ms"] = worst;
}
// Three passes of 30 frames give 90 candidates for the worst one. The table's time is for a whole
// pass; the 16 ms target applies to the counter.
BENCHMARK(Scroll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace talvo
