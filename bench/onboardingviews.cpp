// What the first-launch window costs on the main thread: switching steps with the paint that
// follows (at most 16 ms at 640 × 580), new words of the voice input, which must repaint the
// listening card's own parts and nothing else, an accounts event, which must re-text only the
// agent rows whose state changed, and the polls, which on a hand clock must ask GitHub once per
// 2 s and the accounts once per 3 s, and tell nothing when an answer equals the last.
#include "ui/onboarding/agentspage.h"
#include "ui/onboarding/firstlaunchwindow.h"
#include "ui/onboarding/listeningcard.h"
#include "ui/onboarding/pages.h"

#include "core/app/firstlaunchmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/composer/voice.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"

#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/fakerunner.h"
#include "support/feedseed.h"
#include "support/handclock.h"
#include "support/thiscomputer.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Counts the paints of every widget under a window, and those inside one part of it.
class PaintCount : public QObject
{
public:
    // Watches only the widgets that exist at this moment, at every depth, because findChildren
    // searches recursively. A widget made later goes uncounted, so the window must already be
    // built.
    PaintCount(QWidget *window, QWidget *part)
        : m_part(part)
    {
        window->installEventFilter(this);
        for (QWidget *child : window->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    qint64 inside = 0;
    qint64 outside = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The cast holds because the constructor installs this filter on widgets alone. The
            // part itself counts as inside, as isAncestorOf is false for a widget and itself.
            auto *widget = static_cast<QWidget *>(watched);
            (widget == m_part || m_part->isAncestorOf(widget) ? inside : outside) += 1;
        }
        // False passes the event on, so the counted widget still paints.
        return false;
    }

private:
    QWidget *m_part;
};

struct Window
{
    // Brings the window to a settled talk step with a recognizer running, so that this setup stays
    // out of the timed loops.
    Window()
    {
        voice.listen(TalkKey::Key::controlOption, {});
        // The list fills while events are handled. newWordsRepaintTheCardAlone calls last() on it,
        // which needs at least one entry.
        while (recognizers.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The agents step looks for the tools on entry: with the environment as it is, so the
        // switch measures the paint and not a login shell.
        FirstLaunchModel::Parts parts{feed, voice, item, {}, {}, []() -> QCoro::Task<> { co_return; }};
        window = std::make_unique<FirstLaunchWindow>(
            std::make_unique<FirstLaunchModel>(std::move(parts), FirstLaunchStep::talk, false), nullptr);
        window->show();
        QApplication::processEvents();
    }

    // Declared first because the settings and unit paths lie inside it. The folder is therefore
    // removed last, after everything that uses those paths.
    QTemporaryDir home;
    Settings settings{home.filePath(u"settings.conf"_s)};
    test::ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    RunnerLoginItem item{RunnerLoginItem::Setup{.unitFolder = home.filePath(u"units"_s), .home = home.path()}};
    std::shared_ptr<test::FakeHearing> hearing = std::make_shared<test::FakeHearing>();
    // Must stand before the voice, whose initializer takes this list's address for the fakes to be
    // entered in.
    QList<test::FakeRecognizer *> recognizers;
    Voice voice{{test::fakeRecognizers(hearing, &recognizers), test::silentMicrophone, {}, {}}, nullptr};
    // Declared last, so the window and its model are destroyed while the feed, voice and login
    // item handed to the model still exist.
    std::unique_ptr<FirstLaunchWindow> window;
};

void switchAStepAndPaint(benchmark::State &state)
{
    Window w;
    FirstLaunchModel &model = w.window->model();
    bool on = true;
    for (auto _ : state) {
        // Alternates one step forward and one back, so any number of iterations stays on the talk
        // step and its neighbour and never runs off the end.
        model.move(on ? +1 : -1);
        on = !on;
        // repaint() paints before it returns, where update() would only queue the paint for an
        // event loop that this loop does not run.
        w.window->repaint();
    }
    state.counters["step"] = double(static_cast<int>(model.step()));
}
BENCHMARK(switchAStepAndPaint)->Unit(benchmark::kMillisecond);

void newWordsRepaintTheCardAlone(benchmark::State &state)
{
    Window w;
    ListeningCard *card = w.window->talkPage()->listeningCard();
    // Made after the window's first paints were handled, so those are not counted.
    PaintCount paints(w.window.get(), card);
    int said = 0;
    for (auto _ : state) {
        // The last digit runs 1 to 9, then 0, so each text differs from the one before and the
        // card has something new to show.
        w.recognizers.last()->hear(u"open a pull request "_s + QString::number(++said % 10), false);
        QApplication::processEvents();
    }
    state.counters["card paints"] = double(paints.inside) / double(state.iterations());
    // Left as a total, not an average: one stray paint over thousands of iterations would
    // otherwise round away.
    state.counters["other paints"] = double(paints.outside);
}
BENCHMARK(newWordsRepaintTheCardAlone)->Unit(benchmark::kMicrosecond);

// A window on a step whose polls sleep on a hand clock, against the loopback runner.
struct PolledWindow
{
    explicit PolledWindow(FirstLaunchStep step)
    {
        feed.followed().setURL(fake.base().toString());
        fake.on("GET", "/v1/status",
                test::FakeAnswer::json(200, R"({"runner":{"version":"1.0","host":"h"},"accounts":[],"github":"ok"})"));
        fake.on("GET", "/v1/github", test::FakeAnswer::json(200, R"({"gh":true,"signedIn":true,"user":"octo"})"));
        fake.on("GET", "/v1/repos",
                test::FakeAnswer::json(200, R"({"repos":[{"repo":"a/b","defaultBranch":"main","listed":true}]})"));
        test::seedStatus(feed, [](RunnerStatus &) {});
        feed.following().setConnection(RunnerConnection::live());
        FirstLaunchModel::Parts parts{feed,
                                      voice,
                                      item,
                                      [this](std::chrono::milliseconds duration, CancellationToken cancel) {
                                          // Counted before the hand clock's sleep is entered, so a
                                          // higher count tells the waiting code that the poll has
                                          // come round to sleeping again.
                                          ++sleeps;
                                          return clock.sleep()(duration, std::move(cancel));
                                      },
                                      {},
                                      [this]() -> QCoro::Task<> { co_return; },
                                      &settings,
                                      [this] { return clock.now; },
                                      FirstLaunchEngine::Setup{true, [] { return std::optional<QString>(); }}};
        window = std::make_unique<FirstLaunchWindow>(std::make_unique<FirstLaunchModel>(std::move(parts), step, false),
                                                     nullptr);
        window->show();
        // Once in its first sleep, the poll stays there until the clock is moved, which gives the
        // benchmarks a still point to take their starting counts from.
        test::waitUntil([this] { return sleeps == 1; });
    }

    // Counts exact matches of the target over all requests recorded so far, setup included, so
    // callers subtract a count taken beforehand.
    qsizetype asked(const QByteArray &target) const
    {
        qsizetype n = 0;
        for (const test::RecordedRequest &request : fake.requests())
            n += request.target == target;
        return n;
    }

    // Moves the hand clock by `by` and waits for the poll's next sleep.
    void pass(std::chrono::milliseconds by)
    {
        // Read before the clock moves: if the advance itself led to the next sleep, a later
        // reading would already include it and the wait would be for one more.
        const int before = sleeps;
        clock.advance(by);
        test::waitUntil([&] { return sleeps > before; });
    }

    QTemporaryDir home;
    Settings settings{home.filePath(u"settings.conf"_s)};
    test::ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    RunnerLoginItem item{RunnerLoginItem::Setup{.unitFolder = home.filePath(u"units"_s), .home = home.path()}};
    std::shared_ptr<test::FakeHearing> hearing = std::make_shared<test::FakeHearing>();
    Voice voice{{test::fakeRecognizers(hearing, nullptr), test::silentMicrophone, {}, {}}, nullptr};
    test::FakeRunner fake;
    test::HandClock clock;
    int sleeps = 0;
    // Last again, as the model's callbacks use the clock and the sleep count through this object.
    std::unique_ptr<FirstLaunchWindow> window;
};

void anAccountsEventRetextsOnlyTheRowsThatChanged(benchmark::State &state)
{
    PolledWindow w(FirstLaunchStep::agents);
    AgentsPage *page = w.window->agentsPage();
    AccountState claude;
    claude.account = {u"c"_s, u"claude"_s, u"Personal"_s, {}, {}};
    bool signedIn = false;
    // rowUpdates() is a running total, so what the setup added is subtracted below.
    const qint64 before = page->rowUpdates();
    for (auto _ : state) {
        // Flipping the sign-in makes every event a real change to the one account; an equal status
        // would leave nothing to re-text.
        signedIn = !signedIn;
        claude.runnerSignedIn = signedIn;
        test::seedStatus(w.feed, [&](RunnerStatus &status) { status.accounts = {claude}; });
    }
    state.counters["rows re-texted per event"] = double(page->rowUpdates() - before) / double(state.iterations());
}
BENCHMARK(anAccountsEventRetextsOnlyTheRowsThatChanged)->Unit(benchmark::kMicrosecond);

void aGitHubPollPassOnAHandClock(benchmark::State &state)
{
    PolledWindow w(FirstLaunchStep::github);
    qint64 changes = 0;
    // Connected after the setup has settled, so only changes told during the passes count. The
    // fake gives the same GitHub answer each time.
    QObject::connect(&w.window->model(), &FirstLaunchModel::gitHubChanged, [&] { ++changes; });
    const qsizetype before = w.asked("/v1/github");
    qint64 passes = 0;
    for (auto _ : state) {
        // pass() returns only at a new sleep, so the step has to cover the poll's whole interval.
        w.pass(std::chrono::milliseconds(2000));
        ++passes;
    }
    // Ten passes with ten new requests give 1; a poll asking twice per interval would give 2.
    state.counters["GitHub requests per 2 s"] = double(w.asked("/v1/github") - before) / double(passes);
    state.counters["changes told for equal answers"] = double(changes);
}
BENCHMARK(aGitHubPollPassOnAHandClock)->Unit(benchmark::kMillisecond);

void anAccountsPollPassOnAHandClock(benchmark::State &state)
{
    PolledWindow w(FirstLaunchStep::agents);
    const qsizetype before = w.asked("/v1/status");
    qint64 passes = 0;
    for (auto _ : state) {
        // The accounts poll has the longer interval, so each pass moves the clock by 3 s and
        // should add one status request.
        w.pass(std::chrono::milliseconds(3000));
        ++passes;
    }
    state.counters["accounts refreshes per 3 s"] = double(w.asked("/v1/status") - before) / double(passes);
}
BENCHMARK(anAccountsPollPassOnAHandClock)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo
