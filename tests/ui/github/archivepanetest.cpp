/*
 * Tests the archive's search and the pane that shows it, over a feed store filled with finished
 * tasks. The fixture puts three tasks in the store; the list reads them through the feed's view
 * and narrows them by a query, and the pane shows the list and hands the id of an opened task to a
 * callback. One test drives the list alone, the other goes through the pane's search box, keys and
 * clicks.
 */
#include "ui/pages/github/archivepane.h"
#include "core/app/archivelist.h"
#include "core/app/chatstate.h"
#include "core/platform/settings.h"

#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/screens.h"
#include "support/testhome.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Finished four days ago: past the three days after which the window archives a task.
Job archivedJob(const QString &id, const QString &request, const QString &agent, bool issue, int hoursAgo = 0)
{
    Job made;
    made.id = id;
    made.request = request;
    made.title = request;
    made.agent = agent;
    // The issue number is what files a task under Issues: c alone has one, and c alone answers the
    // search for "issues" below.
    if (issue)
        made.issue = 7;
    made.status = JobStatus::done;
    made.created = QDateTime(QDate(2026, 2, 1), QTime(9, 0), QTimeZone::utc());
    // Each hour moves the finish back from noon, so c with 2 finished at 10:00. The newest-first
    // order a, b, c comes from this.
    made.finished = QDateTime(QDate(2026, 2, 25), QTime(12, 0), QTimeZone::utc()).addSecs(-3600 * hoursAgo);
    return made;
}

struct ArchiveFixture : test::FeedViewFixture
{
    // The member order matters: the settings file lies in the folder and the state reads the
    // settings. They are destroyed in reverse, so the folder goes last of the three.
    QTemporaryDir folder{test::TestHome::path() + u"/archive-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ChatState state{settings};
    QStringList opened;

    ArchiveFixture()
    {
        setRunner(RunnerConnection::live());
        store.resetJobs(QList<Job>{
            archivedJob(u"a"_s, u"Deploy the docs site"_s, u"claude"_s, false),
            archivedJob(u"b"_s, u"Tidy the CI cache"_s, u"codex"_s, false, 1),
            archivedJob(u"c"_s, u"<b>Crash</b> & burn"_s, u"claude"_s, true, 2),
        });
    }
};

QStringList shownIds(const ArchiveList &list)
{
    QStringList ids;
    // The list's model() isn't const, hence the cast; the rows are only read, in the order shown.
    for (const ArchiveRow &row : const_cast<ArchiveList &>(list).model().rows())
        ids << row.job->id;
    return ids;
}

TEST(ArchiveList, SearchesTitleGroupAndAgentIgnoringCase)
{
    ArchiveFixture f;
    ArchiveList list(f.view(), f.state, f.settings);
    EXPECT_EQ(shownIds(list), (QStringList{u"a"_s, u"b"_s, u"c"_s})) << "newest first";

    // The cases run in order on one list, so each search starts from what the one before left.
    // "code" finds b through "codex" and the others through the shown agent name "Claude Code",
    // though their stored agent is "claude".
    const struct
    {
        QString query;
        QStringList shown;
    } cases[] = {
        {u"CODEX"_s, {u"b"_s}},
        // A shorter search reads every task again, a longer one the tasks that matched.
        {u"code"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"codex"_s, {u"b"_s}},
        {u"issues"_s, {u"c"_s}},
        {u" \tdeploy\t "_s, {u"a"_s}},
        {u"   "_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"claude code"_s, {u"a"_s, u"c"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        list.setQuery(c.query);
        EXPECT_EQ(shownIds(list), c.shown);
        EXPECT_EQ(list.empty(), ArchiveList::Empty::none);
    }
    // The message quotes the query without the spaces around it.
    list.setQuery(u"  nothing like it "_s);
    EXPECT_EQ(list.emptyText(), u"Nothing archived matches “nothing like it”"_s);
}

TEST(ArchivePane, ShowsTheEmptyStatesAndOpensTasksByKeyAndClick)
{
    ArchiveFixture f;
    // Drops the fixture's three tasks, so that the pane starts with nothing to show while the
    // runner connects.
    f.store.resetJobs(QList<Job>{});
    f.setRunner(RunnerConnection::connecting());
    ArchiveList list(f.view(), f.state, f.settings);
    // The callback holds the fixture by reference, so the fixture is declared first and outlives
    // the pane.
    ArchivePane pane(list, [&f](const QString &job) { f.opened << job; });
    pane.resize(640, 480);
    pane.show();
    EXPECT_TRUE(pane.showsBones()) << "connecting with nothing kept";
    test::saveScreen(&pane, u"github-archive-loading"_s);
    pane.search()->setText(u"deploy"_s);
    EXPECT_FALSE(pane.showsBones());
    EXPECT_EQ(pane.emptyText(), u"Nothing archived yet"_s) << "a search over nothing still says so";

    f.setRunner(RunnerConnection::live());
    pane.search()->clear();
    f.store.resetJobs(QList<Job>{archivedJob(u"a"_s, u"Deploy the docs site"_s, u"claude"_s, false),
                                 archivedJob(u"c"_s, u"<b>Crash</b> & burn"_s, u"claude"_s, true, 2)});
    ASSERT_TRUE(test::waitUntil([&] { return pane.list()->model()->rowCount() == 2; }));
    EXPECT_EQ(pane.emptyText(), QString());
    const QModelIndex second = pane.list()->model()->index(1, 0);
    // Title, group, agent and age are joined for assistive technology, and the tags in the title
    // stay as typed.
    EXPECT_EQ(second.data(Qt::AccessibleTextRole).toString(), u"<b>Crash</b> & burn, Issues, Claude Code, 4d"_s);

    pane.list()->setFocus();
    pane.list()->setCurrentIndex(second);
    QTest::keyClick(pane.list(), Qt::Key_Return);
    // An item view takes its mouse events on the viewport, and visualRect() is in the viewport's
    // coordinates.
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {},
                      pane.list()->visualRect(pane.list()->model()->index(0, 0)).center());
    // Return opened c and the click opened a, once each.
    EXPECT_EQ(f.opened, (QStringList{u"c"_s, u"a"_s}));
    test::saveScreen(&pane, u"github-archive-search"_s);
}

} // namespace
} // namespace talvo
