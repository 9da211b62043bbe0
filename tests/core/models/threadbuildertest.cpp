/*
 * Checks how a snapshot of turns, inbox items, permissions and notices is built into one ordered
 * thread. Small makers create each input at a number of seconds after a fixed start, and the
 * table's cases fill a snapshot with them. One parameterized test builds each case and compares
 * row keys, the waiting count, the first waiting key and, where given, the runs of turns. Separate
 * tests cover duplicates, the jobs that belong to a thread and the lookup of a job id in turns.
 */
#include "core/models/threadbuilder.h"

#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

const QDateTime threadStart(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
// One day after the start, so items made a few hundred seconds in are well past, while snoozes and
// answers are set relative to this moment.
const QDateTime now = threadStart.addSecs(86'400);

Turn threadTurn(const QString &id, Turn::Who who, int second, QList<QString> jobs = {})
{
    Turn made;
    made.id = id;
    made.who = who;
    made.date = threadStart.addSecs(second);
    made.text = u"Words"_s;
    // Without ids the field keeps its default instead of being assigned an empty list.
    if (!jobs.isEmpty())
        made.jobs = jobs;
    return made;
}
Turn userTurn(const QString &id, int second, QList<QString> jobs = {})
{
    return threadTurn(id, Turn::Who::user, second, jobs);
}
Turn replyTurn(const QString &id, int second, QList<QString> jobs = {})
{
    return threadTurn(id, Turn::Who::talvo, second, jobs);
}

InboxItem inboxItem(const QString &id, int second, const QString &job = {},
                    InboxItem::Kind kind = InboxItem::Kind::question)
{
    InboxItem made;
    made.id = id;
    made.kind = kind;
    made.job = job;
    made.created = threadStart.addSecs(second);
    return made;
}
// Takes a copy and marks it answered a minute before now, so a test can hold an open and an
// answered item with the same id.
InboxItem answered(InboxItem made)
{
    made.done = now.addSecs(-60);
    return made;
}

WatchNotice notice(const QString &id, int second, const QString &kind = u"sentry"_s)
{
    WatchNotice made;
    made.id = id;
    made.kind = kind;
    made.created = threadStart.addSecs(second);
    return made;
}

PermissionRecord permission(const QString &job, const QString &id, int second)
{
    PermissionRecord made;
    made.job = job;
    made.permission.id = id;
    made.created = threadStart.addSecs(second);
    return made;
}

RunnerJobExtras extrasIn(const QString &conversation, std::optional<QString> turn = std::nullopt)
{
    RunnerJobExtras extras;
    extras.conversation = conversation;
    extras.turn = turn;
    return extras;
}

struct ThreadCase
{
    const char *name;
    std::function<void(ThreadSnapshot &)> fill;
    QString keys; // the items' keys in order
    qsizetype waiting;
    // The key at the front of the waiting list, which need not be the topmost waiting row; nullopt
    // when nothing waits.
    std::optional<QString> first;
    QString runs = {}; // per turn row: "+" continues its run, "|" starts one; unchecked when empty
};

QString keysOf(const Thread &thread)
{
    QStringList keys;
    for (const ThreadItem &inboxItem : thread.items)
        keys.append(inboxItem.key);
    return keys.join(u' ');
}

// Gives one character per turn row and skips cards, so the string's positions count turns and not
// items.
QString runsOf(const Thread &thread)
{
    QString runs;
    for (const ThreadItem &inboxItem : thread.items) {
        if (const auto *row = std::get_if<ThreadItem::TurnRow>(&inboxItem.content))
            runs += row->row.continues ? u'+' : u'|';
    }
    return runs;
}

class ThreadBuilderTable : public testing::TestWithParam<ThreadCase>
{ };

TEST_P(ThreadBuilderTable, PlacesKeysAndCountsWhatWaits)
{
    ThreadSnapshot snapshot;
    // These defaults come before the case's own fill, which can therefore override them, as the
    // cases that set served to false do.
    snapshot.served = true;
    snapshot.shown = u"c1"_s;
    GetParam().fill(snapshot);
    const Thread thread = ThreadBuilder::build(snapshot, now);
    EXPECT_EQ(keysOf(thread), GetParam().keys);
    EXPECT_EQ(thread.waitingKeys.size(), GetParam().waiting);
    // The empty check must come first, since first() may not be called on an empty list.
    EXPECT_EQ(thread.waitingKeys.isEmpty() ? std::nullopt : std::optional(thread.waitingKeys.first()),
              GetParam().first);
    if (!GetParam().runs.isEmpty()) {
        EXPECT_EQ(runsOf(thread), GetParam().runs);
    }
    // A set drops repeats, so it is as large as the item list only if no key occurs twice.
    QSet<QString> unique;
    for (const ThreadItem &inboxItem : thread.items)
        unique.insert(inboxItem.key);
    EXPECT_EQ(unique.size(), thread.items.size()) << "every key once";
}

const ThreadCase threadCases[] = {
    {"NoTurnsPutsCardsOnTop",
     [](ThreadSnapshot &s) {
         // Row order and waiting order differ: the rows run notice (60), question (50), permission
         // (40), yet the permission is first in the waiting list because it is the oldest.
         s.inbox = {inboxItem(u"q"_s, 50)};
         s.permissions = {permission(u"j"_s, u"p"_s, 40)};
         s.notices = {notice(u"n"_s, 60)};
         s.served = false;
     },
     u"notice/n runner/q permission/j/p"_s, 3, u"permission/j/p"_s},
    {"AnchorBeforeTheLoadedPage",
     [](ThreadSnapshot &s) {
         // No turn lists job x, so the question goes by its date: 50 is before the first loaded
         // turn at 100, which puts it on top.
         s.runnerTurns = {userTurn(u"t1"_s, 100), replyTurn(u"t2"_s, 200)};
         s.inbox = {inboxItem(u"q"_s, 50, u"x"_s)};
         s.served = false;
     },
     u"runner/q turn/t1 turn/t2"_s, 1, u"runner/q"_s},
    {"AnchorMovesAfterAnOlderPage",
     [](ThreadSnapshot &s) {
         // The same question at 50 now falls between the turns at 10 and 100, so loading an older
         // page moves it below t0.
         s.runnerTurns = {userTurn(u"t0"_s, 10), userTurn(u"t1"_s, 100), replyTurn(u"t2"_s, 200)};
         s.inbox = {inboxItem(u"q"_s, 50, u"x"_s)};
         s.served = false;
     },
     u"turn/t0 runner/q turn/t1 turn/t2"_s, 1, u"runner/q"_s},
    {"TheLaterOfTwoListingTurns",
     [](ThreadSnapshot &s) {
         // Both a and c list job j. The question dated 150 goes under c, the later one, although
         // by date alone it would sit between a and b.
         s.runnerTurns = {userTurn(u"a"_s, 100, {u"j"_s}), replyTurn(u"b"_s, 200), userTurn(u"c"_s, 300, {u"j"_s}),
                          replyTurn(u"d"_s, 400)};
         s.inbox = {inboxItem(u"q"_s, 150, u"j"_s)};
     },
     u"turn/a turn/b turn/c runner/q turn/d"_s, 1, u"runner/q"_s},
    {"SnoozedHiddenAnsweredShownNotCounted",
     [](ThreadSnapshot &s) {
         // A snooze hides an item while its time is after now; one that equals now is due and
         // shows. Answered items keep their rows but don't wait, so of the four cards shown just
         // "due" and "open" are counted.
         s.runnerTurns = {userTurn(u"a"_s, 100, {u"j"_s})};
         InboxItem snoozed = inboxItem(u"later"_s, 110, u"j"_s);
         snoozed.later = now.addSecs(60);
         InboxItem due = inboxItem(u"due"_s, 115, u"j"_s);
         due.later = now;
         s.inbox = {snoozed, due};
         s.history = {answered(inboxItem(u"done"_s, 120, u"j"_s))};
         PermissionRecord put = permission(u"j"_s, u"put"_s, 130);
         put.later = now.addSecs(1);
         PermissionRecord old = permission(u"j"_s, u"old"_s, 140);
         old.done = now.addSecs(-7200);
         s.permissions = {put, old, permission(u"j"_s, u"open"_s, 150)};
     },
     u"turn/a runner/due runner/done permission/j/old permission/j/open"_s, 2, u"runner/due"_s},
    {"ReviewWithoutOptionsIsNoDecision",
     [](ThreadSnapshot &s) {
         // The review is made without options and gets no row and no count; the question beside it
         // gets both.
         s.inbox = {inboxItem(u"r"_s, 10, {}, InboxItem::Kind::review), inboxItem(u"q"_s, 20)};
         s.served = false;
     },
     u"runner/q"_s, 1, u"runner/q"_s},
    {"GitHubAndAnsweredNoticesNeverShow",
     [](ThreadSnapshot &s) {
         // Of the five notices, the one of kind github, the answered one and the snoozed one are
         // left out, and the two with id s become a single row. The notice shows in a served
         // thread though nothing links it to conversation c1.
         WatchNotice done = notice(u"done"_s, 5);
         done.done = now;
         WatchNotice snoozed = notice(u"later"_s, 6);
         snoozed.later = now.addSecs(30);
         s.notices = {notice(u"gh"_s, 1, u"github"_s), done, snoozed, notice(u"s"_s, 10), notice(u"s"_s, 11)};
         s.runnerTurns = {userTurn(u"a"_s, 100)};
     },
     u"notice/s turn/a"_s, 1, u"notice/s"_s},
    {"EqualDatesTheDecisionWaitsFirst",
     [](ThreadSnapshot &s) {
         // All three share second 50, so the dates can't decide: the question heads the waiting
         // list even though the notice's row is above it.
         s.notices = {notice(u"n"_s, 50)};
         s.permissions = {permission(u"j"_s, u"p"_s, 50)};
         s.inbox = {inboxItem(u"q"_s, 50)};
         s.served = false;
     },
     u"notice/n runner/q permission/j/p"_s, 3, u"runner/q"_s},
    {"ServedListKeepsOtherConversationsOut",
     [](ThreadSnapshot &s) {
         // An item gets in by any of three links to c1: a turn listing its job (l), the job's
         // extras (m and the first permission), or words stored under the item's own id
         // (loose-mine). Job "theirs" points to c2 and "loose" has no link, so both stay out.
         s.runnerTurns = {userTurn(u"a"_s, 100, {u"listed"_s})};
         s.extras.insert(u"mine"_s, extrasIn(u"c1"_s));
         s.extras.insert(u"theirs"_s, extrasIn(u"c2"_s));
         InboxWords words;
         words.conversation = u"c1"_s;
         s.words.insert(u"loose-mine"_s, words);
         s.inbox = {inboxItem(u"l"_s, 110, u"listed"_s), inboxItem(u"m"_s, 120, u"mine"_s),
                    inboxItem(u"t"_s, 130, u"theirs"_s), inboxItem(u"loose-mine"_s, 140), inboxItem(u"loose"_s, 150)};
         s.permissions = {permission(u"mine"_s, u"p"_s, 160), permission(u"theirs"_s, u"p"_s, 170)};
     },
     u"turn/a runner/l runner/m runner/loose-mine permission/mine/p"_s, 4, u"runner/l"_s},
    {"UnservedListTakesEveryItem",
     [](ThreadSnapshot &s) {
         // With served false the conversation is not compared: the c2 job's items and the unlinked
         // question all appear.
         s.served = false;
         s.runnerTurns = {userTurn(u"a"_s, 100)};
         s.extras.insert(u"theirs"_s, extrasIn(u"c2"_s));
         s.inbox = {inboxItem(u"t"_s, 130, u"theirs"_s), inboxItem(u"loose"_s, 150)};
         s.permissions = {permission(u"theirs"_s, u"p"_s, 170)};
     },
     u"turn/a runner/t runner/loose permission/theirs/p"_s, 3, u"runner/t"_s},
    {"RunsBreakAtAnHour",
     [](ThreadSnapshot &s) {
         // Turn b follows a by 3599 seconds and continues the run. Turn c follows b by exactly
         // 3600 and starts a new one, so the limit itself breaks a run. Turn d comes one second
         // later but from the other side, which also starts one.
         s.runnerTurns = {userTurn(u"a"_s, 0), userTurn(u"b"_s, 3599), userTurn(u"c"_s, 7199), replyTurn(u"d"_s, 7200)};
     },
     u"turn/a turn/b turn/c turn/d"_s, 0, std::nullopt, u"|+||"_s},
    {"KeysStayUniqueAcrossKindsAndLists",
     [](ThreadSnapshot &s) {
         // Seven inputs give four rows. The pending turn, the history question and the second
         // permission repeat a key and are dropped, while the turn with id "runner/q" is kept,
         // since its prefix makes the key "turn/runner/q".
         s.served = false;
         s.runnerTurns = {userTurn(u"end"_s, 100), userTurn(u"runner/q"_s, 200)};
         s.pendingTurns = {userTurn(u"end"_s, 100)};
         s.inbox = {inboxItem(u"q"_s, 150)};
         s.history = {answered(inboxItem(u"q"_s, 150))};
         s.permissions = {permission(u"j"_s, u"p"_s, 160), permission(u"j"_s, u"p"_s, 160)};
     },
     u"turn/end runner/q permission/j/p turn/runner/q"_s, 2, u"runner/q"_s},
    {"PendingTurnsJoinByDate",
     [](ThreadSnapshot &s) {
         // The pending turn at 150 lands between the loaded ones at 100 and 200 instead of at the
         // end.
         s.runnerTurns = {userTurn(u"a"_s, 100), replyTurn(u"b"_s, 200)};
         s.pendingTurns = {userTurn(u"sent"_s, 150)};
     },
     u"turn/a turn/sent turn/b"_s, 0, std::nullopt},
};

// The case name becomes part of the test name, so googletest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadBuilderTable, testing::ValuesIn(threadCases),
                         [](const testing::TestParamInfo<ThreadCase> &info) { return info.param.name; });

TEST(ThreadBuilder, AnsweredDuplicateKeepsTheOpenCopy)
{
    ThreadSnapshot snapshot;
    snapshot.inbox = {inboxItem(u"q"_s, 150)};
    // Same key, open in the inbox and answered in the history: the single row left must be the
    // open one, or a question that still needs an answer would stop waiting.
    snapshot.history = {answered(inboxItem(u"q"_s, 150))};
    const Thread thread = ThreadBuilder::build(snapshot, now);
    ASSERT_EQ(thread.items.size(), 1);
    EXPECT_FALSE(std::get<InboxItem>(thread.items.first().content).done);
    EXPECT_TRUE(thread.items.first().waiting);
}

TEST(ThreadBuilder, ThreadJobsAreListedByLiveTurnsOrStartedByTheUser)
{
    ThreadSnapshot snapshot;
    snapshot.served = true;
    snapshot.shown = u"c1"_s;
    snapshot.runnerTurns = {userTurn(u"u"_s, 100), replyTurn(u"r"_s, 200, {u"listed"_s}),
                            replyTurn(u"old"_s, 250, {u"ended"_s})};
    // Turn "old" is ended, so job "ended" that it lists must not appear among the thread's jobs.
    snapshot.ended = {u"old"_s};
    Job started;
    started.id = u"started"_s;
    Job elsewhere;
    elsewhere.id = u"elsewhere"_s;
    Job noExtras;
    noExtras.id = u"bare"_s;
    snapshot.jobs = JobRows::from(QList<Job>{started, elsewhere, noExtras});
    // Neither job is listed by a turn. Both name the user turn u, but just "started" has the shown
    // conversation c1, so it joins the thread and "elsewhere" does not.
    snapshot.extras.insert(u"started"_s, extrasIn(u"c1"_s, u"u"_s));
    snapshot.extras.insert(u"elsewhere"_s, extrasIn(u"c2"_s, u"u"_s));
    EXPECT_EQ(ThreadBuilder::build(snapshot, now).jobs, (QSet<QString>{u"listed"_s, u"started"_s}));
    EXPECT_EQ(ThreadBuilder::startTurn(snapshot, started), u"u"_s);
    EXPECT_EQ(ThreadBuilder::startTurn(snapshot, elsewhere), std::nullopt);
    // A job without an extras entry has no known start, which must read as nullopt.
    EXPECT_EQ(ThreadBuilder::startTurn(snapshot, noExtras), std::nullopt);
}

TEST(TurnListsJob, MatchesOnlyAListedIdExactly)
{
    const QList<Turn> turns{userTurn(u"a"_s, 0), replyTurn(u"b"_s, 10, {u"job-1"_s})};
    EXPECT_TRUE(Turn::listsJob(u"job-1"_s, turns));
    // A prefix of a listed id is no match, nor is the same id in other case.
    EXPECT_FALSE(Turn::listsJob(u"job-"_s, turns));
    EXPECT_FALSE(Turn::listsJob(u"JOB-1"_s, turns));
    EXPECT_FALSE(Turn::listsJob(u"job-1"_s, {}));
}

} // namespace
} // namespace talvo::test
