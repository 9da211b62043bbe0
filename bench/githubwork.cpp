// The GitHub work pages. Targets:
// - a board of 300 review items on screen, one item changed by a new snapshot: one row told
//   ("told per snapshot" 1) and every widget kept ("widgets replaced" 0, pointers compared);
// - the columns of 300 items and one filter over them within 2 ms;
// - the archive of 10,000 tasks searched again per typed character within 16 ms, and a screen
//   of its rows painted within 8 ms.
//
//     build/bench/talvo_bench_githubwork

#include "support/benchfeed.h" // bench/support
#include "support/privatehome.h" // bench/support
#include "support/targetreporter.h" // bench/support

#include "core/app/archivelist.h"
#include "core/records/github/githubfilter.h"
#include "ui/pages/github/archivepane.h"
#include "ui/pages/github/grouppane.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace talvo {
namespace {

const QDateTime &now = bench::benchNow;
const QStringList boardColumns{QStringLiteral("In progress"), QStringLiteral("In review"), QStringLiteral("Todo"),
                               QStringLiteral("Backlog"), QStringLiteral("Blocked")};

// Remainders spread the values, so the mix is known: of 300 items 75 are on the list mine and 225
// on reviews, and the 50 whose number divides by 6 have no board.
GitHubWork::Item makeItem(int i)
{
    GitHubWork::Item item;
    item.id = QStringLiteral("item-%1").arg(i);
    item.list = i % 4 == 0 ? GitHubWork::Item::List::mine : GitHubWork::Item::List::reviews;
    item.repo = QStringLiteral("acme/repo-%1").arg(i % 12);
    item.number = i;
    item.title = QStringLiteral("Make the upload retry %1 times before it gives up").arg(i);
    item.author = QStringLiteral("mira");
    item.url = QStringLiteral("https://github.com/%1/pull/%2").arg(item.repo).arg(i);
    item.updated = now.addSecs(-37 * i);
    item.milestone = QStringLiteral("v%1").arg(i % 3);
    if (i % 6 != 0)
        item.board = GitHubWork::Item::Board{QStringLiteral("Board %1").arg(i % 2), boardColumns.at(i % 5)};
    return item;
}

// Makes the whole snapshot anew on each call. A round above 0 differs from round 0 in one title
// only.
GitHubWork board(int round = 0)
{
    GitHubWork work;
    work.signedIn = true;
    for (int i = 0; i < 300; ++i)
        work.items.append(makeItem(i));
    // 150 % 4 is 2, so the renamed item is on the reviews list.
    if (round > 0)
        work.items[150].title = QStringLiteral("Renamed %1").arg(round);
    return work;
}

struct Feed : bench::BenchFeed
{
    Feed() { followLiveRunner(); }
};

// Times a changed snapshot through store edit, model rebuild and widget placement. The pane is
// filled and its widgets are placed before the loop, so the counters cover only what later
// snapshots change.
void boardSnapshot(benchmark::State &state)
{
    Feed feed;
    feed.store.edit(FeedArea::settings, [](FeedState &held) { held.settings.gitHubWork = board(); });
    GroupPane pane(feed.view, feed.settings, WorkType{WorkType::Kind::review}, {}, {});
    pane.resize(640, 6000); // many cards on screen at once
    pane.show();
    pane.placeWidgets();
    qint64 told = 0;
    // This counts signals, not rows: one signal for a range of rows adds 1.
    QObject::connect(&pane.model(), &QAbstractItemModel::dataChanged, [&told] { ++told; });
    const auto widgets = [&pane] {
        QList<QWidget *> shown;
        for (int row = 0; row < pane.model().rowCount(); ++row)
            shown.append(pane.list()->indexWidget(pane.model().index(row)));
        return shown;
    };
    int round = 0;
    qint64 replaced = 0;
    qint64 kept = 0;
    for (auto _ : state) {
        const QList<QWidget *> before = widgets();
        // The round goes up before board() runs, so each snapshot brings a title the last one did
        // not have.
        feed.store.edit(FeedArea::settings, [&](FeedState &held) { held.settings.gitHubWork = board(++round); });
        pane.model().rebuild();
        pane.placeWidgets();
        const QList<QWidget *> after = widgets();
        for (qsizetype at = 0; at < before.size(); ++at) {
            // Rows that had no widget before are left out. value() gives null past the end, so a
            // row that vanished counts as replaced.
            if (before.at(at)) {
                (after.value(at) == before.at(at) ? kept : replaced) += 1;
            }
        }
    }
    state.counters["told per snapshot"] = benchmark::Counter(double(told) / double(round));
    state.counters["widgets replaced"] = benchmark::Counter(double(replaced));
    state.counters["widgets kept per snapshot"] = benchmark::Counter(double(kept) / double(round));
}
BENCHMARK(boardSnapshot)->Unit(benchmark::kMillisecond);

void columnsAndFilter(benchmark::State &state)
{
    const GitHubWork work = board();
    // Items of repo-1 have milestone v1, as i % 12 = 1 means i % 3 = 1, while those of repo-2 have
    // v2. So 25 items, 1, 13 and on to 289, match both the repositories and the milestone.
    const QSet<QString> repos{QStringLiteral("acme/repo-1"), QStringLiteral("acme/repo-2")};
    for (auto _ : state) {
        const QList<GitHubWork::Column> columns = work.columnsFor(WorkType{WorkType::Kind::review}, {});
        benchmark::DoNotOptimize(GitHubFilter::filtered(columns, {}, repos, {QStringLiteral("v1")}).size());
    }
}
BENCHMARK(columnsAndFilter)->Unit(benchmark::kMillisecond);

// 10,000 tasks finished weeks ago: all in the archive.
struct Archive : Feed
{
    Archive()
    {
        QList<Job> jobs;
        for (int i = 0; i < 10000; ++i) {
            Job job;
            job.id = QStringLiteral("job-%1").arg(i);
            job.request = QStringLiteral("Deploy the docs site %1").arg(i);
            job.agent = i % 3 == 0 ? QStringLiteral("codex") : QStringLiteral("claude");
            job.status = JobStatus::done;
            // The jobs lie a minute apart, going back from 30 days ago; 10,000 minutes reach
            // almost 7 days further back.
            job.created = now.addDays(-30).addSecs(-60 * i);
            job.finished = job.created.addSecs(300);
            jobs.append(job);
        }
        store.resetJobs(jobs);
    }
};

void archiveKeystroke(benchmark::State &state)
{
    Archive feed;
    ArchiveList list(feed.view, feed.state, feed.settings);
    const QString words = QStringLiteral("docs site 12");
    qsizetype at = 0;
    for (auto _ : state) {
        // Runs from 1 to 12 and starts again, like typing the 12 characters one by one. The query
        // is never empty and differs from the one before in each round.
        at = at % words.size() + 1;
        list.setQuery(words.left(at));
    }
    // Counts the rows of the last query set, so the number depends on where in the 12 steps the
    // loop stopped.
    state.counters["rows"] = benchmark::Counter(double(list.model().rowCount()));
}
BENCHMARK(archiveKeystroke)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool keystrokeTarget = bench::timeTarget("archiveKeystroke", 16);

void archivePaint(benchmark::State &state)
{
    Archive feed;
    ArchiveList list(feed.view, feed.state, feed.settings);
    ArchivePane pane(list, {});
    pane.resize(640, 800);
    pane.show();
    // Handles the events that show() left waiting, so that their cost does not fall into the first
    // timed round.
    QCoreApplication::processEvents();
    // With a ratio of 2, the 640 by 800 units of the pane need 1280 by 1600 pixels; the painter
    // goes on working in the pane's units.
    QImage image(pane.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&image);
        pane.render(&painter);
    }
}
BENCHMARK(archivePaint)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvo

// The order matters. The folder is declared first, so it is removed last, after the application is
// gone. The platform is set before QApplication reads it, and QApplication takes its own arguments
// out of argv before the benchmark library refuses those it does not know.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    talvo::bench::usePrivateHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    talvo::bench::TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
