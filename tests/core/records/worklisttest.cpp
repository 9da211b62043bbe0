/*
 * Gives small hand-made lists to the list functions of WorkList and compares the ids that come
 * back, which is enough to show order and membership. The cases cover ordering by attention,
 * grouping by status or by type, comparing work types, and merging held jobs into a page. Two more
 * tests pin the raw text of two enums and the card position that HomeStack returns. The helpers
 * only build input or reduce output, so no test depends on another.
 */
#include "core/records/worklist.h"
#include "core/records/job.h"
#include "jobfixture.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Item = WorkList::Item<QString>;

// The flags are taken as fresh then queued, but Item is filled as queued then fresh, so the two
// swap places on the way in.
Item item(const QString &id, WorkStatus status, bool fresh = false, bool queued = false,
          WorkType type = WorkType{WorkType::Kind::tasks, {}})
{
    return Item{id, id, std::move(type), status, queued, fresh};
}

QList<QString> ids(const QList<Item> &items)
{
    QList<QString> out;
    for (const Item &i : items)
        out.append(i.id);
    return out;
}

TEST(WorkList, AttentionOrderPutsFreshThenNeedsThenQueuedAndKeepsTies)
{
    struct Case
    {
        const char *name;
        QList<Item> items;
        QList<QString> order;
    };
    // In the second case nothing is fresh, so n leads by its needs status, q follows because it is
    // queued, and plain r is last. In the third, done and running rank equally, so z, a, m must
    // come back untouched, which an unstable sort could break.
    const QList<Case> cases{
        {"fresh and done still comes first",
         {item(u"a"_qs, WorkStatus::running), item(u"b"_qs, WorkStatus::needs), item(u"c"_qs, WorkStatus::done, true)},
         {u"c"_qs, u"b"_qs, u"a"_qs}},
        {"queued and needing the user sorts with the needs",
         {item(u"q"_qs, WorkStatus::running, false, true), item(u"n"_qs, WorkStatus::needs, false, true),
          item(u"r"_qs, WorkStatus::running)},
         {u"n"_qs, u"q"_qs, u"r"_qs}},
        {"ties keep their input order whatever their ids",
         {item(u"z"_qs, WorkStatus::done), item(u"a"_qs, WorkStatus::running), item(u"m"_qs, WorkStatus::done)},
         {u"z"_qs, u"a"_qs, u"m"_qs}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(WorkList::sortByAttention(c.items)), c.order) << c.name;
}

TEST(WorkList, GroupsByStatusCountAllTheirTasksInAFixedOrder)
{
    const QList<Item> items{item(u"r"_qs, WorkStatus::running), item(u"d"_qs, WorkStatus::done),
                            item(u"d2"_qs, WorkStatus::done, true)};
    // True groups by status. d2 is fresh, so it moves ahead of d inside its group although it was
    // given later.
    const auto groups = WorkList::groups(items, true);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].label, u"Running"_qs);
    EXPECT_EQ(groups[0].id, u"status:running"_qs);
    EXPECT_FALSE(groups[0].type);
    EXPECT_EQ(groups[1].label, u"Completed"_qs);
    EXPECT_EQ(groups[1].count, 2);
    EXPECT_EQ(groups[1].countLabel, u"tasks"_qs);
    EXPECT_TRUE(groups[1].fresh);
    EXPECT_EQ(ids(groups[1].items), (QList<QString>{u"d2"_qs, u"d"_qs}));

    // items[0] is the running r, which makes the second group; the needs group stands before it,
    // and both its items count as needing the user.
    const auto withNeeds = WorkList::groups(
        QList<Item>{item(u"n"_qs, WorkStatus::needs), item(u"n2"_qs, WorkStatus::needs), items[0]}, true);
    ASSERT_EQ(withNeeds.size(), 2);
    EXPECT_EQ(withNeeds[0].id, u"status:needs"_qs);
    EXPECT_EQ(withNeeds[0].label, u"Needs you"_qs);
    EXPECT_EQ(withNeeds[0].needs, withNeeds[0].count);
    EXPECT_EQ(withNeeds[0].count, 2);
    EXPECT_TRUE(WorkList::groups(QList<Item>{}, true).isEmpty());
    EXPECT_TRUE(WorkList::groups(QList<Item>{}, false).isEmpty());
}

TEST(WorkList, GroupsByTypeCountOpenWorkAndOrderTeammatesByName)
{
    const WorkType tasks{WorkType::Kind::tasks, {}};
    const WorkType issues{WorkType::Kind::issues, {}};
    const QList<Item> items{
        item(u"t1"_qs, WorkStatus::done, false, false, tasks),
        item(u"t2"_qs, WorkStatus::needs, false, false, tasks),
        item(u"t3"_qs, WorkStatus::done, false, false, tasks),
        item(u"zoe"_qs, WorkStatus::running, false, false, WorkType::teammate(u"Zoe"_qs)),
        item(u"ada"_qs, WorkStatus::running, true, false, WorkType::teammate(u"Ada"_qs)),
        item(u"i"_qs, WorkStatus::running, false, false, issues),
    };
    // False groups by type. The input starts with tasks and has Zoe before Ada, so the order
    // checked next cannot come from the input.
    const auto groups = WorkList::groups(items, false);
    QList<QString> order;
    for (const auto &group : groups)
        order.append(group.id);
    EXPECT_EQ(order, (QList<QString>{u"issues"_qs, u"teammate:Ada"_qs, u"teammate:Zoe"_qs, u"tasks"_qs}));
    EXPECT_EQ(groups[1].label, u"Ada"_qs);
    EXPECT_TRUE(groups[1].fresh);
    EXPECT_EQ(ids(groups[1].items), QList<QString>{u"ada"_qs}); // a teammate matches only that name
    const auto &taskGroup = groups[3];
    EXPECT_EQ(taskGroup.count, 1); // two of three are done
    EXPECT_EQ(taskGroup.countLabel, u"open"_qs);
    EXPECT_EQ(taskGroup.needs, 1);
    // t2 leads because it needs the user; t1 and t3 are both done and keep their input order. Done
    // items stay listed though the count leaves them out.
    EXPECT_EQ(ids(taskGroup.items), (QList<QString>{u"t2"_qs, u"t1"_qs, u"t3"_qs}));

    // groups makes no group for a type without items, yet typeGroup still builds one, with its
    // label and a count of 0.
    const auto empty = WorkList::typeGroup(WorkType{WorkType::Kind::routines, {}}, items);
    EXPECT_EQ(empty.label, u"Routines"_qs);
    EXPECT_EQ(empty.count, 0);
    EXPECT_FALSE(empty.fresh);
}

TEST(WorkList, WorkTypesCompareByKindThenTeammateName)
{
    const WorkType ada = WorkType::teammate(u"Ada"_qs);
    EXPECT_LT((WorkType{WorkType::Kind::review, {}}), ada);
    EXPECT_LT(ada, WorkType::teammate(u"ada"_qs)); // plain order: capitals first
    // Equal values must not be less than each other, which sorting relies on.
    EXPECT_FALSE(ada < WorkType::teammate(u"Ada"_qs));
    EXPECT_NE(ada, WorkType::teammate(u"Bo"_qs));
    EXPECT_NE(qHash(ada), qHash(WorkType::teammate(u"Bo"_qs)));
}

Job job(const QString &id, int hour)
{
    Job made = test::makeJob();
    made.id = id;
    made.created = test::at(hour);
    return made;
}

QList<QString> jobIDs(const QList<Job> &jobs)
{
    QList<QString> out;
    for (const Job &j : jobs)
        out.append(j.id);
    return out;
}

TEST(WorkList, UpsertAndMergeKeepTheListNewestFirst)
{
    // The page is already newest first: 12, 10, 8. A held x from 11 therefore lands between c and
    // b, and one from 10 lands after b.
    const QList<Job> page{job(u"c"_qs, 12), job(u"b"_qs, 10), job(u"a"_qs, 8)};
    struct Case
    {
        const char *name;
        QList<Job> held;
        QSet<QString> shown;
        QList<QString> merged;
        // The shown ids that the page lacks, whether or not they are held. A QSet has no fixed
        // order, so expecting y before z means the result is sorted.
        QList<QString> missing;
    };
    const QList<Case> cases{
        {"a page that holds every shown job", page, {u"a"_qs, u"c"_qs}, {u"c"_qs, u"b"_qs, u"a"_qs}, {}},
        {"a shown job the page lacks goes in by created",
         {job(u"x"_qs, 11)},
         {u"x"_qs},
         {u"c"_qs, u"x"_qs, u"b"_qs, u"a"_qs},
         {u"x"_qs}},
        {"earlier than all of them it goes last",
         {job(u"x"_qs, 7)},
         {u"x"_qs},
         {u"c"_qs, u"b"_qs, u"a"_qs, u"x"_qs},
         {u"x"_qs}},
        {"same created goes after", {job(u"x"_qs, 10)}, {u"x"_qs}, {u"c"_qs, u"b"_qs, u"x"_qs, u"a"_qs}, {u"x"_qs}},
        {"held but not shown stays out; shown in neither adds nothing",
         {job(u"h"_qs, 11)},
         {u"z"_qs, u"y"_qs},
         {u"c"_qs, u"b"_qs, u"a"_qs},
         {u"y"_qs, u"z"_qs}},
    };
    for (const Case &c : cases) {
        const WorkList::Merged merged = WorkList::merge(page, c.held, c.shown);
        EXPECT_EQ(jobIDs(merged.jobs), c.merged) << c.name;
        EXPECT_EQ(merged.missing, c.missing) << c.name;
    }

    // Hour 1 would put b behind a if upsert sorted again, so an unchanged order shows that it
    // replaces by id.
    Job renamed = job(u"b"_qs, 1);
    renamed.title = u"Renamed"_qs;
    const QList<Job> upserted = WorkList::upsert(renamed, page);
    EXPECT_EQ(jobIDs(upserted), jobIDs(page)); // replaced in place, whatever its created
    EXPECT_EQ(upserted[1].title, u"Renamed"_qs);
}

TEST(WorkList, ArchiveAfterAndGroupByReadOnlyTheirRawValues)
{
    for (ArchiveAfter after : allArchiveAfter)
        EXPECT_EQ(archiveAfterFromRaw(rawValue(after)), after);
    EXPECT_EQ(rawValue(ArchiveAfter::threeDays), u"3d"_qs);
    // Seven days of 86,400 seconds.
    EXPECT_EQ(duration(ArchiveAfter::week), 604'800);
    EXPECT_FALSE(duration(ArchiveAfter::never));
    EXPECT_FALSE(archiveAfterFromRaw(u"2d"_qs));
    EXPECT_EQ(groupByFromRaw(u"status"_qs), GroupBy::status);
    // The match is case-sensitive, and unknown text gives no value rather than a default.
    EXPECT_FALSE(groupByFromRaw(u"Type"_qs));
}

TEST(HomeStack, PlaceIndexFollowsTheCardOrItsOldPosition)
{
    struct Case
    {
        const char *name;
        HomeStack::Place place;
        QList<QString> ids;
        qsizetype index;
    };
    // The id is looked up first, so b is found at 1 although its old position was 0. The old
    // position counts only when the id is gone. An empty list gives 0, which is then not a valid
    // index.
    const QList<Case> cases{
        {"still there", {u"b"_qs, 0}, {u"a"_qs, u"b"_qs, u"c"_qs}, 1},
        {"gone, past the end wraps", {u"x"_qs, 5}, {u"a"_qs, u"b"_qs, u"c"_qs}, 2},
        {"gone, the card now at its place", {u"x"_qs, 1}, {u"a"_qs, u"b"_qs}, 1},
        {"no cards", {u"x"_qs, 5}, {}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeStack::index(c.place, c.ids), c.index) << c.name;
    EXPECT_EQ(HomeStack::removal(HomeStack::Exit::prev).dx, 16);
    EXPECT_EQ(HomeStack::removal(HomeStack::Exit::lift).anchor, HomeStack::Transition::Anchor::centre);
}

} // namespace
} // namespace talvo
