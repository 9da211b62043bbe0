// The answer cards of a busy thread: 200 open decision cards over one feed.
//
// - Events: 1,000 feed events, each changing the runner's words of one item or the pending
//   request of one job, after each of which every card looks again, as the page does after
//   a feed event (target: within 2 ms an event); counts the cards that changed what they
//   show (target: one an event).
// - Send: a message sent from the page's composer; counts the sends whose echo stood in the
//   feed before the event loop turned (target: every one).
//
//     build/bench/talvo_bench_cards

#include "core/app/conversationpagecontroller.h"
#include "core/app/islandmodel.h"
#include "core/app/macavailability.h"
#include "core/app/updater.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/feedturns.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/thiscomputer.h" // tests/support
#include "ui/cards/answercards.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

namespace talvo {
namespace {

const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
constexpr int cardCount = 200;

QCoro::Task<std::optional<int>> noInhibitor() { co_return std::nullopt; }

struct Busy
{
    static MacAvailability::Functions power()
    {
        MacAvailability::Functions functions;
        functions.take = [] { return noInhibitor(); };
        functions.release = [](int) {};
        functions.onMains = [] { return true; };
        functions.watch = [](MacAvailability *) {};
        return functions;
    }

    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    test::ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    Updater updater{Updater::Environment{}};
    MacAvailability availability{power(), settings};
    IslandModel model{feed, updater, availability};
    CardStates states;
    QList<InboxItem> items;
    QHash<QString, InboxWords> words;
    std::vector<std::unique_ptr<InlineDecision>> cards;

    Busy()
    {
        for (int i = 0; i < cardCount; ++i) {
            InboxItem item;
            item.id = QStringLiteral("item-%1").arg(i);
            item.kind = i % 2 ? InboxItem::Kind::permission : InboxItem::Kind::question;
            item.job = QStringLiteral("job-%1").arg(i);
            item.title = QStringLiteral("brindle/talvo");
            item.text = QStringLiteral("Decision %1").arg(i);
            item.options = i % 2 ? QList<QString>{QStringLiteral("Allow"), QStringLiteral("Deny")}
                                 : QList<QString>{QStringLiteral("Yes"), QStringLiteral("No")};
            item.created = t0.addSecs(i);
            items.append(item);
        }
        feed.inbox().applyListing(items, words);
        for (const InboxItem &item : items)
            cards.push_back(std::make_unique<InlineDecision>(item, model.view(), CardActions(), true, &states));
    }

    // Every card looks again; how many changed what they show.
    qint64 refreshAll()
    {
        qint64 before = 0;
        for (const auto &card : cards)
            before += card->updates();
        for (const auto &card : cards)
            card->refresh();
        qint64 after = 0;
        for (const auto &card : cards)
            after += card->updates();
        return after - before;
    }
};

void Events(benchmark::State &state)
{
    Busy busy;
    qint64 events = 0;
    qint64 changed = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const int at = (i * 7) % cardCount;
            if (at % 2) {
                RunnerJobExtras extras;
                extras.id = QStringLiteral("job-%1").arg(at);
                extras.permission = RunnerPermission{QStringLiteral("p%1").arg(i),
                                                     std::nullopt,
                                                     QStringLiteral("Run a command"),
                                                     QStringLiteral("make %1").arg(i),
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt};
                busy.feed.permissions().setExtrasEntry(extras.id, extras);
            } else {
                InboxWords words;
                words.headline = QStringLiteral("Headline %1").arg(i);
                busy.words.insert(QStringLiteral("item-%1").arg(at), words);
                busy.feed.inbox().applyListing(busy.items, busy.words);
            }
            changed += busy.refreshAll();
            ++events;
        }
    }
    state.counters["ms_per_event"] = double(clock.nsecsElapsed()) / 1e6 / double(events);
    state.counters["cards_changed_per_event"] = double(changed) / double(events);
}
BENCHMARK(Events)->Unit(benchmark::kMillisecond)->Iterations(1);

void Send(benchmark::State &state)
{
    Busy busy;
    ConversationPageController page(ConversationPageController::Calls::wire(busy.model, busy.feed, [] {}));
    qint64 sends = 0;
    qint64 shownAtOnce = 0;
    for (auto _ : state) {
        const qsizetype before = busy.feed.state().conversations.echoes.size();
        page.composer().setText(QStringLiteral("Retry the upload %1").arg(sends));
        QCoro::Task<> sending = page.send();
        shownAtOnce += busy.feed.state().conversations.echoes.size() > before ? 1 : 0;
        ++sends;
        busy.model.cancelTalk();
    }
    state.counters["echo_in_same_turn"] = double(shownAtOnce) / double(sends);
}
BENCHMARK(Send)->Iterations(50);

} // namespace
} // namespace talvo
