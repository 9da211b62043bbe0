/*
 * Checks the home page's figures and wording, the deck of cards that want an answer, and the watch
 * that loads changed keys. The page and deck tests pass plain values to static functions together
 * with one fixed `now`, so they need no clock, store or event loop. The PinWatch tests do need the
 * event loop: a FeedStore announces runner changes, FakePins hands out the answers, and waitUntil
 * lets pending loads finish between steps. The order of calls matters there, because the fake
 * picks its answer at the moment it is asked.
 */
#include "core/app/homedeck.h"
#include "core/app/homepage.h"
#include "core/app/pinwatch.h"
#include "core/feed/feedstore.h"
#include "core/records/job.h"
#include "support/awaittask.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Ages and put-off times in the deck tests are offsets from this instant. It is in UTC, so the
// results do not depend on the machine's time zone.
const QDateTime now{QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()};

// The item's own status and its job's status are set apart, so a case can combine
// WorkStatus::needs with JobStatus::queued. An item left with the default type is counted under
// the Tasks chip, as item c is below.
SidebarSections::Item item(const QString &id, WorkStatus status, JobStatus jobStatus = JobStatus::running,
                           std::optional<JobWaiting> waiting = std::nullopt, WorkType type = {})
{
    auto job = std::make_shared<Job>();
    job->id = id;
    job->status = jobStatus;
    job->waiting = std::move(waiting);
    return SidebarSections::Item{SidebarSections::JobRow::idOf(id), {job}, std::move(type), status};
}

// This is the exact wait that counts as memory. The cases copy it and change one field each, so a
// differing result belongs to that field alone.
JobWaiting memoryWait() { return JobWaiting{JobWaiting::Kind::cap, u"memory frees up"_s, std::nullopt, std::nullopt}; }

// Memory waits only on the exact wait: any job or reserved list (even an empty one) is
// another wait, and the job must be queued.
TEST(HomePage, CountsTellMemoryOnlyByTheExactWait)
{
    JobWaiting reserved = memoryWait();
    // An optional that holds an empty list is not the same as nullopt, so this case separates "has
    // a list" from "has a list with entries".
    reserved.reserved = QList<QString>();
    JobWaiting behindJob = memoryWait();
    behindJob.job = u"b"_s;
    JobWaiting otherText = memoryWait();
    otherText.text = u"memory frees up soon"_s;
    const JobWaiting schedule{JobWaiting::Kind::schedule, u"at nine"_s, std::nullopt, std::nullopt};
    // The expected figures stand in the order running, needs, memory. A memory wait takes an item
    // out of running but not out of needs: the queued item with WorkStatus::needs gives {0, 1, 1},
    // while the one with WorkStatus::running gives {0, 0, 1}.
    const struct
    {
        const char *name;
        SidebarSections::Item item;
        HomePage::Counts counts;
    } cases[] = {
        {"running", item(u"a"_s, WorkStatus::running), {1, 0, 0}},
        {"memory", item(u"a"_s, WorkStatus::running, JobStatus::queued, memoryWait()), {0, 0, 1}},
        {"memory and needs", item(u"a"_s, WorkStatus::needs, JobStatus::queued, memoryWait()), {0, 1, 1}},
        {"empty reserved list", item(u"a"_s, WorkStatus::running, JobStatus::queued, reserved), {1, 0, 0}},
        {"behind a job", item(u"a"_s, WorkStatus::running, JobStatus::queued, behindJob), {1, 0, 0}},
        {"other text", item(u"a"_s, WorkStatus::running, JobStatus::queued, otherText), {1, 0, 0}},
        {"not queued", item(u"a"_s, WorkStatus::running, JobStatus::running, memoryWait()), {1, 0, 0}},
        {"queued for a schedule", item(u"a"_s, WorkStatus::running, JobStatus::queued, schedule), {1, 0, 0}},
        {"done", item(u"a"_s, WorkStatus::done, JobStatus::done), {0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HomePage::counts({c.item}), c.counts) << c.name;
}

// The line puts its parts in the order running, memory, needs, although the arguments come as
// running, needs, memory. A part with a zero count is left out, except that "nothing needs you"
// closes the line while something runs: {2, 0, 1} ends with it, but {0, 0, 2} is just "2 waiting
// for memory".
TEST(HomePage, StatusLineAndGreeting)
{
    const struct
    {
        qsizetype running, needs, memory;
        QString line;
    } lines[] = {
        {0, 0, 0, u"All quiet. Give me something to work on"_s},
        {0, 0, 2, u"2 waiting for memory"_s},
        {0, 1, 0, u"1 needs you"_s},
        {0, 2, 1, u"1 waiting for memory \u00B7 2 need you"_s},
        {1, 0, 0, u"1 running task \u00B7 nothing needs you"_s},
        {3, 1, 2, u"3 running tasks \u00B7 2 waiting for memory \u00B7 1 needs you"_s},
        {2, 0, 1, u"2 running tasks \u00B7 1 waiting for memory \u00B7 nothing needs you"_s},
    };
    for (const auto &c : lines)
        EXPECT_EQ(HomePage::statusLine(c.running, c.needs, c.memory), c.line) << c.line.toStdString();

    // The greeting takes the first word after any leading spaces. A name that is empty or only
    // spaces has no such word and falls back to this plain question, with no comma left hanging.
    const QString plain = u"What do you want me to work on?"_s;
    const struct
    {
        QString name;
        QString greeting;
    } names[] = {
        {u"Alex Example"_s, u"What do you want me to work on, Alex?"_s},
        {u"  Alex Example"_s, u"What do you want me to work on, Alex?"_s},
        {u""_s, plain},
        {u"   "_s, plain},
        // Only U+0020 splits: a tab or a line break stays inside the first word.
        {u"Alex\tExample"_s, u"What do you want me to work on, Alex\tExample?"_s},
        {u"Alex\nExample Person"_s, u"What do you want me to work on, Alex\nExample?"_s},
    };
    for (const auto &c : names)
        EXPECT_EQ(HomePage::greeting(c.name), c.greeting) << c.name.toStdString();
}

// Comparing the labels as one list checks both which chips exist and the order they stand in.
QList<QString> labels(const QList<SidebarSections::Group> &chips)
{
    QList<QString> made;
    for (const SidebarSections::Group &chip : chips)
        made.append(chip.label);
    return made;
}

// The order is Review PR, Issues, the teammates, Tasks, then Routines. The first three fixed kinds
// show even with no work, while Routines needs either the flag or routine work of its own.
TEST(HomePage, TaskChipsAlwaysOfferTheUsualKindsAndAddTeammatesInOrder)
{
    const QList<SidebarSections::Group> empty = HomePage::taskChips({}, false);
    EXPECT_EQ(labels(empty), (QList<QString>{u"Review PR"_s, u"Issues"_s, u"Tasks"_s}));
    for (const SidebarSections::Group &chip : empty) {
        EXPECT_EQ(chip.count, 0);
        EXPECT_EQ(chip.countLabel, u"open"_s);
        EXPECT_EQ(chip.needs, 0);
        EXPECT_FALSE(chip.fresh);
        EXPECT_TRUE(chip.items.isEmpty());
    }
    EXPECT_EQ(empty.at(0).id, u"review"_s);
    // With no work at all, the second argument alone brings in the Routines chip.
    EXPECT_EQ(labels(HomePage::taskChips({}, true)),
              (QList<QString>{u"Review PR"_s, u"Issues"_s, u"Tasks"_s, u"Routines"_s}));

    // Zoe comes before Ann here on purpose, so the expected Ann, Zoe cannot be mere input order.
    const QList<SidebarSections::Item> work{
        item(u"a"_s, WorkStatus::needs, JobStatus::running, std::nullopt, WorkType::teammate(u"Zoe"_s)),
        item(u"b"_s, WorkStatus::running, JobStatus::running, std::nullopt, WorkType::teammate(u"Ann"_s)),
        item(u"c"_s, WorkStatus::running),
        item(u"d"_s, WorkStatus::running, JobStatus::running, std::nullopt, {WorkType::Kind::routines}),
    };
    const QList<SidebarSections::Group> chips = HomePage::taskChips(work, false);
    EXPECT_EQ(labels(chips),
              (QList<QString>{u"Review PR"_s, u"Issues"_s, u"Ann"_s, u"Zoe"_s, u"Tasks"_s, u"Routines"_s}))
        << "routine work shows its chip without showEverything";
    EXPECT_EQ(chips.at(2).id, u"teammate:Ann"_s);
    EXPECT_EQ(chips.at(3).needs, 1);
    // Only item c is counted here. Work that has a teammate or routine chip is not counted a
    // second time under Tasks.
    EXPECT_EQ(chips.at(4).count, 1);
}

// A larger minutesAgo makes an older item: 9 gives a creation time 540 seconds before `now`. The
// job id is derived from the item id, so item q belongs to job-q.
InboxItem inboxItem(const QString &id, InboxItem::Kind kind, QList<QString> options, qint64 minutesAgo = 10)
{
    InboxItem made;
    made.id = id;
    made.kind = kind;
    made.job = u"job-"_s + id;
    made.title = u"Decide "_s + id;
    made.options = std::move(options);
    made.created = now.addSecs(-60 * minutesAgo);
    return made;
}

// Both ids are needed because the card's id joins them, as in permission/a/p1. Without `later` the
// record is not put off, and without `done` it is still open.
PermissionRecord permission(const QString &job, const QString &id, std::optional<QDateTime> later = std::nullopt)
{
    PermissionRecord made;
    made.job = job;
    made.permission.id = id;
    made.permission.title = u"Run "_s + id;
    made.created = now.addSecs(-600);
    made.later = std::move(later);
    return made;
}

QList<QString> itemIDs(const QList<IslandInbox::Entry> &entries)
{
    QList<QString> made;
    for (const IslandInbox::Entry &entry : entries)
        made.append(entry.item.id);
    return made;
}

// A decision needs one of its kind's answers; a bare "Use x instead" only counts as the whole
// option of an audit; a Talvo ask in the words lets any item through.
TEST(HomeDeck, SelectsDecisionsByTheirAnswers)
{
    using Kind = InboxItem::Kind;
    // The ages fall from nine minutes to one, so the expected list reads the same in list order
    // and oldest first.
    FeedState state;
    // question, permission and agentQuestion pass without options. review-plain drops out because
    // "one more round" differs from "One more round" in case, audit-inside because the phrase is
    // only part of a longer option, and failed-use because that phrase counts for audits alone.
    state.inbox.items = {
        inboxItem(u"question"_s, Kind::question, {}, 9),
        inboxItem(u"review-plain"_s, Kind::review, {u"Merge"_s, u"one more round"_s}, 8),
        inboxItem(u"review-round"_s, Kind::review, {u"Merge"_s, u"One more round"_s}, 7),
        inboxItem(u"audit-use"_s, Kind::audit, {u"Use Doing instead"_s}, 6),
        inboxItem(u"audit-inside"_s, Kind::audit, {u"Please Use Doing instead of Todo"_s}, 5),
        inboxItem(u"failed-use"_s, Kind::failed, {u"Use Doing instead"_s}, 4),
        inboxItem(u"start-asked"_s, Kind::start, {u"Go"_s}, 3),
        inboxItem(u"permission"_s, Kind::permission, {}, 2),
        inboxItem(u"agent"_s, Kind::agentQuestion, {}, 1),
    };
    // Both extra items are plain questions that would qualify, so only `done` and `later` can keep
    // them out of the list.
    InboxItem done = inboxItem(u"done"_s, Kind::question, {}, 1);
    done.done = now.addSecs(-5);
    InboxItem putOff = inboxItem(u"later"_s, Kind::question, {}, 1);
    putOff.later = now.addSecs(60);
    state.inbox.items.append({done, putOff});
    InboxWords words;
    // An empty ask is enough: its presence lets start-asked through, though "Go" is not an answer
    // that would.
    words.talvi = TalviAsk{};
    state.inbox.words.insert(u"start-asked"_s, words);

    EXPECT_EQ(itemIDs(HomeDeck::decisions(state, now)),
              (QList<QString>{u"question"_s, u"review-round"_s, u"audit-use"_s, u"start-asked"_s, u"permission"_s,
                              u"agent"_s}));
    EXPECT_EQ(itemIDs(HomeDeck::decisions(state, now.addSecs(61))).count(u"later"_s), 1)
        << "a put-off decision returns at its time";
}

// Decisions come first, then permissions, then keys, and a put-off card leaves its place until its
// time without disturbing the others.
TEST(HomeDeck, CardsComeInDecisionPermissionKeyOrderAndTheirTimesHold)
{
    FeedState state;
    state.inbox.items = {inboxItem(u"q"_s, InboxItem::Kind::question, {})};
    const QDateTime ten = now;
    state.permissions.history = {permission(u"a"_s, u"p1"_s), permission(u"b"_s, u"p2"_s, ten)};
    // An answered record stays in the history but makes no card, so p3 appears at neither of the
    // two moments whose ids are compared.
    PermissionRecord answered = permission(u"c"_s, u"p3"_s);
    answered.done = now.addSecs(-1);
    state.permissions.history.append(answered);
    const QList<SpherePin> pins{{u"ann"_s, u"f1"_s, u"f2"_s, std::nullopt}, {u"bo"_s, u"f3"_s, u"f4"_s, true}};
    // A pin has no put-off time of its own; the deck gets those times in a map keyed by the pin's
    // name.
    const QHash<QString, QDateTime> later{{u"bo"_s, ten.addSecs(3600)}};

    EXPECT_EQ(HomeDeck::ids(HomeDeck::cards(state, pins, later, ten.addSecs(-1))),
              (QList<QString>{u"runner/q"_s, u"permission/a/p1"_s, u"key/ann"_s}));
    // The moment asked about equals bo's put-off time exactly, so a card is back at its time and
    // not only after it.
    EXPECT_EQ(HomeDeck::ids(HomeDeck::cards(state, pins, later, ten.addSecs(3600))),
              (QList<QString>{u"runner/q"_s, u"permission/a/p1"_s, u"permission/b/p2"_s, u"key/ann"_s, u"key/bo"_s}));
    const QList<HomeDeck::Card> cards = HomeDeck::cards(state, pins, later, ten);
    EXPECT_EQ(cards.at(0).job(), u"job-q"_s);
    EXPECT_EQ(cards.at(1).job(), u"a"_s);
    // A key belongs to no job, so its card gives an empty string, while decision and permission
    // cards name theirs.
    EXPECT_EQ(cards.last().job(), QString());
}

TEST(HomeDeck, StageShrinksForDecisionsAndPermissionsButNotForKeys)
{
    // stageSize receives the feed and the time but no pins, so a default state stands for a deck
    // that holds only keys.
    FeedState keysOnly;
    EXPECT_EQ(HomeDeck::stageSize(keysOnly, now), QSize(280, 220)) << "a changed key keeps the large stage";
    FeedState asked;
    asked.inbox.items = {inboxItem(u"q"_s, InboxItem::Kind::question, {})};
    EXPECT_EQ(HomeDeck::stageSize(asked, now), QSize(200, 150));
    FeedState permissionOnly;
    permissionOnly.permissions.history = {permission(u"a"_s, u"p"_s)};
    EXPECT_EQ(HomeDeck::stageSize(permissionOnly, now), QSize(200, 150));
    // A review without "One more round" is not a decision. The stage therefore stays large
    // although the inbox is not empty.
    FeedState notQualifying;
    notQualifying.inbox.items = {inboxItem(u"r"_s, InboxItem::Kind::review, {u"Merge"_s})};
    EXPECT_EQ(HomeDeck::stageSize(notQualifying, now), QSize(280, 220));
}

TEST(HomeDeck, DeckHeightAndSteps)
{
    EXPECT_TRUE(HomeDeck::backCards(1).isEmpty());
    // The fields are depth, mix, scale and drop. Each level back takes 0.05 off the scale and adds
    // 8 to the drop, giving 0.95 and 8, then 0.9 and 16.
    EXPECT_EQ(HomeDeck::backCards(2), (QList<HomeDeck::BackCard>{{1, 0.15, 0.95, 8}}));
    const QList<HomeDeck::BackCard> five = HomeDeck::backCards(5);
    // Five cards still show only two behind the front one. With the farther first, painting in
    // list order leaves the nearer card on top.
    ASSERT_EQ(five.size(), 2);
    EXPECT_EQ(five.at(0).depth, 2) << "the farther card first";
    EXPECT_DOUBLE_EQ(five.at(0).mix, 0.4);
    EXPECT_DOUBLE_EQ(five.at(0).scale, 0.9);
    EXPECT_DOUBLE_EQ(five.at(0).drop, 16);
    EXPECT_EQ(HomeDeck::deckSpace(0), 0);
    // The space for five cards equals the drop of the farthest visible back card, not a sum over
    // the cards.
    EXPECT_EQ(HomeDeck::deckSpace(5), 16);

    // Content that fits keeps its own height: 100 in a page of 500 stays 100, and 300 in 1000
    // stays 300. Otherwise it is cut, from 300 to 140 in a page of 500 and from 700 to 500 in one
    // of 900. Empty content gives 0, so no minimum height is forced on it.
    const struct
    {
        int content, page, height;
    } heights[] = {{300, 500, 140}, {300, 1000, 300}, {100, 500, 100}, {700, 900, 500}, {0, 600, 0}};
    for (const auto &c : heights)
        EXPECT_EQ(HomeDeck::cardHeight(c.content, c.page), c.height) << c.content << " in " << c.page;

    // Steps wrap at both ends: from index 4 of 5, +1 leads to 0, and from 0, -1 leads to 4. With
    // one card or none the result is nullopt rather than the same index, so a caller can tell that
    // there is no move.
    const struct
    {
        qsizetype index;
        int delta;
        qsizetype count;
        std::optional<qsizetype> target;
    } steps[] = {
        {4, +1, 5, 0}, {0, -1, 5, 4}, {2, +1, 5, 3}, {1, -1, 2, 0}, {0, +1, 1, std::nullopt}, {0, -1, 0, std::nullopt},
    };
    for (const auto &c : steps)
        EXPECT_EQ(HomeDeck::stepTarget(c.index, c.delta, c.count), c.target) << c.index << c.delta << c.count;
}

// A source whose answers the test hands out one at a time.
struct FakePins
{
    bool runner = true;
    int asked = 0;
    // This rises when a request finishes, `asked` when it begins, so the two are equal exactly
    // when no request is under way.
    int answered = 0;
    std::optional<QList<SpherePin>> next; // none: the load fails
    // Zero skips the sleep, so the answer is ready without a turn of the event loop.
    std::chrono::milliseconds delay{0};

    // The lambdas hold a pointer to this object, so it must outlive the watch. The tests declare
    // the fake before the watch, which destroys the watch first.
    PinWatch::Source source()
    {
        return {[this] { return runner; },
                [this]() -> QCoro::Task<QList<SpherePin>> {
                    ++asked;
                    // The answer is copied before the sleep, so changing `next` while a request is
                    // under way affects only later requests.
                    const std::optional<QList<SpherePin>> answer = next;
                    if (delay.count() > 0)
                        co_await QCoro::sleepFor(delay);
                    // Counting before the throw makes a failed load count as answered too, and a
                    // test that waits for both counts to match cannot hang on it.
                    ++answered;
                    if (!answer)
                        throw std::runtime_error("offline");
                    co_return *answer;
                }};
    }
};

using test::waitUntil;

TEST(PinWatch, KeepsChangedKeysWhileStartedAndEmptiesWithoutARunnerOrOnFailure)
{
    FeedStore store;
    FakePins fake;
    const SpherePin same{u"ann"_s, u"f1"_s, std::nullopt, true};
    const SpherePin changed{u"bo"_s, u"f2"_s, u"f3"_s, std::nullopt};
    // Only the second pin is expected in pins(), so the watch filters the answer rather than
    // passing it on whole.
    fake.next = QList<SpherePin>{same, changed};
    PinWatch watch(fake.source(), store);
    EXPECT_EQ(fake.asked, 0) << "nothing is asked before the owner starts it";
    watch.start();
    ASSERT_TRUE(waitUntil([&] { return !watch.pins().isEmpty(); }));
    EXPECT_EQ(watch.pins(), QList<SpherePin>{changed});

    // Dropping works on the list already held and sends no request: the next load is still only
    // the second one asked.
    watch.drop(u"bo"_s);
    EXPECT_TRUE(watch.pins().isEmpty()) << "a confirmed key leaves at once";

    fake.next.reset();
    watch.load();
    // The list is empty before and after this load, so the request count is the only thing to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return fake.asked == 2; }));
    EXPECT_TRUE(watch.pins().isEmpty()) << "a failed load shows no keys";

    fake.next = QList<SpherePin>{changed};
    watch.load();
    ASSERT_TRUE(waitUntil([&] { return !watch.pins().isEmpty(); }));
    // The runner goes: the list empties at once, without a request.
    fake.runner = false;
    // Changing the fake's flag tells the watch nothing by itself. The edit of the runner area
    // makes it look again, so the flag has to be set first. The list is checked with no wait
    // because the watch reacts within the edit.
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::offline({}); });
    EXPECT_TRUE(watch.pins().isEmpty());
    EXPECT_EQ(fake.asked, 3);
    // It comes back: a load starts at once.
    fake.runner = true;
    store.edit(FeedArea::runner, [](FeedState &state) { state.runner.connection = RunnerConnection::live(); });
    EXPECT_EQ(fake.asked, 4);
}

TEST(PinWatch, AsksOnItsRhythmAndDropsAnAnswerThatLandsAfterAStop)
{
    FeedStore store;
    FakePins fake;
    fake.next = QList<SpherePin>{{u"bo"_s, u"f2"_s, u"f3"_s, std::nullopt}};
    PinWatch watch(fake.source(), store);
    // A short interval set before the start lets three requests happen quickly, the first from
    // start() and the others from the timer.
    watch.setInterval(std::chrono::milliseconds(20));
    watch.start();
    ASSERT_TRUE(waitUntil([&] { return fake.asked >= 3; })) << "the rhythm asks again";

    // The delay applies only to requests made from here on, so the next answer is still under way
    // when the watch stops.
    fake.delay = std::chrono::milliseconds(50);
    watch.load();
    // The event loop does not run between the load and the stop, so no timer tick can add a
    // request after this count is taken.
    const int asked = fake.asked;
    watch.stop();
    // With the list emptied, a late answer that still holds bo would change it and emit the
    // signal. The spy is made after this line so that it does not record the drop itself.
    watch.drop(u"bo"_s);
    QSignalSpy changes(&watch, &PinWatch::pinsChanged);
    // That answer has come back, and what it queued has run.
    ASSERT_TRUE(waitUntil([&] { return fake.answered == fake.asked; }));
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_EQ(changes.count(), 0) << "the answer asked for before the stop is dropped";
    EXPECT_EQ(fake.asked, asked) << "a stopped watch asks nothing";
    EXPECT_FALSE(watch.isRunning());
}

// Unlike load(), which the tests above call directly, reload() does nothing unless the watch is
// started. The test tries it before the start, while started and after the stop.
TEST(PinWatch, AChangeOfMembershipAsksAgainOnlyWhileStarted)
{
    FeedStore store;
    FakePins fake;
    // An empty list is a successful answer with no keys, whereas leaving `next` unset would make
    // the load fail.
    fake.next = QList<SpherePin>{};
    PinWatch watch(fake.source(), store);
    watch.reload();
    EXPECT_EQ(fake.asked, 0) << "hidden, the deck asks nothing";
    watch.start();
    ASSERT_TRUE(waitUntil([&] { return fake.asked == 1; }));
    fake.next = QList<SpherePin>{{u"bo"_s, u"f2"_s, u"f3"_s, std::nullopt}};
    watch.reload();
    ASSERT_TRUE(waitUntil([&] { return watch.pins().size() == 1; }));
    EXPECT_EQ(fake.asked, 2);
    watch.stop();
    watch.reload();
    EXPECT_EQ(fake.asked, 2);
}

} // namespace
} // namespace talvo
