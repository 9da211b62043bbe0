// The conversation state: ordering and merging of turns, steps, streamed text, arrival
// marks, the end of page requests, and the turns that jobs and steps hang under.

#include "core/records/conversation/conversationstate.h"

#include "apitesting.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using State = ConversationState;
using Who = Turn::Who;

// Times in this file are mostly offsets from this one instant, so the expected order of a case can
// be read off the offsets alone.
const QDateTime noon = test::utc(2026, 3, 1, 12);

// The text is set to the id, so a turn whose text differs from its id must have been edited by the
// test. Leaving out the jobs gives a turn with no job list at all, which is not the same value as
// an empty list.
Turn stateTurn(const char *id, QDateTime date, Who who = Who::user, std::optional<QList<QString>> jobs = std::nullopt)
{
    Turn t;
    t.id = QString::fromLatin1(id);
    t.date = std::move(date);
    t.who = who;
    t.text = t.id;
    t.jobs = std::move(jobs);
    return t;
}

// Every turn made here falls on the same day, so hour and minute alone decide the order.
Turn at(const char *id, int hour, int minute = 0, Who who = Who::user)
{
    return stateTurn(id, test::utc(2026, 3, 1, hour, minute), who);
}

// Joins the ids with commas, so one string comparison checks both membership and order. An empty
// list gives an empty string.
std::string ids(const QList<Turn> &turns)
{
    QStringList list;
    for (const Turn &t : turns)
        list.append(t.id);
    return list.join(u',').toStdString();
}

// The text is empty unless given, so a case can give a replacement step a text and tell it from
// the step it displaced.
TurnStep step(const char *turnID, qint64 index, TurnStep::State state = TurnStep::State::done, const char *text = "")
{
    TurnStep s;
    s.turn = QString::fromLatin1(turnID);
    s.index = index;
    s.state = state;
    s.text = QString::fromLatin1(text);
    return s;
}

// Writes each step as index, text and a trailing space, so step 1 without text followed by step 3
// with text "b" reads "1 3b ". The expected strings must therefore end in a space, except for an
// empty list.
std::string indexes(const QList<TurnStep> &steps)
{
    std::string out;
    for (const TurnStep &s : steps)
        out += std::to_string(s.index) + s.text.toStdString() + ' ';
    return out;
}

TEST(ConversationState, OrdersAndMergesTurns)
{
    // Turns a and c share ten o'clock and keep their given order, so the sort has to be stable; b
    // at nine moves to the front.
    EXPECT_EQ(ids(State::sortedByDate({at("a", 10), at("b", 9), at("c", 10)})), "b,a,c");

    const QList<Turn> first{stateTurn("A", noon.addSecs(2)), stateTurn("B", noon.addSecs(1))};
    const QList<Turn> second{stateTurn("A", noon), stateTurn("C", noon.addSecs(3))};
    // A is in both lists, at two seconds past noon in the first and at noon in the second. With
    // the first list's date the order is B (+1), A (+2), C (+3); had the second list's date won, A
    // would come before B.
    const QList<Turn> merged = State::merge(first, second);
    EXPECT_EQ(ids(merged), "B,A,C");
    EXPECT_EQ(merged[1].date, noon.addSecs(2)) << "the first list's turn keeps its own date";
    EXPECT_EQ(ids(State::merge({}, {})), "");
}

TEST(ConversationState, InsertsTurns)
{
    const QList<Turn> listed{at("a", 9), at("b", 10), at("c", 11)};
    EXPECT_EQ(ids(State::insertTurn(at("new", 10), listed)), "a,b,new,c") << "an equal date lands after";
    EXPECT_EQ(ids(State::insertTurn(at("new", 8), listed)), "new,a,b,c");
    EXPECT_EQ(ids(State::insertTurn(at("new", 12), listed)), "a,b,c,new");

    // Moves a from nine to twelve, past b and c. Replacing the turn in its old place would leave
    // the list out of date order.
    Turn moved = at("a", 12);
    moved.text = QStringLiteral("edited");
    const QList<Turn> replaced = State::insertTurn(moved, listed);
    EXPECT_EQ(ids(replaced), "b,c,a") << "a listed id is replaced and the list sorted again";
    EXPECT_EQ(replaced.last().text, QStringLiteral("edited"));

    // Only the place of the new turn is sought: an unordered list is not sorted.
    EXPECT_EQ(ids(State::insertTurn(at("new", 10, 30), {at("x", 11), at("y", 9)})), "new,x,y");
}

TEST(ConversationState, InsertsAndFailsSteps)
{
    const QList<TurnStep> steps{step("t", 1), step("t", 3)};
    EXPECT_EQ(indexes(State::insertStep(step("t", 2), steps)), "1 2 3 ");
    // An index that is already listed is replaced in its place, so step 3 takes the text "b" and
    // the list does not grow.
    EXPECT_EQ(indexes(State::insertStep(step("t", 3, TurnStep::State::done, "b"), steps)), "1 3b ");
    EXPECT_EQ(indexes(State::insertStep(step("t", 0), steps)), "0 1 3 ");
    EXPECT_EQ(indexes(State::insertStep(step("t", 9), {})), "9 ");

    EXPECT_TRUE(State::failRunningSteps({}).isEmpty());
    // Only running steps turn into failed ones, across every turn in the map: step 1 of t1 and
    // step 2 of t2 change, while the done step and the already failed step stay as they were.
    const State::Steps failed = State::failRunningSteps(
        {{QStringLiteral("t1"), {step("t1", 1, TurnStep::State::running), step("t1", 2, TurnStep::State::done)}},
         {QStringLiteral("t2"), {step("t2", 1, TurnStep::State::failed), step("t2", 2, TurnStep::State::running)}}});
    // value() gives an empty list for a missing key, so a turn dropped from the result would show
    // up below as a mismatch in the list of states.
    const auto states = [&](const char *key) {
        QList<TurnStep::State> list;
        for (const TurnStep &s : failed.value(QString::fromLatin1(key)))
            list.append(s.state);
        return list;
    };
    using S = TurnStep::State;
    EXPECT_EQ(states("t1"), (QList<S>{S::failed, S::done}));
    EXPECT_EQ(states("t2"), (QList<S>{S::failed, S::failed}));
}

TEST(ConversationState, StreamsTextFromTheFirstPiece)
{
    State state;
    state.appendStreamed(QStringLiteral("t"), QStringLiteral("Hel"), noon);
    // The second piece is appended to the text, but its later time is ignored: the entry keeps the
    // date of the first piece, which is why "Hello" is expected with noon.
    state.appendStreamed(QStringLiteral("t"), QStringLiteral("lo"), noon.addSecs(5));
    state.appendStreamed(QStringLiteral("u"), QString(), noon.addSecs(-3));
    EXPECT_EQ(state.streamed.value(QStringLiteral("t")), (State::Streamed{QStringLiteral("Hello"), noon}));
    EXPECT_EQ(state.streamed.value(QStringLiteral("u")), (State::Streamed{QString(), noon.addSecs(-3)}))
        << "an empty piece still starts the entry";
    // The earliest start is taken over all entries, here that of u, three seconds before noon,
    // although t was added first. Without entries there is no date, not a default one.
    EXPECT_EQ(state.earliestStreamed(), noon.addSecs(-3));
    EXPECT_EQ(State().earliestStreamed(), std::nullopt);
}

// A reply is marked when its date lies less than ten seconds from now on either side. The limit
// itself is outside, so 9.9 seconds before passes and exactly 10 seconds before or after does not.
// User turns are not marked, even when dated exactly now.
TEST(ConversationState, MarksArrivalsNearNow)
{
    const auto reply = [](const char *id, qint64 msFromNow) {
        return stateTurn(id, noon.addMSecs(msFromNow), Who::talvo);
    };
    const struct
    {
        const char *name;
        Turn turn;
        bool marked;
    } cases[] = {
        {"9.9 s before now", reply("a", -9'900), true},          {"5 s after now", reply("b", 5'000), true},
        {"10 s before now", reply("c", -10'000), false},         {"10 s after now", reply("d", 10'000), false},
        {"a user turn", stateTurn("e", noon, Who::user), false},
    };
    // The cases share one state, so each needs its own id. The mark left by case a is used again
    // after the loop.
    State state;
    for (const auto &c : cases) {
        EXPECT_EQ(state.noteArrival(c.turn, noon), c.marked) << c.name;
        EXPECT_EQ(state.arrived.contains(c.turn.id), c.marked) << c.name;
    }
    // This reply is only one second old and would qualify by date, but its id already has a mark,
    // so the call returns false. The mark is the now of the first call (noon), not the date of the
    // turn, which was 9.9 seconds earlier.
    EXPECT_FALSE(state.noteArrival(reply("a", 0), noon.addSecs(1)));
    EXPECT_EQ(state.arrived.value(QStringLiteral("a")), noon) << "a mark is never moved";
}

TEST(ConversationState, KeepsStreamedTextWhileNoLaterReplyIsOpen)
{
    State state;
    // The order of this list decides which turns count as later: replies r1 and r2 each follow a
    // user turn. Streamed text is dropped for a turn when it is itself an ended reply or when a
    // reply that has not ended follows it.
    state.runnerTurns = {at("u1", 9), at("r1", 10, 0, Who::talvo), at("u2", 11), at("r2", 12, 0, Who::talvo)};
    EXPECT_TRUE(state.keepsStreamed(QStringLiteral("unlisted")));
    EXPECT_FALSE(state.keepsStreamed(QStringLiteral("u1"))) << "a later reply has not ended";
    EXPECT_FALSE(state.keepsStreamed(QStringLiteral("r1")));
    EXPECT_TRUE(state.keepsStreamed(QStringLiteral("r2"))) << "nothing follows it";
    // With r2 ended, r1 has only u2 and an ended reply behind it and keeps its text. For u1 the
    // still open r1 stands in the way until it is ended too.
    state.ended = {QStringLiteral("r2")};
    EXPECT_TRUE(state.keepsStreamed(QStringLiteral("r1"))) << "only user turns and ended replies follow";
    EXPECT_FALSE(state.keepsStreamed(QStringLiteral("u1")));
    state.ended.insert(QStringLiteral("r1"));
    EXPECT_TRUE(state.keepsStreamed(QStringLiteral("u1")));
    EXPECT_FALSE(state.keepsStreamed(QStringLiteral("r2"))) << "an ended reply's listed text is whole";
}

TEST(ConversationState, OnlyTheCurrentCycleEndsARequest)
{
    State state;
    state.generation = 4;
    state.loading = true;

    // The number must equal the current generation: 3 is older and 5 is newer than 4, and both
    // calls leave the flags alone. A check for "not older" would wrongly let 5 through.
    state.finishRefresh(3);
    state.finishLoadingOlder(5);
    EXPECT_TRUE(state.loading);
    EXPECT_FALSE(state.loaded);

    state.finishLoadingOlder(4);
    EXPECT_FALSE(state.loading);
    EXPECT_FALSE(state.loaded) << "an older page does not count as loaded";

    // The flag is raised again because the older page has just cleared it; otherwise the check
    // after the refresh would prove nothing.
    state.loading = true;
    state.finishRefresh(4);
    EXPECT_FALSE(state.loading);
    EXPECT_TRUE(state.loaded);
}

TEST(ConversationState, AnchorsJobsUnderTurns)
{
    // The turns are out of date order on purpose, so an answer taken from list position instead of
    // date would fail.
    const QList<Turn> turns{stateTurn("late", noon.addSecs(60), Who::talvo),
                            stateTurn("names", noon.addSecs(-3600), Who::talvo, QList<QString>{QStringLiteral("j1")}),
                            stateTurn("early", noon.addSecs(-60)),
                            stateTurn("also", noon.addSecs(-7200), Who::user, QList<QString>{QStringLiteral("j1")})};
    const auto anchor = [&](const char *job, const QDateTime &before) {
        return State::anchorTurnID(QString::fromLatin1(job), before, turns);
    };
    // Both "names" (-3600) and "also" (-7200) list j1, and the later one wins. The given time,
    // -10000, lies before both, so it does not limit turns that name the job.
    EXPECT_EQ(anchor("j1", noon.addSecs(-10'000)), QStringLiteral("names")) << "the latest turn naming the job wins";
    // No turn names j2, so the latest turn dated no later than the given time is taken: at noon
    // that is "early" (-60), since "late" (+60) is still ahead. At -8000 every turn is ahead and
    // there is no anchor.
    EXPECT_EQ(anchor("j2", noon), QStringLiteral("early"));
    EXPECT_EQ(anchor("j2", noon.addSecs(60)), QStringLiteral("late")) << "a turn dated exactly then counts";
    EXPECT_EQ(anchor("j2", noon.addSecs(-8000)), std::nullopt);
    EXPECT_EQ(State::anchorTurnID(QStringLiteral("j1"), noon, {}), std::nullopt);
}

TEST(ConversationState, ShowsTheStepsOfAnUnlistedReplyUnderTheLastUserTurn)
{
    const Turn asked = at("u2", 11);
    const QList<Turn> shown{at("u1", 9), at("r1", 10, 0, Who::talvo), asked};
    State::Steps steps{{QStringLiteral("reply"), {step("reply", 1)}}};
    const std::optional<QString> latest = QStringLiteral("reply");

    EXPECT_EQ(indexes(State::shownSteps(asked, steps, latest, shown)), "1 ");
    EXPECT_EQ(indexes(State::shownSteps(shown[0], steps, latest, shown)), "") << "not the last user turn";
    EXPECT_EQ(indexes(State::shownSteps(asked, steps, std::nullopt, shown)), "");
    EXPECT_EQ(indexes(State::shownSteps(asked, steps, latest, shown + QList<Turn>{at("reply", 12, 0, Who::talvo)})), "")
        << "once the reply is listed its steps go under it";

    // An entry under the turn's own id takes precedence over the steps of the latest reply. What
    // counts is that the key exists, not that its list holds anything.
    steps.insert(QStringLiteral("u2"), {step("u2", 7)});
    EXPECT_EQ(indexes(State::shownSteps(asked, steps, latest, shown)), "7 ") << "a turn's own steps come first";
    steps.insert(QStringLiteral("u2"), {});
    EXPECT_EQ(indexes(State::shownSteps(asked, steps, latest, shown)), "") << "even an empty entry of its own";
}

TEST(ConversationState, MissingJobs)
{
    Job job;
    job.id = QStringLiteral("j1");
    const Turn listing = stateTurn("t", noon, Who::talvo,
                                   QList<QString>{QStringLiteral("j2"), QStringLiteral("j1"), QStringLiteral("j3")});
    // The result keeps the order of the turn's own list and leaves out j1, which is among the
    // known jobs. A turn without a job list misses nothing.
    EXPECT_EQ(State::missingJobs(listing, {job}), (QList<QString>{QStringLiteral("j2"), QStringLiteral("j3")}));
    EXPECT_TRUE(State::missingJobs(stateTurn("t", noon), {}).isEmpty());
}

} // namespace
} // namespace talvo
