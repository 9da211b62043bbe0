/*
 * The choices behind a group's pane are checked without any user interface: which notices count as
 * issues, which tab opens, what the tabs count and when GitHub work is loading. These are plain
 * functions of their arguments, with the time passed in, so the tests need no clock. TabLatch is
 * the exception, as it keeps state: it follows the default tab until something settles it, and
 * then only a pick moves it. Its test is therefore one sequence whose order matters.
 */
#include "core/records/github/grouppanerules.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace GroupPaneRules;
using Tab = WorkList::Tab;
using Row = WorkList::Item<QString>;

const WorkType reviewType{WorkType::Kind::review, {}};
const WorkType issuesType{WorkType::Kind::issues, {}};
const WorkType tasksType{WorkType::Kind::tasks, {}};
const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

// The row's type is tasks even where a test asks about another group, as the group's type is
// passed to the functions separately.
Row row(const QString &id, WorkStatus status, bool fresh = false)
{
    return Row{id, id, tasksType, status, false, fresh};
}

TEST(GroupPaneRules, IssuesShowPluginEventsThatOfferWork)
{
    const auto notice = [](const QString &id, const QString &kind, QList<QString> options) {
        WatchNotice made;
        made.id = id;
        made.kind = kind;
        made.options = std::move(options);
        return made;
    };
    // To be shown, a notice must be a plugin event and offer "Look into it" or "Fix it". "Dismiss"
    // alone isn't enough, and the notice of kind "watch" fails despite its option.
    QList<WatchNotice> notices = {
        notice(u"look"_s, u"pluginEvent"_s, {u"Look into it"_s}),
        notice(u"fix"_s, u"pluginEvent"_s, {u"Dismiss"_s, u"Fix it"_s}),
        notice(u"neither"_s, u"pluginEvent"_s, {u"Dismiss"_s}),
        notice(u"watch"_s, u"watch"_s, {u"Fix it"_s}),
        notice(u"done"_s, u"pluginEvent"_s, {u"Fix it"_s}),
        notice(u"later"_s, u"pluginEvent"_s, {u"Fix it"_s}),
        notice(u"due"_s, u"pluginEvent"_s, {u"Fix it"_s}),
    };
    // The indexes follow the list above: 4 is "done", 5 is "later" and 6 is "due".
    notices[4].done = now;
    notices[5].later = now.addSecs(60);
    // A notice put off until exactly now is due again; the one before it, a minute ahead, stays
    // hidden.
    notices[6].later = now;

    QStringList shown;
    for (const WatchNotice &n : issueNotices(notices, issuesType, now))
        shown << n.id;
    EXPECT_EQ(shown, (QStringList{u"look"_s, u"fix"_s, u"due"_s}));
    EXPECT_TRUE(issueNotices(notices, reviewType, now).isEmpty());
}

TEST(GroupPaneRules, TheOpeningTab)
{
    // The first fresh item decides before all else. Without one, an item that isn't done opens the
    // running tab, which includes those that need the user. After that GitHub work opens to-do,
    // finished tasks open done, and an empty group opens running.
    const struct
    {
        const char *name;
        QList<Row> items;
        bool hasToDo;
        Tab tab;
    } cases[] = {
        {"no tasks", {}, false, Tab::running},
        {"no tasks but GitHub work", {}, true, Tab::todo},
        {"all done", {row(u"a"_s, WorkStatus::done)}, false, Tab::done},
        {"all done with GitHub work", {row(u"a"_s, WorkStatus::done)}, true, Tab::todo},
        {"one needs the user", {row(u"a"_s, WorkStatus::done), row(u"b"_s, WorkStatus::needs)}, true, Tab::running},
        {"a fresh done item decides",
         {row(u"a"_s, WorkStatus::needs), row(u"b"_s, WorkStatus::done, true)},
         true,
         Tab::done},
        {"the first fresh one decides",
         {row(u"a"_s, WorkStatus::running, true), row(u"b"_s, WorkStatus::done, true)},
         false,
         Tab::running},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaultTab(c.items, c.hasToDo), c.tab);
    }

    // Being signed out counts as something to do even with no columns or notices, but an unknown
    // sign-in doesn't. Otherwise columns or notices are each enough by themselves. A tasks group
    // has no to-do whatever the other values say.
    const struct
    {
        WorkType kind;
        bool columns, notices;
        GitHubSignIn signIn;
        bool hasToDo;
    } toDo[] = {
        {tasksType, true, true, GitHubSignIn::signedOut, false},
        {issuesType, false, false, GitHubSignIn::signedOut, true},
        {issuesType, false, false, GitHubSignIn::unknown, false},
        {reviewType, true, false, GitHubSignIn::signedIn, true},
        {issuesType, false, true, GitHubSignIn::signedIn, true},
    };
    for (const auto &c : toDo)
        EXPECT_EQ(hasToDo(c.kind, c.columns, c.notices, c.signIn), c.hasToDo);
}

TEST(GroupPaneRules, CountsAndLoading)
{
    const QList<Row> items = {row(u"a"_s, WorkStatus::done), row(u"b"_s, WorkStatus::needs),
                              row(u"c"_s, WorkStatus::running)};
    // To-do is 5 + 2 = 7, and the running tab counts both the running row and the one that needs
    // the user.
    EXPECT_EQ(tabCounts(items, issuesType, 5, 2, 0), (TabCounts{7, 2, 1}));
    // The same numbers for a tasks group give no to-do count at all, which differs from a count of
    // 0.
    EXPECT_EQ(tabCounts(items, tasksType, 5, 2, 0), (TabCounts{std::nullopt, 2, 1}));
    // The last argument adds to the running count, so two are counted there without a single row.
    EXPECT_EQ(tabCounts(QList<Row>{}, WorkType{WorkType::Kind::routines, {}}, 0, 0, 2),
              (TabCounts{std::nullopt, 2, 0}));

    // The calls below change one condition at a time, and each change alone is enough to end the
    // loading state.
    EXPECT_TRUE(gitHubLoading(reviewType, false, false, false));
    EXPECT_FALSE(gitHubLoading(reviewType, false, false, true)) << "offline shows the empty board";
    EXPECT_FALSE(gitHubLoading(reviewType, false, true, false));
    EXPECT_FALSE(gitHubLoading(tasksType, false, false, false));
}

TEST(GroupPaneRules, TheTabIsChosenOnceAndKept)
{
    TabLatch latch;
    // The tab offered here isn't stored, because the flag says that no snapshot has arrived yet.
    latch.shown(reviewType, false, Tab::running);
    EXPECT_FALSE(latch.isSettled()) << "a GitHub group waits for its first snapshot";
    EXPECT_EQ(latch.current(Tab::todo), Tab::todo) << "and follows the default meanwhile";
    // The first change in work settles the tab, here on to-do; the second one below offers running
    // and is ignored.
    latch.workPresenceChanged(Tab::todo);
    EXPECT_EQ(latch.current(Tab::running), Tab::todo);
    latch.workPresenceChanged(Tab::running);
    EXPECT_EQ(latch.current(Tab::running), Tab::todo) << "settled once";
    // A pick by the user replaces even a settled tab.
    latch.pick(Tab::done);
    EXPECT_EQ(latch.current(Tab::running), Tab::done);

    TabLatch plain;
    // A tasks group has no snapshot to wait for, so it settles on the offered tab at once although
    // the flag is false.
    plain.shown(tasksType, false, Tab::done);
    EXPECT_EQ(plain.current(Tab::running), Tab::done);
}

} // namespace
} // namespace talvo
