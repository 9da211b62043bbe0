/*
 * Drives a LiveSession with hand-answered pages and details and a hand-moved clock, so each test
 * decides when an answer comes, in what order and how it fails. Entries reach the session by two
 * ways, pages read by a pass and live events, and the tests check that both merge into one ordered
 * list without duplicates. They also cover the signals told to views, the limits on entries, texts
 * and cached details, and how failures and cancels end a pass. The last test compares the session
 * with a plain model of the same rules on random sequences.
 */
#include "core/feed/livesession.h"

#include "core/records/characters.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/handclock.h"
#include "support/transcriptpages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Filter = TranscriptEntry::Filter;

const QString jobId = u"j1"_s;

// Waits for `condition`, turning the event loop at once rather than in waitUntil's steps:
// the differential test runs thousands of passes.
bool soon(const std::function<bool()> &condition)
{
    // Up to a hundred turns with no waiting between them, each after a check of the condition. A
    // condition that takes longer falls through to waitUntil, so speed costs no patience.
    for (int turn = 0; turn < 100; ++turn) {
        if (condition())
            return true;
        QCoreApplication::processEvents();
    }
    return waitUntil(condition);
}

struct Fixture
{
    // The session gets its pages, details and pauses from the two helpers below, so nothing here
    // needs a network or waits out a real pause.
    explicit Fixture(LiveSession::Limits limits = {})
        : session(jobId, pages.load(), pages.loadDetail(), clock.sleep(), limits)
    {
    }
    // One pass, answered with `answers` page by page; a detail probe gets an empty detail.
    void pass(QList<TranscriptPage> answers)
    {
        // The coroutine writes through a pointer to this local, so pass() has to stay until the
        // flag is set; the wait below sees to that.
        bool done = false;
        QCoro::Task<> task = [](LiveSession *s, bool *done) -> QCoro::Task<> {
            co_await s->refresh();
            *done = true;
        }(&session, &done);
        // Each answer but the last must name a next page that moves on, or the session stops
        // asking and the wait for another page fails.
        for (TranscriptPage &page : answers) {
            ASSERT_TRUE(soon([&] { return pages.waitingPage() != nullptr; }));
            pages.waitingPage()->answer(std::move(page));
        }
        // The condition also acts: a page with finished tool entries makes the session probe for a
        // detail, and the pass does not end before that probe is answered.
        ASSERT_TRUE(soon([&] {
            if (const auto detail = pages.waitingDetail())
                detail->answer(TranscriptDetail());
            return done;
        }));
        awaitTask(std::move(task));
    }
    // The two shapes of a live event: a whole entry, which is merged by its number, or a number
    // with text to add to the end of an entry already kept.
    void event(TranscriptEntry entry) { session.apply(TranscriptEvent{jobId, std::move(entry), {}, {}}); }
    void append(qint64 n, const QString &text) { session.apply(TranscriptEvent{jobId, {}, n, text}); }
    QList<qint64> numbers() const
    {
        QList<qint64> n;
        for (const TranscriptEntry &entry : session.entries())
            n << entry.n;
        return n;
    }

    // Members are built in this order and destroyed in reverse, so the pages and the clock must
    // stand before the session that is made from them.
    TranscriptPages pages;
    HandClock clock;
    LiveSession session;
};

TEST(LiveSession, MergeKeepsTextThatGrewByAppends)
{
    // A kept text stays when the incoming one is shorter and is its beginning, as "Hello" is of
    // "Hello world"; "Bye" is shorter too but no beginning, so it replaces. Without an incoming
    // text its summary is compared instead, and without either an empty string, which begins any
    // text.
    const struct
    {
        std::optional<QString> kept, incoming, incomingSummary;
        std::optional<QString> result;
    } cases[] = {
        {u"Hello world"_s, u"Hello"_s, {}, u"Hello world"_s},
        {u"Hello world"_s, u"Bye"_s, {}, u"Bye"_s},
        {u"Hello world"_s, u"Hello world!"_s, {}, u"Hello world!"_s},
        {u"Hello world"_s, u"Hello world"_s, {}, u"Hello world"_s},
        {u"Hello world"_s, {}, u"Hello"_s, u"Hello world"_s}, // the summary stands for the text
        {u"Hello world"_s, {}, {}, u"Hello world"_s}, // nothing is a prefix of anything
        {{}, u"Bye"_s, {}, u"Bye"_s},
        {{}, {}, u"S"_s, std::nullopt}, // a kept entry without text is replaced whole
        // The same characters count, not code units: an accent added is no growth.
        {u"Cafe\u0301"_s, u"Cafe"_s, {}, u"Cafe"_s},
    };
    // In the last case the kept text has five code units but four characters, as many as "Cafe".
    // The incoming text is therefore not shorter, and it replaces the kept one.
    for (const auto &c : cases) {
        Fixture f;
        TranscriptEntry kept = transcriptEntry(1, u"said"_s);
        kept.text = c.kept;
        f.event(kept);
        TranscriptEntry incoming = transcriptEntry(1, u"said"_s);
        incoming.text = c.incoming;
        incoming.summary = c.incomingSummary;
        f.event(incoming);
        ASSERT_EQ(f.session.size(), 1);
        EXPECT_EQ(f.session.at(0).text, c.result)
            << c.kept.value_or(u"-"_s).toStdString() << " <- " << c.incoming.value_or(u"-"_s).toStdString();
        EXPECT_EQ(f.session.at(0).summary, c.incomingSummary); // the other fields are the incoming ones
    }
}

TEST(LiveSession, EntriesStayInOrderAndUnique)
{
    Fixture f;
    QSignalSpy resets(&f.session, &LiveSession::reset);
    f.pass({transcriptPage(
        {transcriptEntry(3, u"said"_s, "c"), transcriptEntry(1, u"said"_s, "a"), transcriptEntry(2, u"said"_s, "b")})});
    // Entries 1 and 2 both come after 3, yet the page as a whole costs one reset.
    EXPECT_EQ(f.numbers(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(resets.count(), 1); // the order broke once

    QSignalSpy changed(&f.session, &LiveSession::changed);
    f.event(transcriptEntry(2, u"said"_s, "B"));
    EXPECT_EQ(f.numbers(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(f.session.at(1).text, u"B"_s);
    ASSERT_EQ(changed.count(), 1);
    // The signal carries a sequence number and not an index: the first row's sequence plus 1 is
    // the row at index 1. An entry replaced in its place is told as changed, without a reset.
    EXPECT_EQ(changed.at(0).at(0).toLongLong(), f.session.firstSequence() + 1);
    EXPECT_EQ(resets.count(), 1);
}

// A runner that answers each pass with the entries it already sent (a page without `after`,
// a running step sent again unchanged) costs the views nothing: no row is told and no
// revision moves, so nothing is laid out again. What did change is told alone.
TEST(LiveSession, APassThatBringsWhatIsKeptTellsNothing)
{
    LiveSession::Limits limits;
    // The third text has 41 characters, so the kept copy is cut and never equals the one the
    // runner sends. The merge must still see that nothing changed when the same page comes again.
    limits.textCharacters = 20;
    Fixture f(limits);
    TranscriptEntry running = transcriptEntry(2, u"tool"_s);
    running.state = u"running"_s;
    const TranscriptPage page =
        transcriptPage({transcriptEntry(1, u"said"_s, "Looking"), running,
                        transcriptEntry(3, u"said"_s, "A text much longer than twenty characters")}); // kept cut
    f.pass({page});
    // Entry 1 now reads "Looking around" while the page still says "Looking"; the repeated page
    // must neither shorten it nor count as a change.
    f.append(1, u" around"_s);
    // Taken after the append, so the revisions and the spies below start from a settled state.
    const QList<quint32> revisions{f.session.revisionAt(0), f.session.revisionAt(1), f.session.revisionAt(2)};

    QSignalSpy appended(&f.session, &LiveSession::appended);
    QSignalSpy changed(&f.session, &LiveSession::changed);
    QSignalSpy resets(&f.session, &LiveSession::reset);
    QSignalSpy counts(&f.session, &LiveSession::countsChanged);
    f.pass({page}); // the said entry's older, shorter copy among them
    f.event(running);
    EXPECT_EQ(appended.count() + changed.count() + resets.count() + counts.count(), 0);
    EXPECT_EQ((QList<quint32>{f.session.revisionAt(0), f.session.revisionAt(1), f.session.revisionAt(2)}), revisions);
    EXPECT_EQ(f.session.at(0).text, u"Looking around"_s);

    // Entry 1 comes again with its old short text beside the step that really changed, so exactly
    // one row may be told, and its revision moves by one.
    running.state = u"done"_s;
    f.pass({transcriptPage({transcriptEntry(1, u"said"_s, "Looking"), running})});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toLongLong(), f.session.firstSequence() + 1);
    EXPECT_EQ(f.session.revisionAt(1), revisions[1] + 1);
}

TEST(LiveSession, PagingStops)
{
    // The first page always ends with next 2, so the second request asks after 2. A next of 2
    // again would bring no progress and an endless loop, and an empty page stops the pass even
    // though it names 9. With next 3 paging moves on and a third request follows.
    const struct
    {
        const char *name;
        TranscriptPage second;
        int requests;
    } cases[] = {
        {"no next", transcriptPage({transcriptEntry(3, u"said"_s)}), 2},
        {"next is after", transcriptPage({transcriptEntry(3, u"said"_s)}, 2), 2},
        {"empty page", transcriptPage({}, 9), 2},
        {"more to come", transcriptPage({transcriptEntry(3, u"said"_s)}, 3), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        QCoro::Task<> task = f.session.refresh();
        // A QCoro task runs at once up to its first wait, so the page is already waiting when
        // refresh() returns. Later pages need a turn of the event loop, hence the waits.
        f.pages.waitingPage()->answer(
            transcriptPage({transcriptEntry(1, u"said"_s), transcriptEntry(2, u"said"_s)}, 2));
        ASSERT_TRUE(waitUntil([&] { return f.pages.waitingPage() != nullptr; }));
        EXPECT_EQ(f.pages.waitingPage()->after, 2);
        f.pages.waitingPage()->answer(c.second);
        if (c.requests == 3) {
            ASSERT_TRUE(waitUntil([&] { return f.pages.waitingPage() != nullptr; }));
            EXPECT_EQ(f.pages.waitingPage()->after, 3);
            f.pages.waitingPage()->answer(transcriptPage({}));
        }
        awaitTask(std::move(task));
        EXPECT_EQ(f.pages.pages.size(), c.requests);
        EXPECT_TRUE(f.session.loaded());
        EXPECT_EQ(f.pages.pages.first()->after, std::nullopt); // the first pass reads from the start
    }
}

TEST(LiveSession, FailuresShowOnlyWhileEmpty)
{
    Fixture f;
    QCoro::Task<> task = f.session.refresh();
    f.pages.waitingPage()->fail(RunnerError(u"Set the runner's URL in Settings first."_s));
    awaitTask(std::move(task));
    EXPECT_TRUE(f.session.loaded());
    EXPECT_EQ(f.session.failure(), u"Set the runner's URL in Settings first."_s);
    // No count is not the same as a count of zero: after the empty page below the counts are
    // known, and each is 0.
    EXPECT_EQ(f.session.count(Filter::all), std::nullopt); // no entries were ever set

    f.pass({transcriptPage({})});
    // A pass that succeeds clears the failure of the one before.
    EXPECT_EQ(f.session.failure(), std::nullopt);
    for (Filter filter :
         {Filter::all, Filter::said, Filter::commands, Filter::edits, Filter::reads, Filter::plexum, Filter::web})
        EXPECT_EQ(f.session.count(filter), 0);

    f.event(transcriptEntry(1, u"said"_s));
    task = f.session.refresh();
    // Now that an entry is kept, the same kind of failure leaves no message and the entry stays.
    f.pages.waitingPage()->fail(RunnerError(u"The runner is busy."_s, 503));
    awaitTask(std::move(task));
    EXPECT_EQ(f.session.failure(), std::nullopt);
    EXPECT_EQ(f.session.size(), 1);
}

TEST(LiveSession, NotFoundEndsTheLoop)
{
    Fixture f;
    QCoro::Task<> loop = f.session.run(true);
    f.pages.waitingPage()->fail(RunnerError(u"Not found."_s, 404));
    awaitTask(std::move(loop)); // ends, although following
    EXPECT_TRUE(f.session.unavailable());
    EXPECT_TRUE(f.session.loaded());
    // A 404 is told through unavailable() and not as a failure, even though the session is still
    // empty.
    EXPECT_EQ(f.session.failure(), std::nullopt);
    awaitTask(f.session.refresh()); // returns at once
    // One request in total: the refresh after the 404 sent none.
    EXPECT_EQ(f.pages.pages.size(), 1);
    f.event(transcriptEntry(1, u"said"_s)); // live events still count
    EXPECT_EQ(f.session.size(), 1);
}

TEST(LiveSession, FollowingPassesAfterEachPauseUntilCancelled)
{
    Fixture f;
    CancellationToken cancel;
    QCoro::Task<> loop = f.session.run(true, cancel);
    f.pages.waitingPage()->answer(transcriptPage({transcriptEntry(1, u"said"_s)}));
    ASSERT_TRUE(waitUntil([&] { return f.session.loaded(); }));
    // The pause between passes is 5000 ms: at 4999 there is still one request, and one more
    // millisecond starts the second. The clock moves by these calls alone.
    f.clock.advance(4999ms);
    EXPECT_EQ(f.pages.pages.size(), 1);
    f.clock.advance(1ms);
    ASSERT_EQ(f.pages.pages.size(), 2);
    // The second pass goes on after entry 1, the last that paging brought, and does not read from
    // the start.
    EXPECT_EQ(f.pages.pages.at(1)->after, 1);
    f.pages.waitingPage()->answer(transcriptPage({}));
    cancel.cancel();
    f.clock.advance(0ms); // the pause ends with the cancel
    awaitTask(std::move(loop));
    EXPECT_EQ(f.pages.pages.size(), 2);

    // Without following, the loop ends after one pass. This clock is never moved, so a pause would
    // keep the task from ending.
    Fixture once;
    QCoro::Task<> single = once.session.run(false);
    once.pages.waitingPage()->answer(transcriptPage({}));
    awaitTask(std::move(single));
    EXPECT_EQ(once.pages.pages.size(), 1);
}

TEST(LiveSession, EntriesMadeDuringAnOutageArrive)
{
    Fixture f;
    f.pass({transcriptPage({transcriptEntry(1, u"said"_s), transcriptEntry(2, u"said"_s)})});
    f.event(transcriptEntry(7, u"said"_s)); // the stream is back; 3 to 6 were made while it was down
    QCoro::Task<> task = f.session.refresh();
    // Going on after 7, the highest number kept, would skip 3 to 6 for good. Events therefore must
    // not move the place where paging goes on.
    EXPECT_EQ(f.pages.waitingPage()->after, 2); // paging goes on from what paging brought
    // Entry 7 comes a second time here and must merge with the one from the event.
    f.pages.waitingPage()->answer(
        transcriptPage({transcriptEntry(3, u"said"_s), transcriptEntry(4, u"said"_s), transcriptEntry(5, u"said"_s),
                        transcriptEntry(6, u"said"_s), transcriptEntry(7, u"said"_s)}));
    awaitTask(std::move(task));
    EXPECT_EQ(f.numbers(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(LiveSession, CancelMidPassKeepsWhatCame)
{
    Fixture f;
    CancellationToken cancel;
    QCoro::Task<> task = f.session.refresh(cancel);
    // The next of 1 makes the session ask for a second page, so the cancel falls between two
    // pages.
    f.pages.waitingPage()->answer(transcriptPage({transcriptEntry(1, u"said"_s)}, 1));
    ASSERT_TRUE(waitUntil([&] { return f.pages.waitingPage() != nullptr; }));
    cancel.cancel();
    // The waiting page is ended by hand with Cancelled. The pass takes that as a stop: entry 1
    // stays, the session counts as loaded and no failure is shown.
    f.pages.waitingPage()->fail(Cancelled());
    awaitTask(std::move(task));
    EXPECT_EQ(f.numbers(), (QList<qint64>{1}));
    EXPECT_TRUE(f.session.loaded());
    EXPECT_EQ(f.session.failure(), std::nullopt);
    EXPECT_EQ(f.pages.pages.size(), 2);
}

TEST(LiveSession, OverlappingPassesNeverDuplicate)
{
    Fixture f;
    QCoro::Task<> first = f.session.refresh();
    QCoro::Task<> second = f.session.refresh(); // the feed's, after a reconnect
    // Neither pass waits for the other: both have asked for their first page, and they are
    // answered below in reverse order.
    ASSERT_EQ(f.pages.pages.size(), 2);
    f.pages.pages.at(1)->answer(
        transcriptPage({transcriptEntry(1, u"said"_s, "Hello world"), transcriptEntry(2, u"plan"_s)}));
    awaitTask(std::move(second));
    // The first pass answers last, with a text that begins the kept one and without entry 2.
    // Neither may undo what the second pass brought.
    f.pages.pages.at(0)->answer(transcriptPage({transcriptEntry(1, u"said"_s, "Hello")})); // older and shorter
    awaitTask(std::move(first));
    EXPECT_EQ(f.numbers(), (QList<qint64>{1, 2}));
    EXPECT_EQ(f.session.at(0).text, u"Hello world"_s);
    EXPECT_EQ(f.session.count(Filter::all), 2);
}

TEST(LiveSession, AppendsGrowOnlyKeptEntries)
{
    Fixture f;
    // Text for an entry that is not kept is dropped: it makes no entry, marks nothing as arriving,
    // and is not in the text when entry 7 comes.
    f.append(7, u"lost"_s); // before its entry
    EXPECT_EQ(f.session.arriving(), std::nullopt);
    f.event(transcriptEntry(7, u"said"_s, "Hel"));
    // With a summary and no text, the append goes on from the summary, so "Run" and "lo" give
    // "Runlo". Entry 9 has neither and starts from nothing.
    TranscriptEntry summarised = transcriptEntry(8, u"tool"_s);
    summarised.summary = u"Run"_s;
    f.event(summarised);
    f.event(transcriptEntry(9, u"said"_s));
    QSignalSpy counts(&f.session, &LiveSession::countsChanged);
    f.append(7, u"lo"_s);
    f.append(8, u"lo"_s);
    f.append(9, u"lo"_s);
    EXPECT_EQ(f.session.at(0).text, u"Hello"_s);
    EXPECT_EQ(f.session.at(1).text, u"Runlo"_s);
    EXPECT_EQ(f.session.at(2).text, u"lo"_s);
    // The mark names the entry that was appended to last, not all those that grew.
    EXPECT_EQ(f.session.arriving(), 9);
    EXPECT_EQ(counts.count(), 0);
    // Neither event may change anything: the first is for another job, the second has a number but
    // no text to add.
    f.session.apply(TranscriptEvent{u"other"_s, {}, 7, u"x"_s});
    f.session.apply(TranscriptEvent{jobId, {}, 7, {}});
    EXPECT_EQ(f.session.at(0).text, u"Hello"_s);
}

TEST(LiveSession, OnlyTheLatestAppendClearsArriving)
{
    LiveSession::Limits limits;
    // This mark runs on real time and not on the hand clock, so the test measures with a timer of
    // its own.
    limits.arriving = 1000ms;
    Fixture f(limits);
    f.event(transcriptEntry(7, u"said"_s));
    f.append(7, u"a"_s);
    EXPECT_EQ(f.session.arriving(), 7);
    QSignalSpy changes(&f.session, &LiveSession::arrivingChanged);
    QElapsedTimer since;
    // A second append 200 ms on, from a timer that fires before the first append's mark could
    // end, however busy the machine: that mark still stands then.
    ASSERT_TRUE(passTimer(200ms, [&] {
        EXPECT_EQ(changes.count(), 0);
        // Started just before the second append. Were the mark cleared by the first append's
        // timer, only about 800 ms would have passed at the end; a full 1000 shows that the second
        // append started the time anew.
        since.start();
        f.append(7, u"b"_s);
        EXPECT_EQ(f.session.arriving(), 7);
    }));
    ASSERT_TRUE(waitUntil([&] { return !f.session.arriving(); }));
    EXPECT_GE(since.elapsed(), 1000);
}

TEST(LiveSession, KeepsTheLatestEntries)
{
    LiveSession::Limits limits;
    limits.entries = 3;
    Fixture f(limits);
    QSignalSpy trimmedTo(&f.session, &LiveSession::trimmedTo);
    QSignalSpy trimmedChanged(&f.session, &LiveSession::trimmedChanged);
    // Three entries fill the limit exactly, which trims nothing yet.
    f.pass(
        {transcriptPage({transcriptEntry(1, u"said"_s), transcriptEntry(2, u"tool"_s), transcriptEntry(3, u"you"_s)})});
    EXPECT_FALSE(f.session.trimmed());
    // The fourth entry pushes out entry 1, the lowest number.
    f.event(transcriptEntry(4, u"said"_s));
    EXPECT_EQ(f.numbers(), (QList<qint64>{2, 3, 4}));
    EXPECT_TRUE(f.session.trimmed());
    EXPECT_EQ(trimmedTo.count(), 1);
    EXPECT_EQ(trimmedChanged.count(), 1);
    // Entries 3 and 4 make the two: one of kind "you" counts under said as well.
    EXPECT_EQ(f.session.count(Filter::said), 2);
    f.event(transcriptEntry(1, u"said"_s)); // older than all while full: gone at once
    EXPECT_EQ(f.numbers(), (QList<qint64>{2, 3, 4}));
    // The page alone holds more than the limit. Entries 2 to 5 go and the three highest numbers
    // stay.
    f.pass({transcriptPage({transcriptEntry(5, u"said"_s), transcriptEntry(6, u"said"_s), transcriptEntry(7, u"said"_s),
                            transcriptEntry(8, u"said"_s)})});
    EXPECT_EQ(f.numbers(), (QList<qint64>{6, 7, 8}));
    EXPECT_TRUE(f.session.trimmed());
    EXPECT_EQ(trimmedChanged.count(), 1); // it never goes back
}

TEST(LiveSession, TextsStayWithinTheirLimits)
{
    LiveSession::Limits limits;
    // Three limits work together: one text may have 10 characters, all texts together 25, and a
    // text cut to meet the total keeps 4. The mark of a cut adds one character to the text.
    limits.textCharacters = 10;
    limits.allText = 25;
    limits.cutText = 4;
    Fixture f(limits);
    f.event(transcriptEntry(1, u"said"_s, "0123456789abc"));
    EXPECT_EQ(f.session.at(0).text, u"0123456789\u2026"_s);
    f.append(1, u"more"_s); // a cut text does not grow
    EXPECT_EQ(f.session.at(0).text, u"0123456789\u2026"_s);
    // The append leaves the cut text alone, yet the entry is still marked as arriving.
    EXPECT_EQ(f.session.arriving(), 1);

    f.event(transcriptEntry(2, u"said"_s, "abcdefgh"));
    f.event(transcriptEntry(3, u"said"_s, "ABCDEFGH")); // 11 + 8 + 8 passes 25: the oldest is cut
    // Cut to four characters and the mark, the oldest text counts 5, and 5 + 8 + 8 = 21 is within
    // 25, so the second text stays whole.
    EXPECT_EQ(f.session.at(0).text, u"0123\u2026"_s);
    EXPECT_EQ(f.session.at(1).text, u"abcdefgh"_s);
    EXPECT_LE(f.session.textCharacters(), 25);
}

TEST(LiveSession, DetailsAreProbedOnceAndCached)
{
    LiveSession::Limits limits;
    limits.details = 2;
    Fixture f(limits);
    QCoro::Task<> task = f.session.refresh();
    // The pass ends with a probe for one detail, to learn whether the runner serves details at
    // all. It needs a finished tool entry, which makes entry 2 the first candidate.
    f.pages.waitingPage()->answer(
        transcriptPage({toolEntry(1, u"bash"_s, u"ls"_s, "running"), toolEntry(2, u"bash"_s, u"pwd"_s),
                        toolEntry(3, u"read"_s, u"Read a"_s), toolEntry(4, u"read"_s, u"Read b"_s)}));
    ASSERT_TRUE(waitUntil([&] { return f.pages.waitingDetail() != nullptr; }));
    EXPECT_EQ(f.pages.waitingDetail()->after, 2); // the running one is skipped
    const TranscriptDetail probed{{}, TranscriptDetail::Output{u"out"_s, 1, false, 0}, {}};
    f.pages.waitingDetail()->answer(probed);
    awaitTask(std::move(task));
    EXPECT_EQ(f.session.detailServed(), true);

    // Cached: no request, and the cache still holds it whole after each read.
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        EXPECT_EQ(awaitTask(f.session.loadDetail(2)), probed);
        EXPECT_EQ(f.session.cachedDetail(2), probed);
    }
    // The probe's answer was kept, so reading detail 2 twice sent no request of its own.
    EXPECT_EQ(f.pages.details.size(), 1);
    QCoro::Task<std::optional<TranscriptDetail>> three = f.session.loadDetail(3);
    f.pages.waitingDetail()->answer(TranscriptDetail());
    EXPECT_EQ(awaitTask(std::move(three)), TranscriptDetail());
    // The cache holds two details, and this is the third. Detail 2 was last read before 3 was
    // loaded, so it has to go.
    QCoro::Task<std::optional<TranscriptDetail>> four = f.session.loadDetail(4);
    f.pages.waitingDetail()->answer(TranscriptDetail());
    awaitTask(std::move(four));
    EXPECT_EQ(f.session.cachedDetails(), 2);
    EXPECT_EQ(f.session.cachedDetail(2), std::nullopt); // the least recently used went

    // A failed load gives no detail and leaves nothing in the cache.
    QCoro::Task<std::optional<TranscriptDetail>> failed = f.session.loadDetail(1);
    f.pages.waitingDetail()->fail(RunnerError(u"Broken."_s, 500));
    EXPECT_EQ(awaitTask(std::move(failed)), std::nullopt);
    EXPECT_EQ(f.session.cachedDetail(1), std::nullopt);
}

TEST(LiveSession, ProbeOutcomes)
{
    {
        Fixture f; // only running tool entries: no probe
        f.pass({transcriptPage({toolEntry(1, u"bash"_s, u"ls"_s, "running")})});
        EXPECT_TRUE(f.pages.details.isEmpty());
        EXPECT_EQ(f.session.detailServed(), std::nullopt);
        // Until a probe has succeeded, loadDetail gives nothing and sends no request.
        EXPECT_EQ(awaitTask(f.session.loadDetail(1)), std::nullopt);
        EXPECT_TRUE(f.pages.details.isEmpty());
    }
    for (const int status : {404, 500}) {
        Fixture f;
        QCoro::Task<> task = f.session.refresh();
        f.pages.waitingPage()->answer(transcriptPage({toolEntry(1, u"bash"_s, u"ls"_s)}));
        ASSERT_TRUE(waitUntil([&] { return f.pages.waitingDetail() != nullptr; }));
        f.pages.waitingDetail()->fail(RunnerError(u"No."_s, status));
        awaitTask(std::move(task));
        // A 404 means that the runner serves no details, so the answer is false. A 500 says
        // nothing about that and leaves it unknown; either way loadDetail below sends no request.
        EXPECT_EQ(f.session.detailServed(), status == 404 ? std::optional<bool>(false) : std::nullopt);
        EXPECT_EQ(awaitTask(f.session.loadDetail(1)), std::nullopt);
        EXPECT_EQ(f.pages.details.size(), 1); // nothing asked again
    }
}

TEST(LiveSession, BigDetailsAreCut)
{
    LiveSession::Limits limits;
    // The ten characters cover the output and the patch together, and each gets five here: the 13
    // of the output shrink to "89end" and the 11 of the patch to "+patc". The output is then
    // marked as truncated.
    limits.detailCharacters = 10;
    Fixture f(limits);
    QCoro::Task<> task = f.session.refresh();
    f.pages.waitingPage()->answer(transcriptPage({toolEntry(1, u"edit"_s, u"Edit a"_s)}));
    ASSERT_TRUE(waitUntil([&] { return f.pages.waitingDetail() != nullptr; }));
    TranscriptDetail big;
    big.output = TranscriptDetail::Output{u"0123456789end"_s, 1, false, 0};
    big.diff = QList<TranscriptDetail::FileDiff>{{u"a"_s, u"+patch line"_s}};
    f.pages.waitingDetail()->answer(big);
    awaitTask(std::move(task));
    const std::optional<TranscriptDetail> kept = f.session.cachedDetail(1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->output->text, u"89end"_s); // the output's tail
    EXPECT_EQ(kept->output->truncated, true);
    EXPECT_EQ(kept->diff->at(0).patch, u"+patc"_s); // the patch's head
}

TEST(LiveSession, CountsFollowTheEntries)
{
    Fixture f;
    TranscriptEntry bash = toolEntry(5, u"Bash"_s, u"ls"_s);
    f.pass({transcriptPage({transcriptEntry(1, u"start"_s), transcriptEntry(2, u"said"_s),
                            transcriptEntry(3, u"thought"_s), transcriptEntry(4, u"you"_s), bash})});
    // Five entries came but all counts 4, as the "start" entry belongs to no tab. The said tab
    // takes the said, thought and you entries.
    const std::pair<Filter, int> expected[] = {{Filter::all, 4},   {Filter::said, 3},  {Filter::commands, 1},
                                               {Filter::edits, 0}, {Filter::reads, 0}, {Filter::plexum, 0},
                                               {Filter::web, 0}};
    for (const auto &[filter, count] : expected)
        EXPECT_EQ(f.session.count(filter), count) << int(filter);
    // The number stays 5, so this replaces the entry: the counts must take it out of its old tab
    // and add it to the new one.
    bash.tool = u"Edit"_s; // a changed entry moves between tabs
    f.event(bash);
    EXPECT_EQ(f.session.count(Filter::commands), 0);
    EXPECT_EQ(f.session.count(Filter::edits), 1);
}

// The merge and append rules written plainly, as a list that is sorted and trimmed after
// every merge; the store must agree with it on any sequence.
struct PlainTranscript
{
    // Sorted by number and without duplicates after each merge, which is the state the session's
    // entries are compared in.
    QList<TranscriptEntry> entries;
    bool trimmed = false;
    qsizetype limit;

    void merge(const QList<TranscriptEntry> &incoming)
    {
        QHash<qint64, qsizetype> index;
        for (qsizetype i = 0; i < entries.size(); ++i)
            index.insert(entries[i].n, i);
        // Each entry is a copy, as its text may be swapped for the kept one before it is stored.
        for (TranscriptEntry entry : incoming) {
            if (index.contains(entry.n)) {
                TranscriptEntry &kept = entries[index.value(entry.n)];
                if (kept.text) {
                    const QString text = entry.text ? *entry.text : entry.summary.value_or(QString());
                    // For a kept "ab", an incoming "a" keeps "ab", while "b" replaces it because
                    // it is no beginning. The rest of the entry is the incoming one either way.
                    if (characterCount(text) < characterCount(*kept.text) && kept.text->startsWith(text))
                        entry.text = kept.text;
                }
                kept = entry;
            } else {
                // Recorded at once, so a number that comes twice in one page merges with itself.
                // The positions hold because new entries go to the end and sorting waits until
                // after the loop.
                index.insert(entry.n, entries.size());
                entries.append(entry);
            }
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TranscriptEntry &a, const TranscriptEntry &b) { return a.n < b.n; });
        if (entries.size() > limit) {
            // The lowest numbers go first, so an entry older than all the others is dropped in the
            // merge that brought it when the list is full.
            entries.remove(0, entries.size() - limit);
            trimmed = true;
        }
    }
    void append(qint64 n, const QString &text)
    {
        for (TranscriptEntry &entry : entries)
            if (entry.n == n) {
                // Goes on from the text, else from the summary, else from an empty string. A
                // number that is not kept changes nothing.
                entry.text = entry.text.value_or(entry.summary.value_or(QString())) + text;
                return;
            }
    }
};

TEST(LiveSession, AgreesWithThePlainRulesOnRandomSequences)
{
    // The seed is fixed, so the run and step in a failure message are enough to find the same
    // sequence again.
    QRandomGenerator random(39);
    const QString words[] = {u"a"_s, u"ab"_s, u"abc"_s, u"b"_s, u"e\u0301"_s, u""_s};
    const auto randomEntry = [&] {
        // Numbers run from 1 to 39 while 12 entries are kept, so repeats, late old entries and
        // trimming all turn up. Text and summary are each left out at times, to reach the cases
        // where one stands for the other.
        TranscriptEntry entry = transcriptEntry(random.bounded(1, 40), random.bounded(2) ? u"said"_s : u"tool"_s);
        if (random.bounded(3))
            entry.text = words[random.bounded(6)];
        if (random.bounded(2))
            entry.summary = words[random.bounded(6)];
        entry.tool = random.bounded(2) ? u"bash"_s : u"read"_s;
        return entry;
    };
    for (int run = 0; run < 40; ++run) {
        LiveSession::Limits limits;
        limits.entries = 12;
        Fixture f(limits);
        PlainTranscript plain{{}, false, limits.entries};
        for (int step = 0; step < 60; ++step) {
            const int what = random.bounded(3);
            if (what == 0) {
                QList<TranscriptEntry> page;
                // Up to five entries, none included, unsorted and perhaps with the same number
                // twice. The page names no next, so one answer ends it, and pass() answers a probe
                // if the tool entries cause one.
                for (int i = random.bounded(6); i > 0; --i)
                    page.append(randomEntry());
                plain.merge(page);
                f.pass({transcriptPage(page)});
            } else if (what == 1) {
                const TranscriptEntry entry = randomEntry();
                plain.merge({entry});
                f.event(entry);
            } else {
                const qint64 n = random.bounded(1, 40);
                // The empty word is still a text, unlike a missing one: added to an entry without
                // text, it sets the text to the summary or to an empty string.
                const QString text = words[random.bounded(6)];
                plain.append(n, text);
                f.append(n, text);
            }
            // Compared after each step, so a failure names the first step at which the two part.
            ASSERT_EQ(f.session.entries(), plain.entries) << "run " << run << " step " << step;
            ASSERT_EQ(f.session.trimmed(), plain.trimmed);
            for (Filter filter : {Filter::all, Filter::said, Filter::commands, Filter::reads}) {
                const auto counted = std::count_if(plain.entries.begin(), plain.entries.end(),
                                                   [&](const TranscriptEntry &e) { return e.belongsTo(filter); });
                // There is no count before entries are first set, for instance when a run starts
                // with appends, so the check waits until there is one.
                if (f.session.count(filter)) {
                    ASSERT_EQ(*f.session.count(filter), counted);
                }
            }
        }
    }
}

} // namespace
} // namespace talvo::test
