/*
 * Checks how jobs become the sidebar: which are active or archived, their order and grouping, and
 * the rows the model ends up showing. The first tests call functions of SidebarSections and the
 * home rules with records built around one fixed time. The SidebarHome tests join the parts: a job
 * event goes into FeedStore, the home reads it through FeedView and works its rows out on a later
 * turn of the event loop, and SidebarModel signals the differences. A test that does not want to
 * wait calls rebuild itself; selection skips this path and reaches the rows at once.
 */
#include "core/app/chatstate.h"
#include "core/app/sidebarhome.h"
#include "core/app/sidebarsections.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/feedstore.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "support/awaittask.h"
#include "support/testhome.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Ages, clearing times and freshness are measured from this fixed instant, so the cases on a
// one-second boundary do not depend on when or how slowly the tests run.
const QDateTime sidebarNow{QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()};

// Creation lies 30 days back, which keeps a job from counting as fresh unless a case moves it.
// finishedAgo is in seconds and has no effect on queued and running jobs, which get no finish.
Job sidebarJob(const QString &id, JobStatus status = JobStatus::done, qint64 finishedAgo = 60)
{
    Job made;
    made.id = id;
    made.request = u"Fix "_s + id;
    made.agent = u"claude"_s;
    made.status = status;
    made.created = sidebarNow.addDays(-30);
    if (status != JobStatus::queued && status != JobStatus::running)
        made.finished = sidebarNow.addSecs(-finishedAgo);
    return made;
}

// Gives bare record ids, without the runner/ prefix that item ids carry. Each item must have a
// job: the ones homeDot is tested with have none and would dereference null here.
QStringList ids(const QList<SidebarSections::Item> &items)
{
    QStringList made;
    for (const SidebarSections::Item &item : items)
        made.append(item.job.job->id);
    return made;
}

// Makes a new record for each job on every call, so the lists from two calls share no pointers.
// The cache test therefore keeps one list and replaces single entries.
QList<JobRow> shared(const QList<Job> &jobs)
{
    QList<JobRow> rows;
    for (const Job &j : jobs)
        rows.append(std::make_shared<const Job>(j));
    return rows;
}

TEST(SidebarSections, SplitsActiveFromArchived)
{
    struct Case
    {
        const char *name;
        Job job;
        bool archivedMark;
        std::optional<QDateTime> clearedAt;
        ArchiveAfter after;
        bool archived;
    };
    Job running = sidebarJob(u"r"_s, JobStatus::running);
    // Ninety days is far past the one-day limit, so only the failure can keep this job active; its
    // dismissed twin then shows that age counts again.
    Job failed = sidebarJob(u"f"_s, JobStatus::failed, 90 * 86'400);
    Job dismissed = failed;
    dismissed.dismissed = sidebarNow;
    Job unfinished = sidebarJob(u"u"_s, JobStatus::stopped);
    // Without a finish there is no date to measure age or a clearing by, so this job stays until
    // the runner's mark archives it.
    unfinished.finished.reset();
    const Job cleared = sidebarJob(u"c"_s, JobStatus::done, 3600);
    // A job goes once it is older than the limit: 86,400 seconds is a day exactly and stays,
    // 86,401 goes. 259,201 is three days and a second, 604,800 one week to the second. A clearing
    // takes in a finish at that same moment and, like the runner's mark, works even when the age
    // limit is never. Running work stays in spite of both.
    const Case cases[] = {
        {"a day to the second stays", sidebarJob(u"a"_s, JobStatus::done, 86'400), false, {}, ArchiveAfter::day, false},
        {"a second past a day goes", sidebarJob(u"a"_s, JobStatus::done, 86'401), false, {}, ArchiveAfter::day, true},
        {"three days", sidebarJob(u"a"_s, JobStatus::done, 259'201), false, {}, ArchiveAfter::threeDays, true},
        {"a week", sidebarJob(u"a"_s, JobStatus::done, 604'800), false, {}, ArchiveAfter::week, false},
        {"never keeps an old task",
         sidebarJob(u"a"_s, JobStatus::done, 400 * 86'400),
         false,
         {},
         ArchiveAfter::never,
         false},
        {"finished at the clearing", cleared, false, cleared.finished, ArchiveAfter::never, true},
        {"finished after the clearing", cleared, false, cleared.finished->addSecs(-1), ArchiveAfter::never, false},
        {"the runner's mark", sidebarJob(u"a"_s), true, {}, ArchiveAfter::never, true},
        {"running with a mark", running, true, sidebarNow, ArchiveAfter::day, false},
        {"failed needs the user however old", failed, false, {}, ArchiveAfter::day, false},
        {"dismissed goes by age", dismissed, false, {}, ArchiveAfter::day, true},
        {"no finish stays", unfinished, false, sidebarNow, ArchiveAfter::day, false},
        {"no finish with a mark goes", unfinished, true, {}, ArchiveAfter::day, true},
    };
    for (const Case &c : cases) {
        FeedState state;
        state.jobs = JobRows::from(QList<Job>{c.job});
        if (c.archivedMark)
            state.permissions.extras[c.job.id].archived = sidebarNow.addDays(-1);
        state.inbox.clearedAt = c.clearedAt;
        const SidebarSections::Window window{c.after, sidebarNow, {}, false};
        // The same state is asked for both lists and for the count, so a job that fell into both
        // lists, or into neither, would fail.
        EXPECT_EQ(SidebarSections::rows(state, window, sidebarNow, true).size(), c.archived ? 1 : 0) << c.name;
        EXPECT_EQ(SidebarSections::rows(state, window, sidebarNow, false).size(), c.archived ? 0 : 1) << c.name;
        EXPECT_EQ(SidebarSections::archivedCount(state, window, sidebarNow), c.archived ? 1 : 0) << c.name;
    }
    const FeedState empty;
    EXPECT_TRUE(SidebarSections::rows(empty, {}, sidebarNow, true).isEmpty());
    EXPECT_TRUE(SidebarSections::rows(empty, {}, sidebarNow, false).isEmpty());
}

TEST(SidebarSections, OrdersNewestFirstAndKeepsTheFirstRowOfAnId)
{
    Job b = sidebarJob(u"b"_s, JobStatus::done, 100);
    Job a = sidebarJob(u"a"_s, JobStatus::done, 100); // same date as b: the smaller id first
    Job newest = sidebarJob(u"n"_s, JobStatus::done, 10);
    Job working = sidebarJob(u"w"_s, JobStatus::running); // by its creation, a month ago
    Job copy = newest;
    copy.request = u"A second row of n"_s;
    // Finished jobs go by their finish and w by its creation: n at 10 seconds, a and b tied at
    // 100, w 30 days back. The input is out of order so that the sorting has to do the work.
    const auto items = SidebarSections::items(shared({working, b, copy, a, newest}), sidebarNow, {}, {}, false);
    EXPECT_EQ(ids(items), (QStringList{u"n"_s, u"a"_s, u"b"_s, u"w"_s}));
    EXPECT_EQ(items.first().job.job->request, u"A second row of n"_s); // the first met is kept
    EXPECT_EQ(items.first().id, u"runner/n"_s);
}

// A list kept from build to build works out again exactly the jobs that changed: a changed
// record is a new one, and the rows read it, not the cache.
TEST(SidebarSections, ItemsKeptFromBuildToBuildFollowEveryChangedJob)
{
    QList<JobRow> rows = shared({sidebarJob(u"a"_s, JobStatus::running), sidebarJob(u"b"_s, JobStatus::done, 100),
                                 sidebarJob(u"c"_s, JobStatus::queued)});
    SidebarSections::ItemCache cache;
    // Builds with the kept cache and again without one and wants equal items, so a stale entry
    // shows up as a difference. rows is captured by reference and read as it stands at each step.
    const auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        const auto kept = SidebarSections::items(rows, sidebarNow, {u"runner/b"_s}, {}, false, &cache);
        EXPECT_EQ(kept, SidebarSections::items(rows, sidebarNow, {u"runner/b"_s}, {}, false));
        EXPECT_EQ(cache.byJob.size(), rows.size()) << "the cache holds this build's records only";
    };
    check("first build");
    check("nothing changed");
    Job finished = *rows.at(0);
    finished.status = JobStatus::done;
    finished.finished = sidebarNow.addSecs(-10);
    rows[0] = std::make_shared<const Job>(finished);
    check("a finished: it moves and is done");
    // One goes and one comes, so there are three rows before and after: an entry left behind for b
    // would make the cache four.
    rows.removeAt(1);
    rows.append(std::make_shared<const Job>(sidebarJob(u"d"_s, JobStatus::running)));
    check("b gone, d new");
}

TEST(SidebarSections, ClassifiesTypeStatusAndFreshness)
{
    struct Case
    {
        const char *name;
        std::function<void(Job &)> edit;
        bool routine;
        bool everything;
        WorkType::Kind type;
        WorkStatus status;
        bool queued;
        bool fresh;
    };
    const QDateTime since = sidebarNow.addDays(-1);
    // An issue makes the type issues, but a review on an issue counts as review. Being a routine's
    // shows only with everything on. Queued work has the running status and a flag of its own.
    // Fresh needs a creation strictly after since, a second later and not the same moment, and an
    // id not yet seen.
    const Case cases[] = {
        {"a plain task", [](Job &) {}, false, false, WorkType::Kind::tasks, WorkStatus::done, false, false},
        {"a routine's, everything off", [](Job &) {}, true, false, WorkType::Kind::tasks, WorkStatus::done, false,
         false},
        {"a routine's, everything on", [](Job &) {}, true, true, WorkType::Kind::routines, WorkStatus::done, false,
         false},
        {"a review on an issue",
         [](Job &j) {
             j.kind = Plan::Kind::review;
             j.issue = 7;
         },
         false, false, WorkType::Kind::review, WorkStatus::done, false, false},
        {"an issue's", [](Job &j) { j.issue = 7; }, false, false, WorkType::Kind::issues, WorkStatus::done, false,
         false},
        {"queued",
         [](Job &j) {
             j.status = JobStatus::queued;
             j.finished.reset();
         },
         false, false, WorkType::Kind::tasks, WorkStatus::running, true, false},
        {"failed needs the user", [](Job &j) { j.status = JobStatus::failed; }, false, false, WorkType::Kind::tasks,
         WorkStatus::needs, false, false},
        {"made exactly at since", [since](Job &j) { j.created = since; }, false, false, WorkType::Kind::tasks,
         WorkStatus::done, false, false},
        {"made after since", [since](Job &j) { j.created = since.addSecs(1); }, false, false, WorkType::Kind::tasks,
         WorkStatus::done, false, true},
        {"made after since, seen",
         [since](Job &j) {
             j.id = u"seen"_s;
             j.created = since.addSecs(1);
         },
         false, false, WorkType::Kind::tasks, WorkStatus::done, false, false},
    };
    for (const Case &c : cases) {
        Job j = sidebarJob(u"x"_s);
        c.edit(j);
        const QSet<QString> routines = c.routine ? QSet<QString>{j.id} : QSet<QString>{};
        const auto items = SidebarSections::items(shared({j}), since, {u"runner/seen"_s}, routines, c.everything);
        ASSERT_EQ(items.size(), 1) << c.name;
        EXPECT_EQ(items[0].type.kind, c.type) << c.name;
        EXPECT_EQ(items[0].status, c.status) << c.name;
        EXPECT_EQ(items[0].queued, c.queued) << c.name;
        EXPECT_EQ(items[0].fresh, c.fresh) << c.name;
    }
}

SidebarSections::Group groupOf(const QString &id, int running, int done)
{
    SidebarSections::Group group;
    group.id = id;
    QList<Job> jobs;
    // Finished ones first, as a group newest first may hold them.
    for (int i = 0; i < done; ++i)
        jobs.append(sidebarJob(u"d"_s + QString::number(i)));
    for (int i = 0; i < running; ++i)
        jobs.append(sidebarJob(u"r"_s + QString::number(i), JobStatus::running));
    QList<SidebarSections::Item> items;
    for (const JobRow &row : shared(jobs))
        items.append({SidebarSections::JobRow::idOf(row->id),
                      {row},
                      {},
                      row->status == JobStatus::running ? WorkStatus::running : WorkStatus::done});
    group.items = items;
    return group;
}

TEST(SidebarHomeRules, ShowsUnfinishedThenAFewFinishedRows)
{
    struct Case
    {
        const char *name;
        QString group;
        int running;
        int done;
        bool all;
        QStringList shown;
        qsizetype hidden;
    };
    // Unfinished rows all show; finished ones stop at three, or at five in the status:done group.
    // hidden is what lies past that limit: 4 done less 3 leaves 1, 7 less 5 leaves 2. It stays 1
    // when all are shown, so it tells how many would fold away, not how many are out of sight.
    const Case cases[] = {
        {"2 running and 4 done", u"tasks"_s, 2, 4, false, {u"r0"_s, u"r1"_s, u"d0"_s, u"d1"_s, u"d2"_s}, 1},
        {"all of them in the group's order",
         u"tasks"_s,
         2,
         4,
         true,
         {u"d0"_s, u"d1"_s, u"d2"_s, u"d3"_s, u"r0"_s, u"r1"_s},
         1},
        {"3 done: no button", u"tasks"_s, 0, 3, false, {u"d0"_s, u"d1"_s, u"d2"_s}, 0},
        {"5 done in Completed: no button",
         u"status:done"_s,
         0,
         5,
         false,
         {u"d0"_s, u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s},
         0},
        {"7 done in Completed", u"status:done"_s, 0, 7, false, {u"d0"_s, u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s}, 2},
    };
    for (const Case &c : cases) {
        const VisibleItems visible = visibleItems(groupOf(c.group, c.running, c.done), c.all);
        EXPECT_EQ(ids(visible.items), c.shown) << c.name;
        EXPECT_EQ(visible.hidden, c.hidden) << c.name;
    }
}

TEST(SidebarHomeRules, SearchFoldsEmptyStatesAndTheHomeDot)
{
    Job claude = sidebarJob(u"a"_s);
    Job gemini = sidebarJob(u"b"_s);
    gemini.agent = u"gemini"_s;
    // Trimming takes spaces and tabs but not line ends. Blank text becomes an empty query, which
    // lets a job through instead of hiding it.
    EXPECT_EQ(sidebarQuery(u" \t code \t"_s), u"code"_s);
    EXPECT_EQ(sidebarQuery(u"   "_s), QString());
    EXPECT_EQ(sidebarQuery(u"\ncode\n"_s), u"\ncode\n"_s); // line ends stay
    EXPECT_TRUE(matches(claude, sidebarQuery(u"   "_s)));
    EXPECT_TRUE(matches(claude, u"code"_s)); // "Claude Code"
    EXPECT_TRUE(matches(claude, u"FIX A"_s));
    EXPECT_FALSE(matches(gemini, u"code"_s));
    EXPECT_TRUE(matches(gemini, u"gem"_s)); // an unknown agent by its id

    EXPECT_FALSE(groupOpen(u"tasks"_s, {u"tasks"_s}, {}));
    // Two spaces trim to an empty query but still count as a search here, and a search opens
    // folded groups.
    EXPECT_TRUE(groupOpen(u"tasks"_s, {u"tasks"_s}, u"  "_s));
    EXPECT_TRUE(groupOpen(u"review"_s, {u"tasks"_s}, {}));

    struct Empty
    {
        QString search;
        RunnerConnection connection;
        bool kept;
        HomeEmptyState state;
    };
    // Search text is looked at first: one space gives noMatch even while connecting. Without it
    // the skeleton needs both a connection still being made and nothing kept; kept content, a live
    // connection or a lost one gives nothingYet.
    for (const Empty &e : {Empty{{}, RunnerConnection::connecting(), false, HomeEmptyState::skeleton},
                           Empty{{}, RunnerConnection::connecting(), true, HomeEmptyState::nothingYet},
                           Empty{{}, RunnerConnection::live(), false, HomeEmptyState::nothingYet},
                           Empty{{}, RunnerConnection::offline(u"Down."_s), false, HomeEmptyState::nothingYet},
                           Empty{u" "_s, RunnerConnection::connecting(), false, HomeEmptyState::noMatch}})
        EXPECT_EQ(homeEmptyState(e.search, e.connection, e.kept), e.state) << e.search.size();
    // The sentence quotes the search as typed, blanks included, not the trimmed query.
    EXPECT_EQ(SidebarHome::emptyText(HomeEmptyState::noMatch, u"  "_s), u"No tasks match “  ”"_s);

    QList<SidebarSections::Item> items;
    for (int i = 0; i < 10; ++i)
        items.append({u"f"_s + QString::number(i), {}, {}, WorkStatus::done, false, true});
    EXPECT_EQ(homeDot(items), HomeDot::fresh);
    // Put in the middle of ten fresh rows, so a check that stopped at the first fresh one would
    // miss it: needs outranks fresh wherever it stands.
    items.insert(5, {u"n"_s, {}, {}, WorkStatus::needs, false, false});
    EXPECT_EQ(homeDot(items), HomeDot::needs);
    EXPECT_EQ(homeDot({}), HomeDot::none);
}

TEST(ChatState, CommitRenameSendsOneTrimmedChangedName)
{
    QTemporaryDir folder{test::TestHome::path() + QStringLiteral("/rename-XXXXXX")};
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    ChatState state(settings);
    Job j = sidebarJob(u"a"_s);
    j.title = u"Old name"_s;
    QList<QPair<QString, QString>> sent;
    // A coroutine lambda reaches its captures through the lambda object, which must therefore
    // outlive the tasks it starts; as a local of the test it does. id and title come by value so
    // that the coroutine frame owns them.
    const auto rename = [&sent](QString id, QString title) -> QCoro::Task<> {
        sent.append({id, title});
        co_return;
    };
    // No name, a blank one, and the old one with blanks and a line end around it: none is sent,
    // yet each must end the renaming.
    for (const std::optional<QString> &name :
         {std::optional<QString>(), std::optional<QString>(u"   "_s), std::optional<QString>(u"  Old name \n"_s)}) {
        state.setRenaming(ChatState::Renaming{u"runner/a"_s, false});
        state.commitRename(j, name, rename);
        EXPECT_FALSE(state.renaming());
    }
    EXPECT_TRUE(sent.isEmpty());
    state.commitRename(j, u"  New name  "_s, rename);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, (QList<QPair<QString, QString>>{{u"a"_s, u"New name"_s}}));
}

// Members are built in this order and destroyed in reverse: settings names a file in folder, state
// takes settings, and view takes the store and both conversation objects. Moving one above what it
// takes would hand it an object not yet built. The view's clock is the fixed time.
struct HomeFixture
{
    QTemporaryDir folder{test::TestHome::path() + QStringLiteral("/home-XXXXXX")};
    Settings settings{folder.filePath(QStringLiteral("settings.conf"))};
    FeedStore store;
    ConversationModel conversation;
    ConversationList conversations{conversation};
    ChatState state{settings};
    FeedView view{store, conversation, conversations, [] { return sidebarNow; }};

    QStringList rowIDs(const SidebarModel &model) const
    {
        QStringList made;
        for (const SidebarRow &row : model.rows())
            made.append(row.id);
        return made;
    }
};

TEST(SidebarHome, RebuildsOncePerTurnAndTouchesOnlyWhatAJobEventChanges)
{
    HomeFixture f;
    // Filled before the home is built, whose constructor already works out the first rows; the
    // spies come after it so that this build is not counted.
    f.store.resetJobs(
        {sidebarJob(u"a"_s, JobStatus::running), sidebarJob(u"b"_s, JobStatus::running), sidebarJob(u"c"_s)});
    SidebarHome home(f.view, f.state, f.settings);
    SidebarModel &model = home.model();
    EXPECT_EQ(f.rowIDs(model), (QStringList{u"new"_s, u"head/tasks"_s, u"runner/a"_s, u"runner/b"_s, u"runner/c"_s}));

    QSignalSpy rebuilt(&home, &SidebarHome::rebuilt);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    Job renamed = sidebarJob(u"a"_s, JobStatus::running);
    renamed.title = u"Renamed"_s;
    // Three events in one turn must end in a single rebuild.
    for (int i = 0; i < 3; ++i)
        f.store.upsertJob(renamed);
    EXPECT_EQ(rebuilt.size(), 0) << "never inside the event";
    // On a later turn: a slow build (a sanitized one) is paced and waits a little.
    ASSERT_TRUE(test::waitUntil([&] { return !rebuilt.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilt.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(inserted.size() + removed.size() + moved.size(), 0);

    // Done now: it goes after the unfinished one, and its head's open count drops.
    changed.clear();
    // Finished a second ago, so a lands below the running b but above c, which finished a minute
    // ago.
    Job finished = sidebarJob(u"a"_s, JobStatus::done, 1);
    f.store.upsertJob(finished);
    home.rebuild();
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(changed.size(), 2); // the head and the row
    EXPECT_EQ(inserted.size() + removed.size(), 0);
    EXPECT_EQ(f.rowIDs(model), (QStringList{u"new"_s, u"head/tasks"_s, u"runner/b"_s, u"runner/a"_s, u"runner/c"_s}));
}

TEST(SidebarHome, OpeningATaskMovesOnlyTheSelection)
{
    HomeFixture f;
    f.store.resetJobs({sidebarJob(u"a"_s, JobStatus::running), sidebarJob(u"b"_s, JobStatus::running)});
    SidebarHome home(f.view, f.state, f.settings);
    SidebarModel &model = home.model();
    const auto selected = [&] {
        QStringList shown;
        for (const SidebarRow &row : model.rows()) {
            if (row.selected)
                shown.append(row.id);
        }
        return shown;
    };
    QSignalSpy rebuilt(&home, &SidebarHome::rebuilt);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    f.state.open(u"a"_s);
    EXPECT_EQ(selected(), QStringList{u"runner/a"_s}) << "at once, not on the next turn";
    f.state.open(u"b"_s);
    EXPECT_EQ(selected(), QStringList{u"runner/b"_s});
    EXPECT_EQ(changed.size(), 3) << "a on, a off, b on";
    f.state.goHome();
    EXPECT_TRUE(selected().isEmpty());
    // A rebuild wrongly scheduled by open or goHome gets its chance to run here, before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilt.size(), 0) << "the rows themselves were not worked out again";
}

TEST(SidebarHome, GroupingSearchAndTheEmptyList)
{
    HomeFixture f;
    f.settings.setValue(QString::fromLatin1(SidebarHome::groupByKey), u"sideways"_s);
    SidebarHome home(f.view, f.state, f.settings);
    EXPECT_EQ(home.groupBy(), GroupBy::type); // unknown reads as by type
    // Connecting with nothing kept: the loading bars.
    EXPECT_EQ(home.model().rows().size(), 1 + SidebarHome::skeletonRows);
    f.store.edit(FeedArea::runner, [](FeedState &s) { s.runner.connection = RunnerConnection::live(); });
    home.rebuild();
    EXPECT_EQ(f.rowIDs(home.model()), (QStringList{u"new"_s, u"empty"_s}));

    Job review = sidebarJob(u"r"_s, JobStatus::running);
    review.kind = Plan::Kind::review;
    f.store.resetJobs({review, sidebarJob(u"t"_s, JobStatus::running), sidebarJob(u"x"_s, JobStatus::failed)});
    f.state.setFolded({u"tasks"_s});
    home.rebuild();
    EXPECT_EQ(f.rowIDs(home.model()), (QStringList{u"new"_s, u"head/review"_s, u"runner/r"_s, u"head/tasks"_s}));
    home.setSearch(u"  "_s); // passes everything and opens the folded group
    home.rebuild();
    // x comes before t: it finished a minute ago while t goes by its creation a month back, and a
    // failed job still needs the user, so it is not put below running work.
    EXPECT_EQ(f.rowIDs(home.model()),
              (QStringList{u"new"_s, u"head/review"_s, u"runner/r"_s, u"head/tasks"_s, u"runner/x"_s, u"runner/t"_s}));
    home.setSearch(u"nothing like it"_s);
    home.rebuild();
    ASSERT_EQ(home.model().rows().size(), 2);
    EXPECT_EQ(home.model().rows().last().label, u"No tasks match “nothing like it”"_s);
    home.setSearch({});

    // The setting is stored at once but the rows follow on a later turn, hence the wait. By type
    // there would be four rows, as tasks is still folded; six appear only by status, whose groups
    // have ids of their own.
    home.setGroupBy(GroupBy::status);
    EXPECT_EQ(f.settings.stringValue(QString::fromLatin1(SidebarHome::groupByKey)), u"status"_s);
    ASSERT_TRUE(test::waitUntil([&] { return home.model().rows().size() == 6; }));
    EXPECT_EQ(f.rowIDs(home.model()),
              (QStringList{u"new"_s, u"head/status:needs"_s, u"runner/x"_s, u"head/status:running"_s, u"runner/r"_s,
                           u"runner/t"_s}));
    SidebarHome again(f.view, f.state, f.settings); // as after a relaunch
    EXPECT_EQ(again.groupBy(), GroupBy::status);
}

} // namespace
} // namespace talvo
