// The task cards of a work group's board. Targets:
// - 200 cards on screen, 1,000 events alternating a job's row and its extras: each event
//   changes one card's face ("faces changed per event" 1), no card is made again ("cards
//   remade" 0), within 1 ms an event;
// - the cards share the animation clock's timers: its half-minute ages and its frame sheens
//   ("clock timers running" 2) and own none of their own ("card timers" 0).
//
//     build/bench/talvo_bench_taskboard

#include "core/app/chatstate.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedstore.h"
#include "core/models/feedmodels.h"
#include "core/platform/settings.h"
#include "ui/design/animationclock.h"
#include "ui/pages/task/cardview.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

const QDateTime now{QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()};
// An even number, which boardEvents relies on: the event number and the card index then have the
// same parity, so even cards get the row events and odd cards the extras.
constexpr int cards = 200;

// `round` goes into the step's text, so later upserts of one job differ from each other: card 0
// reads "pass 0" at event 0 and "pass 200" at event 200.
Job makeJob(int i, int round = 0)
{
    Job job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.request = QStringLiteral("Make the upload retry %1 times before it gives up").arg(i);
    job.agent = i % 3 == 0 ? QStringLiteral("codex") : QStringLiteral("claude");
    job.account = QStringLiteral("acc-work");
    job.repo = QStringLiteral("acme/repo-%1").arg(i % 12);
    job.branch = QStringLiteral("talvo/retry-%1").arg(i);
    job.status = i % 10 == 0 ? JobStatus::queued : JobStatus::running;
    job.step = QStringLiteral("Running the tests, pass %1").arg(round);
    job.created = now.addSecs(-60 * i);
    job.started = job.created;
    return job;
}

// The store, the models and a column of 200 cards, wired together without the rest of the window.
// Members are destroyed in reverse order, so the column and its cards go before the models, the
// state and the store they were given.
struct Board
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    ChatState state{settings};
    FeedStore store;
    ConversationModel conversation;
    ConversationList conversations{conversation};
    FeedModels models{FeedView(store, conversation, conversations, [] { return now; })};
    QWidget column;
    QList<TaskCardView *> shown;

    Board()
    {
        QList<Job> jobs;
        for (int i = 0; i < cards; ++i)
            jobs.append(makeJob(i));
        store.resetJobs(jobs);
        auto *layout = new QVBoxLayout(&column);
        TaskCardView::Actions actions;
        // A coroutine that ends at once: the card has an action to hold, but nothing is stopped.
        actions.stopJob = [](QString) -> QCoro::Task<> { co_return; };
        for (int i = 0; i < cards; ++i) {
            const auto row = store.jobs().row(i);
            auto *card = new TaskCardView(GroupTask{QStringLiteral("runner/") + row->id, GroupJob{row},
                                                    WorkType{WorkType::Kind::tasks}, WorkStatus::running,
                                                    row->status == JobStatus::queued, false},
                                          models.view(), state, actions, [] {});
            // The layout sits on the column, so the column becomes the card's parent and deletes
            // it. `shown` only points at the cards.
            layout->addWidget(card);
            shown.append(card);
        }
        // Leaves 200 pixels of height for each card, 40,000 in all, so that the whole board is
        // laid out at once without a scroll area.
        column.resize(540, 200 * cards);
        column.show();
        QCoreApplication::processEvents();
    }

    // A running total over all cards, including what they counted while the board was built;
    // callers compare two readings.
    qint64 faceChanges() const
    {
        qint64 changes = 0;
        for (const TaskCardView *card : shown)
            changes += card->faceChanges();
        return changes;
    }
};

// Takes the cards and their face count before the loop and compares both after it. The loop runs
// no event loop, so the time covers only what the store's calls do before they return.
void boardEvents(benchmark::State &state)
{
    Board board;
    const QList<TaskCardView *> before = board.column.findChildren<TaskCardView *>();
    const qint64 facesBefore = board.faceChanges();
    qint64 events = 0;
    for (auto _ : state) {
        // Goes round the cards in order. Over 1,000 events each card is reached five times, always
        // by the same kind of event.
        const int i = int(events % cards);
        if (events % 2 == 0) {
            board.store.upsertJob(makeJob(i, int(events)));
        } else {
            const QString id = QStringLiteral("job-%1").arg(i);
            board.store.edit(FeedArea::permissions, [&](FeedState &held) {
                // Makes the entry when the job has none yet, hence the id set on every pass. The
                // event number in the computer's name makes each write a real change.
                RunnerJobExtras &extras = held.permissions.extras[id];
                extras.id = id;
                extras.runsOn =
                    RunnerJobExtras::RunsOnMac{QStringLiteral("m-1"), QStringLiteral("mira %1").arg(events)};
                // Names the job whose extras changed, within the same edit that changed them.
                board.store.noteExtras(id);
            });
        }
        ++events;
    }
    qint64 remade = 0;
    const QList<TaskCardView *> after = board.column.findChildren<TaskCardView *>();
    // Compares addresses place by place, so a card replaced by an equal one still counts. value()
    // gives null past the end, which makes a missing card count too.
    for (qsizetype at = 0; at < before.size(); ++at)
        remade += after.value(at) == before.at(at) ? 0 : 1;
    int clockTimers = 0;
    for (const AnimationClock::Rate rate :
         {AnimationClock::Rate::frame, AnimationClock::Rate::second, AnimationClock::Rate::halfMinute})
        clockTimers += AnimationClock::shared().isRunning(rate) ? 1 : 0;
    // With 1,000 events that each change one face, the difference is 1,000 and the counter reads
    // 1.
    state.counters["faces changed per event"] =
        benchmark::Counter(double(board.faceChanges() - facesBefore) / double(events));
    state.counters["cards remade"] = benchmark::Counter(double(remade));
    state.counters["clock timers running"] = benchmark::Counter(clockTimers);
    // Searches the whole tree under the column, so a timer owned by a widget inside a card is
    // found as well.
    state.counters["card timers"] = benchmark::Counter(double(board.column.findChildren<QTimer *>().size()));
}
// The count is fixed so that every run measures the 1,000 events the target speaks of.
BENCHMARK(boardEvents)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace talvo
