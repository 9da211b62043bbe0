/*
 * Checks which rows, tab and counts a group's pane makes out of its tasks, the GitHub snapshot in
 * the store, open notices and stored filters. A GroupFixture holds these inputs; a test sets them,
 * makes a model over them and reads its rows as kinds or texts. Later changes to the store or the
 * settings are followed by a call to rebuild before the rows are read again. Some tests pick the
 * To do tab first, because the rows of the board appear only there.
 */
#include "core/models/grouppanemodel.h"
#include "core/platform/settings.h"

#include "support/feedviewfixture.h"
#include "support/testhome.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using Kind = GroupPaneRow::Kind;
using Tab = WorkList::Tab;

// Every item gets the number 7, so items of one repository share a URL and only the id tells them
// apart. A larger minutesAgo makes an item older.
GitHubWork::Item item(const QString &id, GitHubWork::Item::List list, const QString &repo,
                      std::optional<QString> column = std::nullopt, std::optional<QString> project = std::nullopt,
                      int minutesAgo = 0)
{
    GitHubWork::Item made;
    made.id = id;
    made.list = list;
    made.repo = repo;
    made.number = 7;
    made.title = u"Fix "_s + id;
    made.url = u"https://github.com/"_s + repo + u"/pull/7"_s;
    made.updated = QDateTime(QDate(2026, 3, 1), QTime(11, 0), QTimeZone::utc()).addSecs(-60 * minutesAgo);
    // Either value alone is enough to put the item on a board. With neither, the board stays
    // unset, which is not the same as a board without a column.
    if (column || project)
        made.board = GitHubWork::Item::Board{project, column};
    return made;
}

// Only fresh varies between the two flags at the end; the one before it is false for every task
// made here.
GroupTask task(const QString &id, WorkStatus status, bool fresh = false)
{
    Job job;
    job.id = id;
    job.title = u"Task "_s + id;
    return GroupTask{u"runner/"_s + id,
                     GroupJob{std::make_shared<const Job>(job)},
                     WorkType{WorkType::Kind::review},
                     status,
                     false,
                     fresh};
}

struct GroupFixture : test::FeedViewFixture
{
    // Each fixture has its own settings file, so a filter stored by one test cannot reach another.
    // The folder is declared before the settings because their path is made from it, and it is
    // removed only after they are gone.
    QTemporaryDir folder{test::TestHome::path() + u"/group-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    QList<GroupTask> tasks;

    // Live unless a test sets another state before it makes its model.
    GroupFixture() { setRunner(RunnerConnection::live()); }

    // The model gets a function that reads the fixture's present list of tasks at each call, not a
    // copy of the list. The fixture therefore has to outlive the model.
    std::unique_ptr<GroupPaneModel> model(WorkType::Kind kind)
    {
        return std::make_unique<GroupPaneModel>(view(), settings, WorkType{kind}, [this] { return tasks; });
    }
    void setWork(std::optional<GitHubWork> work)
    {
        store.edit(FeedArea::settings, [&](FeedState &state) {
            state.settings.gitHubWork = std::move(work);
            // Set even when there is no work, so that an empty value stands for an answer without
            // a snapshot and not for an answer still awaited.
            state.settings.gitHubListed = true;
        });
    }
};

QList<Kind> kinds(const GroupPaneModel &model)
{
    QList<Kind> shown;
    for (const GroupPaneRow &row : model.rows())
        shown << row.kind;
    return shown;
}

QStringList texts(const GroupPaneModel &model, Kind kind)
{
    QStringList shown;
    for (const GroupPaneRow &row : model.rows()) {
        // A card is named by its item's id, other rows by their text. The std::get throws if a
        // card row carries any other payload, which fails the test.
        if (row.kind == kind)
            shown << (kind == Kind::card ? std::get<GitHubWork::Item>(row.payload).id : row.text);
    }
    return shown;
}

GitHubWork signedIn(QList<GitHubWork::Item> items)
{
    GitHubWork work;
    work.signedIn = true;
    work.items = std::move(items);
    return work;
}

TEST(GroupPaneModel, OpensOnTheTabItsTasksAndGitHubWorkDecide)
{
    const GitHubWork::Item review = item(u"r1"_s, GitHubWork::Item::List::reviews, u"acme/web"_s);
    const struct
    {
        const char *name;
        WorkType::Kind kind;
        QList<GroupTask> tasks;
        std::optional<GitHubWork> work;
        Tab tab;
        QList<Kind> rows;
    } cases[] = {
        {"tasks without tasks",
         WorkType::Kind::tasks,
         {},
         std::nullopt,
         Tab::running,
         {Kind::title, Kind::tabs, Kind::empty}},
        {"all done",
         WorkType::Kind::tasks,
         {task(u"a"_s, WorkStatus::done)},
         std::nullopt,
         Tab::done,
         {Kind::title, Kind::tabs, Kind::task, Kind::archiveLink}},
        {"a fresh done task beats one that needs you",
         WorkType::Kind::tasks,
         {task(u"a"_s, WorkStatus::needs), task(u"b"_s, WorkStatus::done, true)},
         std::nullopt,
         Tab::done,
         {Kind::title, Kind::tabs, Kind::task, Kind::archiveLink}},
        {"all done but board items",
         WorkType::Kind::review,
         {task(u"a"_s, WorkStatus::done)},
         signedIn({review}),
         Tab::todo,
         {Kind::title, Kind::tabs, Kind::card}},
        {"signed out issues",
         WorkType::Kind::issues,
         {},
         GitHubWork{},
         Tab::todo,
         {Kind::title, Kind::tabs, Kind::connect}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture f;
        f.tasks = c.tasks;
        // Tasks and work are in place before the model is made, so the tab checked below is the
        // one it opens on, with no pick or rebuild in between.
        f.setWork(c.work);
        const auto model = f.model(c.kind);
        EXPECT_EQ(model->tab(), c.tab);
        EXPECT_EQ(kinds(*model), c.rows);
    }
}

TEST(GroupPaneModel, CountsAndTheConnectCardWhichCountsNothing)
{
    GroupFixture f;
    f.tasks = {task(u"a"_s, WorkStatus::running), task(u"b"_s, WorkStatus::done)};
    GitHubWork work;
    // Signed out, yet an item is held: the To do tab must then show the connect card together with
    // the item's own card.
    work.signedIn = false;
    work.items = {item(u"i1"_s, GitHubWork::Item::List::assigned, u"acme/web"_s)};
    f.setWork(work);
    WatchNotice notice;
    notice.kind = u"pluginEvent"_s;
    notice.id = u"n1"_s;
    notice.title = u"Crash in checkout"_s;
    notice.options = {u"Look into it"_s};
    f.store.edit(FeedArea::notices, [&](FeedState &state) { state.notices.open = {notice}; });

    const auto issues = f.model(WorkType::Kind::issues);
    // To do counts 2, the item and the notice, while the running and the done task give 1 each.
    // The connect card is a row as well but adds nothing.
    EXPECT_EQ(issues->counts(), (GroupPaneRules::TabCounts{2, 1, 1})) << "the item and the notice, not the card";
    issues->pick(Tab::todo);
    EXPECT_EQ(kinds(*issues), (QList<Kind>{Kind::title, Kind::tabs, Kind::connect, Kind::notice, Kind::card}));

    const auto tasksGroup = f.model(WorkType::Kind::tasks);
    // The first count is unset and not 0, which tells a group without a To do tab from one whose
    // tab is empty.
    EXPECT_EQ(tasksGroup->counts(), (GroupPaneRules::TabCounts{std::nullopt, 1, 1})) << "no To do tab";
}

TEST(GroupPaneModel, TheTabFollowsTheDefaultUntilTheFirstSnapshotThenStays)
{
    GroupFixture f;
    // Undoes what the fixture's setWork would set: GitHub has not answered yet, so the tab is
    // still free to follow the default.
    f.store.edit(FeedArea::settings, [](FeedState &state) { state.settings.gitHubListed = false; });
    f.tasks = {task(u"a"_s, WorkStatus::done)};
    const auto model = f.model(WorkType::Kind::review);
    model->shown();
    EXPECT_EQ(model->tab(), Tab::done);
    EXPECT_EQ(texts(*model, Kind::boardBones), QStringList()) << "the board is not shown on Completed";

    // The snapshot arrives: To do now, and kept there when the board empties again.
    f.setWork(signedIn({item(u"r1"_s, GitHubWork::Item::List::reviews, u"acme/web"_s)}));
    // The model was opened on Completed; with a review item in the first snapshot the default
    // becomes To do, and rebuild moves it there.
    model->rebuild();
    EXPECT_EQ(model->tab(), Tab::todo);
    f.setWork(signedIn({}));
    model->rebuild();
    // The inputs are again a lone done task and nothing on the board, which opened on Completed at
    // the start. Staying on To do shows that the tab no longer follows the default.
    EXPECT_EQ(model->tab(), Tab::todo) << "settled";
    EXPECT_EQ(texts(*model, Kind::boardEmpty), QStringList{u"Nothing to do"_s});
}

TEST(GroupPaneModel, TheBoardLoadsOnlyBeforeTheFirstAnswerAndNotOffline)
{
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline);
        GroupFixture f;
        // Replaces the fixture's live connection. While connecting, an answer may still come, so
        // placeholder rows are shown; offline, the board shows its empty state instead.
        f.setRunner(offline ? RunnerConnection::offline(u"gone"_s) : RunnerConnection::connecting());
        const auto model = f.model(WorkType::Kind::review);
        model->pick(Tab::todo);
        EXPECT_EQ(kinds(*model).last(), offline ? Kind::boardEmpty : Kind::boardBones);
    }
}

TEST(GroupPaneModel, ANewSnapshotChangesOnlyTheRowsItTouched)
{
    GroupFixture f;
    QList<GitHubWork::Item> items;
    for (int at = 0; at < 30; ++at)
        items << item(u"r%1"_s.arg(at), GitHubWork::Item::List::reviews, u"acme/web"_s, u"In progress"_s, {}, at);
    f.setWork(signedIn(items));
    const auto model = f.model(WorkType::Kind::review);
    ASSERT_EQ(model->tab(), Tab::todo);
    // The spies are attached after the model has built its rows, so they hear only what the
    // rebuild below tells.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    // Only the title changes. Id, column and date stay the same, so the row keeps its place and
    // one dataChanged is enough, with no row removed or inserted.
    items[5].title = u"Fix it properly"_s;
    f.setWork(signedIn(items));
    model->rebuild();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().data(GroupPaneModel::IdRole).toString(), u"card/r5"_s);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(removed.size(), 0);
}

TEST(GroupPaneModel, StoredFiltersNarrowTheBoardAndTheCountButNotWhatTheMenusOffer)
{
    GroupFixture f;
    f.setWork(signedIn({
        item(u"a"_s, GitHubWork::Item::List::reviews, u"acme/web"_s, u"Todo"_s, u"Roadmap"_s, 1),
        item(u"b"_s, GitHubWork::Item::List::reviews, u"acme/api"_s, u"In progress"_s, u"Ops"_s, 2),
        item(u"c"_s, GitHubWork::Item::List::mine, u"acme/api"_s, {}, {}, 3),
    }));
    const auto model = f.model(WorkType::Kind::review);
    // Two projects are in use, so each heading names its project after the column. The item
    // without a board comes under a heading of its own, at the end.
    EXPECT_EQ(texts(*model, Kind::heading),
              (QStringList{u"In progress · Ops"_s, u"Todo · Roadmap"_s, u"Not on a board"_s}));
    EXPECT_TRUE(kinds(*model).contains(Kind::filters));

    // The stored value is a JSON array written as text, and the key is made from the group's kind,
    // so each group has its own filter.
    f.settings.setValue(GroupPaneModel::reposKey(WorkType{WorkType::Kind::review}), u"[\"acme/api\"]"_s);
    // The key is pinned as text because filters already saved under it would no longer be found if
    // it changed.
    EXPECT_EQ(GroupPaneModel::reposKey(WorkType{WorkType::Kind::review}), u"githubRepos.review"_s);
    model->rebuild();
    // The filter goes by repository alone: b is a review and c one of the user's own, and both are
    // kept. The count falls to 2 with them, while unfiltered still holds all 3 items.
    EXPECT_EQ(texts(*model, Kind::card), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(model->counts().todo, 2);
    EXPECT_EQ(model->unfiltered().size(), 3);
}

TEST(GroupPaneModel, TwoColumnsOfOneIdGetRowsOfTheirOwn)
{
    GroupFixture f;
    // A blank project and a missing one under one column name share a column id.
    f.setWork(signedIn({item(u"a"_s, GitHubWork::Item::List::reviews, u"acme/web"_s, u"Todo"_s, u""_s, 1),
                        item(u"b"_s, GitHubWork::Item::List::reviews, u"acme/web"_s, u"Todo"_s, {}, 2)}));
    const auto model = f.model(WorkType::Kind::review);
    QSet<QString> ids;
    for (const GroupPaneRow &row : model->rows())
        ids.insert(row.id);
    // A set drops repeated ids, so equal sizes mean that no two rows share one. Rows matched by id
    // between rebuilds would be mixed up otherwise.
    EXPECT_EQ(ids.size(), model->rows().size());
    EXPECT_EQ(texts(*model, Kind::heading).size(), 2);
}

} // namespace
} // namespace talvo

namespace talvo {
namespace {

TEST(GroupPaneModel, TheBoardShowsHeadingsNotesTheErrorAndItsEmptyState)
{
    // Items differ only in id, column and project, so the cases below turn on the board's layout
    // and not on list or repository.
    const auto at = [](const QString &id, std::optional<QString> column, std::optional<QString> project) {
        return item(id, GitHubWork::Item::List::reviews, u"acme/web"_s, std::move(column), std::move(project));
    };
    const struct
    {
        const char *name;
        std::optional<GitHubWork> work;
        QList<Kind> board; // the rows after the tabs
        QStringList texts; // headings, notes, errors and the empty text, in order
    } cases[] = {
        {"no snapshot: no notes, no error", std::nullopt, {Kind::boardEmpty}, {u"Nothing to do"_s}},
        {"an error over no columns comes before the empty text",
         [] {
             GitHubWork work = signedIn({});
             // The line break has to come out as a space, giving "rate limited", since the error
             // is shown as one row of text.
             work.error = u"rate\nlimited"_s;
             return work;
         }(),
         {Kind::error, Kind::boardEmpty},
         {u"rate limited"_s, u"Nothing to do"_s}},
        {"no named column: no headings",
         signedIn({at(u"a"_s, {}, u"Ops"_s), at(u"b"_s, {}, {})}),
         {Kind::card, Kind::card},
         {}},
        {"one named column heads them all; one project reads bare",
         signedIn({at(u"a"_s, u"Todo"_s, u"Ops"_s), at(u"b"_s, {}, {})}),
         {Kind::filters, Kind::heading, Kind::card, Kind::heading, Kind::card},
         {u"Todo"_s, u"Not on a board"_s}},
        {"a list cut short has its note",
         [&] {
             GitHubWork work = signedIn({at(u"a"_s, {}, {})});
             // GitHub counts 40 reviews while the snapshot lists 1. That gap brings up the note,
             // which reads "The latest 1 of 40".
             work.counts.insert(GitHubWork::Item::List::reviews, 40);
             return work;
         }(),
         {Kind::card, Kind::note},
         {u"The latest 1 of 40 pull requests waiting for your review. The rest are on GitHub."_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture f;
        f.setWork(c.work);
        const auto model = f.model(WorkType::Kind::review);
        // Picked by hand, because a pane with an empty board need not open on To do.
        model->pick(Tab::todo);
        // Skips the title and the tabs, which head the pane in every case.
        EXPECT_EQ(kinds(*model).mid(2), c.board);
        QStringList shown;
        for (const GroupPaneRow &row : model->rows()) {
            // Keeps headings, notes, errors and the empty text. Cards and the filter row are left
            // out, which is why a case with two cards and no heading expects no texts at all.
            if (row.isPainted())
                shown << row.text;
        }
        EXPECT_EQ(shown, c.texts);
    }
}

} // namespace
} // namespace talvo
