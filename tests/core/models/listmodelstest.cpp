/*
 * Feeds inbox items, permission requests and conversations into a runner feed and checks that the
 * list models over them follow by row signals. The main check is a comparison: after a step, the
 * model that lived through it must show the same rows as one built afresh from the same state, so
 * an update in place cannot drift from a full build. The inbox model is brought up to date by a
 * refresh call after each step; the permission and conversation models follow their source without
 * one.
 */
#include "core/feed/conversationlist.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/models/conversationlistmodel.h"
#include "core/models/inboxmodel.h"
#include "core/models/permissionhistorymodel.h"
#include "core/platform/settings.h"
#include "core/runner/runnerevent.h"
#include "support/modelrows.h"
#include "support/thiscomputer.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// One fixed day in UTC, so ages and order come out alike in every time zone.
QDateTime at(int hour, int minute = 0) { return QDateTime(QDate(2026, 3, 1), QTime(hour, minute), QTimeZone::utc()); }

// Follows a model: fails on a reset, and counts what it heard.
struct Watch
{
    explicit Watch(QAbstractItemModel &model)
        : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [] { ADD_FAILURE() << "reset"; });
    }
    // Kept as a member so that it checks the model's signals for as long as the watch lives.
    QAbstractItemModelTester tester;
};

// The members build on each other in the order they are declared: the settings file lies in the
// folder, the computer takes the settings, and the feed takes both. Another order would hand out
// objects not yet built; on destruction the feed goes before the things it was given.
struct FeedHolder
{
    QTemporaryDir folder;
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    QDateTime moment = at(12);
    FeedHolder()
    {
        // The feed asks for the time through this function, which reads the member at each call,
        // so a step moves the clock by assigning moment. It captures this, so a holder must not be
        // moved.
        feed.followed().setTime([this] { return moment; });
    }
};

// The hour sets the item's place among the others; the cases use it to insert before the rest and
// to move an item.
InboxItem item(const QString &id, int createdHour, const QString &title = u"Pick"_s)
{
    InboxItem made;
    made.id = id;
    made.title = title;
    made.created = at(createdHour);
    return made;
}

TEST(InboxModel, FollowsTheWaitingItemsRowByRowAsAModelBuiltAfresh)
{
    using Step = std::function<void(FeedHolder &)>;
    // A step hands over a whole listing rather than a difference. The items are copied into it, so
    // it can run after the table is built.
    const auto inbox = [](QList<InboxItem> items) {
        return Step([items](FeedHolder &h) { h.feed.inbox().applyListing(items, {}); });
    };
    // Put off until 13, an hour past the holder's clock at 12, so at first it is not due.
    InboxItem later = item(u"l"_s, 5);
    later.later = at(13);
    InboxItem done = item(u"b"_s, 9);
    done.done = at(11);
    // The steps run on top of a, b and c at 8, 9 and 10. In the case of the item put off, one step
    // only moves the clock to 13 and the last does nothing, which checks that a further refresh
    // leaves the returned item in place.
    const struct
    {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"an item at the end and one before the rest",
         {inbox({item(u"a"_s, 8), item(u"b"_s, 9), item(u"c"_s, 10)}),
          inbox({item(u"a"_s, 8), item(u"b"_s, 9), item(u"c"_s, 10), item(u"z"_s, 7)})}},
        {"an answered item goes, a changed one changes in place",
         {inbox({item(u"a"_s, 8), done, item(u"c"_s, 10, u"Changed"_s)})}},
        {"an item moves when its date changes", {inbox({item(u"a"_s, 11), item(u"b"_s, 9), item(u"c"_s, 10)})}},
        {"an item put off comes back in its place when its time comes",
         {inbox({item(u"a"_s, 8), item(u"b"_s, 9), later}), [](FeedHolder &h) { h.moment = at(13); },
          [](FeedHolder &) {}}},
        {"everything goes, then comes back", {inbox({}), inbox({item(u"c"_s, 10), item(u"a"_s, 8)})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedHolder h;
        h.feed.inbox().applyListing({item(u"a"_s, 8), item(u"b"_s, 9), item(u"c"_s, 10)}, {});
        // Built after the first listing, so the steps are told to a model that already has rows.
        InboxModel model(h.feed.store(), h.feed.view().clock());
        Watch watch(model);
        int step = 0;
        for (const Step &change : c.steps) {
            // The order matters: change the feed, refresh, then build the model to compare with.
            // Assigning the clock tells the model nothing, so without the refresh a due item would
            // stay hidden.
            change(h);
            model.refresh();
            const InboxModel rebuilt(h.feed.store(), h.feed.view().clock());
            // Stops at the first difference, since later steps build on this one.
            ASSERT_EQ(shownRows(model), shownRows(rebuilt)) << "after step " << step++;
        }
    }
}

TEST(InboxModel, AnUnchangedInboxTellsNothing)
{
    FeedHolder h;
    h.feed.inbox().applyListing({item(u"a"_s, 8), item(u"b"_s, 9)}, {});
    InboxModel model(h.feed.store(), h.feed.view().clock());
    // The row signals share one counter, so 0 also rules out a dataChanged that repeats equal
    // values.
    int told = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++told; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++told; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++told; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++told; });
    model.refresh();
    EXPECT_EQ(told, 0);
    // The row's id puts runner/ before the item's own id, so a becomes runner/a.
    EXPECT_EQ(model.data(model.index(0, 0), InboxModel::IdRole).toString(), u"runner/a"_s);
}

PermissionRecord record(const QString &job, const QString &id, int hour)
{
    PermissionRecord made;
    made.job = job;
    made.permission.id = id;
    made.permission.title = u"Run the tests"_s;
    made.created = at(hour);
    return made;
}

// No request leaves the permission unset, which is how the cases say that an earlier request was
// answered.
RunnerJobExtras asking(const QString &job, const std::optional<QString> &request)
{
    RunnerJobExtras extras;
    extras.id = job;
    if (request) {
        // Gives the permission a value first; its fields cannot be written through an empty one.
        extras.permission = RunnerPermission{};
        extras.permission->id = *request;
        extras.permission->title = u"Run the tests"_s;
    }
    return extras;
}

// The model follows the records the store tells, one row each, as a model built afresh
// would show them; only a history replaced whole (a new runner) resets it.
TEST(PermissionHistoryModel, FollowsTheHistoryRowByRow)
{
    using Step = std::function<void(FeedHolder &)>;
    const auto extras = [](const QString &job, std::optional<QString> request) {
        return Step([job, request](FeedHolder &h) { h.feed.permissions().setExtrasEntry(job, asking(job, request)); });
    };
    const auto event = [](const QString &job, std::optional<QString> request) {
        // The second way in: the same extras carried by a job event, which must lead to the same
        // rows as setting the entry directly.
        return Step([job, request](FeedHolder &h) {
            Job changed;
            changed.id = job;
            changed.status = JobStatus::running;
            h.feed.following().apply(RunnerEvent{RunnerEvent::Job{changed, asking(job, request)}}, Runner{});
        });
    };
    // A request is known by job and id together, as in j1/p1, so p1 of j1 and p1 of j2 are two
    // rows. Only the case that replaces the history expects a reset, and its last step checks that
    // the model still follows afterwards.
    const struct
    {
        const char *name;
        QList<Step> steps;
        int resets;
    } cases[] = {
        {"new requests are new rows", {extras(u"j1"_s, u"p1"_s), extras(u"j2"_s, u"p1"_s)}, 0},
        {"an answered request changes its row", {extras(u"j1"_s, u"p1"_s), extras(u"j1"_s, std::nullopt)}, 0},
        {"a new request closes the one before", {extras(u"j1"_s, u"p1"_s), extras(u"j1"_s, u"p2"_s)}, 0},
        {"a job event with its extras", {event(u"j1"_s, u"p1"_s), event(u"j1"_s, u"p2"_s), event(u"j1"_s, {})}, 0},
        {"put off, then the job gone",
         {extras(u"j1"_s, u"p1"_s), [](FeedHolder &h) { h.feed.permissions().snooze(u"j1/p1"_s); },
          [](FeedHolder &h) { h.feed.permissions().dropExtras(u"j1"_s); }},
         0},
        {"a new runner replaces the history",
         {extras(u"j1"_s, u"p1"_s),
          [](FeedHolder &h) { h.feed.permissions().setHistory({record(u"j3"_s, u"p1"_s, 11)}); },
          extras(u"j4"_s, u"p1"_s)},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FeedHolder h;
        // Set before the model exists, so the steps start from a history with one row and this
        // replacement is not among the counted resets.
        h.feed.permissions().setHistory({record(u"j0"_s, u"p1"_s, 8)});
        PermissionHistoryModel model(h.feed.store());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        int resets = 0;
        // Resets are counted instead of failed at once, because one case expects exactly one.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            c.steps.at(i)(h);
            // Compared right after the step, so the model must have taken the change before the
            // step returned.
            const PermissionHistoryModel rebuilt(h.feed.store());
            ASSERT_EQ(shownRows(model), shownRows(rebuilt)) << "after step " << i;
        }
        EXPECT_EQ(resets, c.resets);
    }
}

RunnerConversation conversation(const QString &id, const QString &title)
{
    RunnerConversation made;
    made.id = id;
    made.title = title;
    return made;
}

// Headers are rows with ids of their own, so the result shows the grouping as well as the order.
QStringList rowIDs(const QAbstractItemModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row, 0), ConversationListModel::IdRole).toString());
    return ids;
}

TEST(ConversationListModel, ListsPinnedAndRecentNarrowedByTheQueryOrTheRunnersAnswer)
{
    FeedHolder h;
    ConversationList &list = h.feed.conversations();
    QDateTime now = at(12);
    RunnerConversation pinned = conversation(u"p"_s, u"Pinned plan"_s);
    pinned.pinned = true;
    // 30 hours before 11:00 is 31 hours before now, shown as 1d.
    pinned.lastActivity = at(11, 0).addSecs(-3600 * 30); // a day and more
    RunnerConversation older = conversation(u"o"_s, u"Older login fix"_s);
    older.created = at(11, 0);
    // Three hours before now, so the row reads 3h; its creation at 11:00 would make it one hour
    // old.
    older.lastActivity = at(9, 0); // activity wins over a later creation
    RunnerConversation newer = conversation(u"n"_s, u"Newer"_s);
    // 59.5 minutes are 3570 seconds. Rounding up gives 60m and does not turn it into an hour.
    newer.lastActivity = now.addSecs(-int(59.5 * 60)); // rounds to 60m
    // It has neither date, so it comes last among the recent ones and its age is empty.
    RunnerConversation timeless = conversation(u"t"_s, u"Timeless"_s);
    // Given out of order on purpose: the model has to put the pinned one first and sort the rest
    // by activity.
    list.setItems({older, timeless, pinned, newer});
    ConversationListModel model(list, [&now] { return now; });
    Watch watch(model);
    EXPECT_EQ(rowIDs(model), (QStringList{u"header/pinned"_s, u"p"_s, u"header/recent"_s, u"n"_s, u"o"_s, u"t"_s}));
    const auto age = [&model](int row) { return model.data(model.index(row, 0), ConversationListModel::AgeRole); };
    EXPECT_EQ(age(1).toString(), u"1d"_s);
    EXPECT_EQ(age(3).toString(), u"60m"_s);
    EXPECT_EQ(age(4).toString(), u"3h"_s);
    EXPECT_EQ(age(5).toString(), QString());
    EXPECT_EQ(model.data(model.index(1, 0), Qt::AccessibleTextRole).toString(), u"Pinned plan, pinned"_s);

    // Nothing pinned is left: no headers at all.
    model.setQuery(u" LOG "_s);
    // The text is trimmed and matched without regard to case, so it finds the login in the older
    // title.
    EXPECT_EQ(rowIDs(model), (QStringList{u"o"_s}));
    // The runner's answer, whatever its titles say; a new text drops it at once.
    model.setResults(QList<RunnerConversation>{timeless, pinned});
    // Neither title contains the text. The answer came as t, then p, and is still grouped with the
    // pinned one first.
    EXPECT_EQ(rowIDs(model), (QStringList{u"header/pinned"_s, u"p"_s, u"header/recent"_s, u"t"_s}));
    model.setQuery(u" LOGI"_s);
    EXPECT_EQ(rowIDs(model), (QStringList{u"o"_s}));
    // A blank text keeps everything, answer or not.
    model.setQuery(u"  "_s);
    model.setResults(QList<RunnerConversation>{});
    // Four conversations and two headers; an empty answer under a real query would have left no
    // rows.
    EXPECT_EQ(rowIDs(model).size(), 6);
}

TEST(ConversationListModel, FollowsTheListAndWhichOneIsShown)
{
    FeedHolder h;
    ConversationList &list = h.feed.conversations();
    list.setItems({conversation(u"c1"_s, u"One"_s), conversation(u"c2"_s, u"Two"_s)});
    ConversationListModel model(list);
    Watch watch(model);
    // The first step inserts at the front. The second at once drops c2, renames c1 and swaps it
    // with c3. The last two change only which conversation is shown.
    const QList<std::function<void()>> steps = {
        [&] {
            list.setItems(
                {conversation(u"c3"_s, u"Three"_s), conversation(u"c1"_s, u"One"_s), conversation(u"c2"_s, u"Two"_s)});
        },
        [&] {
            list.setItems({conversation(u"c1"_s, u"Renamed"_s), conversation(u"c3"_s, u"Three"_s)});
        },
        [&] { list.setShown(u"c3"_s); },
        [&] { list.setShown(u"c1"_s); },
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps.at(i)();
        const ConversationListModel rebuilt(list);
        ASSERT_EQ(shownRows(model), shownRows(rebuilt)) << "after step " << i;
    }
    // The last step showed c1, which the second step had put first.
    EXPECT_TRUE(model.data(model.index(0, 0), ConversationListModel::ShownRole).toBool());
}

} // namespace
} // namespace talvo::test
