// The shown conversation's model, loading its pages from a runner on the loopback: pages,
// stale pages after a clear, failures, streamed text handed over to its turn, steps and
// artifacts.

#include "core/feed/conversationmodel.h"
#include "core/records/api/runnerturn.h"
#include "core/records/artifacts/artifact.h"

#include "conversationpages.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::FakeAnswer;
using namespace test::pages;

// The text stays empty, so any words a test later reads for this turn must have come from the
// stream. Whether the reply has ended is not part of the turn: it travels separately, in
// TurnExtras.
Turn assistantTurn(const QString &id, const QDateTime &date)
{
    Turn turn;
    turn.id = id;
    turn.who = Turn::Who::talvo;
    turn.date = date;
    return turn;
}

// Counts the signals that tell the turns, whichever they are.
struct TurnsTold
{
    // A spy counts from its construction on, so build this after the setup whose signals should
    // not count.
    explicit TurnsTold(const ConversationModel &model)
        : inserted(&model, &ConversationModel::turnInserted)
        , changed(&model, &ConversationModel::turnChanged)
        , removed(&model, &ConversationModel::turnRemoved)
        , reset(&model, &ConversationModel::turnsReset)
    {
    }
    // One sum over the four signals lets a test state with a single zero that no turn was
    // inserted, changed, removed or reset.
    qsizetype count() const { return inserted.count() + changed.count() + removed.count() + reset.count(); }

    QSignalSpy inserted;
    QSignalSpy changed;
    QSignalSpy removed;
    QSignalSpy reset;
};

class ConversationModelTest : public testing::Test
{
protected:
    ConversationModelTest()
    {
        // The lambda holds its own runner and hands it on by value, as loadTurns takes its
        // arguments by value: the coroutine keeps them in its frame while it waits for the answer.
        model.setPage([runner = fake.runner()](std::optional<QString> before, qint64 limit) {
            return loadTurns(runner, QStringLiteral("c1"), std::move(before), limit);
        });
        // The clock is read at each call, so a test that moves `clock` between two pieces of text
        // changes the time the model sees next.
        model.setTime([this] { return clock; });
    }

    // Declared before the model, so it is destroyed after it, and the model never outlives the
    // runner it loads from.
    test::FakeRunner fake;
    ConversationModel model;
    QDateTime clock = t0;
};

TEST_F(ConversationModelTest, LoadsTheNewestPageThenOlderPagesUntilAPageIsShort)
{
    // The page holds t100 to t149: 50 turns for a limit of 50. A full page is what makes the model
    // expect older turns.
    fake.on("GET", "/v1/conversation?limit=50&id=c1", FakeAnswer::json(200, page(turnRange(100, 50))));
    test::awaitTask(model.refresh(false));
    EXPECT_EQ(model.runnerTurns().size(), 50);
    EXPECT_EQ(model.runnerTurns().constFirst().id, QStringLiteral("t100"));
    EXPECT_TRUE(model.hasOlder());
    EXPECT_TRUE(model.loaded());
    EXPECT_FALSE(model.loading());

    // The older page repeats the oldest loaded turn with other text: the page's copy stays, once.
    QList<QByteArray> older = turnRange(60, 40);
    // With this turn the page has 41 entries, t60 to t99 and t100 again. Merged with the 50 loaded
    // ones that makes 41 + 50 - 1 = 90 turns, with t100 at index 40. As 41 is below the limit of
    // 50, nothing older is expected afterwards.
    older.append(turnJson(QStringLiteral("t100"), QStringLiteral("user"), 100, QStringLiteral("edited")));
    fake.on("GET", "/v1/conversation?limit=50&id=c1&before=t100", FakeAnswer::json(200, page(older)));
    test::awaitTask(model.loadOlder());
    ASSERT_EQ(model.runnerTurns().size(), 90);
    EXPECT_EQ(model.runnerTurns().constFirst().id, QStringLiteral("t60"));
    EXPECT_EQ(model.runnerTurns().at(40).text, QStringLiteral("edited"));
    EXPECT_FALSE(model.hasOlder());

    // Once the oldest page is in, asking for older turns must finish without sending a request, so
    // the count stays as it is.
    const qsizetype asked = fake.requests().size();
    test::awaitTask(model.loadOlder());
    EXPECT_EQ(fake.requests().size(), asked);
}

TEST_F(ConversationModelTest, ReportsAFieldOnlyWhenItChanges)
{
    fake.on("GET", "/v1/conversation?limit=50&id=c1", FakeAnswer::json(200, page(turnRange(1, 3))));
    test::awaitTask(model.refresh(false));

    const TurnsTold turns(model);
    QSignalSpy loaded(&model, &ConversationModel::loadedChanged);
    QList<bool> loadingSeen;
    // The value is read inside the handler, so the list also proves that loading() already has its
    // new value when the signal goes out.
    QObject::connect(&model, &ConversationModel::loadingChanged, &model, [&] { loadingSeen.append(model.loading()); });
    test::awaitTask(model.refresh(false));
    EXPECT_EQ(turns.count(), 0); // the same page again
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
}

// A page that comes back after the model was cleared belongs to a conversation that is no
// longer shown: neither its turns, nor its failure, nor the end of its load may show.
TEST_F(ConversationModelTest, DropsAPageThatResolvesAfterClear)
{
    // Both answers are held back for 300 ms, which leaves room for the clear to fall between the
    // request and its answer.
    const struct
    {
        const char *name;
        FakeAnswer answer;
    } cases[] = {
        {"success", FakeAnswer::json(200, page(turnRange(1, 3))).delay(300ms)},
        {"failure", FakeAnswer::json(500, R"({"error":"The disk is full."})").delay(300ms)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.on("GET", "/v1/conversation?limit=50&id=c1", c.answer);
        // A QCoro task starts running when it is called, not when it is awaited. The request is
        // therefore under way here, and loading() is true before the event loop turns.
        QCoro::Task<> load = model.refresh(false);
        ASSERT_TRUE(model.loading());
        model.clear();
        EXPECT_FALSE(model.loading());

        // The spies come after clear(), whose own signals are expected. From here on, whatever
        // they count was caused by the late page.
        const TurnsTold turns(model);
        QSignalSpy problem(&model, &ConversationModel::problemChanged);
        QSignalSpy loading(&model, &ConversationModel::loadingChanged);
        // Waiting for the old load to finish is what gives its answer the chance to do harm;
        // without it the checks below would pass too early.
        test::awaitTask(std::move(load));
        EXPECT_TRUE(model.runnerTurns().isEmpty());
        EXPECT_FALSE(model.problem());
        EXPECT_FALSE(model.loading());
        EXPECT_FALSE(model.loaded());
        EXPECT_EQ(turns.count() + problem.count() + loading.count(), 0);
    }
}

TEST_F(ConversationModelTest, AFailedRefreshKeepsTheTurnsAndSaysWhy)
{
    fake.on("GET", "/v1/conversation?limit=50&id=c1", FakeAnswer::json(200, page(turnRange(1, 3))));
    test::awaitTask(model.refresh(false));
    fake.on("GET", "/v1/conversation?limit=50&id=c1", FakeAnswer::json(500, R"({"error":"The disk is full."})"));
    test::awaitTask(model.refresh(false));
    // The sentence shown is the "error" value of the runner's JSON body, without the status or the
    // JSON around it.
    EXPECT_EQ(model.problem(), QStringLiteral("The disk is full."));
    EXPECT_EQ(model.runnerTurns().size(), 3);
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.loaded());

    // The next page that loads clears the sentence.
    fake.on("GET", "/v1/conversation?limit=50&id=c1", FakeAnswer::json(200, page(turnRange(1, 4))));
    test::awaitTask(model.refresh(false));
    EXPECT_FALSE(model.problem());
    EXPECT_EQ(model.runnerTurns().size(), 4);
}

TEST_F(ConversationModelTest, AFreshPageFailsRunningStepsAndDropsStreamedTextOfRepliesStillOpen)
{
    // t1 (assistant) is followed by t3, an assistant turn that has not ended.
    fake.on("GET", "/v1/conversation?limit=50&id=c1", FakeAnswer::json(200, page(turnRange(0, 4))));
    TurnStep running{QStringLiteral("t3"), 1};
    running.state = TurnStep::State::running;
    // The state is left at its default, which the check after the refresh reads as done.
    TurnStep done{QStringLiteral("t3"), 2};
    model.applyStep(running);
    model.applyStep(done);
    model.appendStreamed(QStringLiteral("t1"), QStringLiteral("cut off"));
    model.appendStreamed(QStringLiteral("t3"), QStringLiteral("last"));
    model.appendStreamed(QStringLiteral("unlisted"), QStringLiteral("still coming"));
    EXPECT_TRUE(model.anyStepRunning());

    // The page lists t0 to t3, with t1 and t3 from the assistant. A step still running when a
    // fresh page arrives counts as failed, while a finished one keeps its state.
    test::awaitTask(model.refresh(false));
    const QList<TurnStep> steps = model.steps().value(QStringLiteral("t3"));
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps.at(0).state, TurnStep::State::failed);
    EXPECT_EQ(steps.at(1).state, TurnStep::State::done);
    EXPECT_FALSE(model.anyStepRunning());
    // The pieces of t1 go because a later assistant turn follows it. Those of t3, the last one,
    // stay, and so do those of a reply the page does not list, since its turn may still come.
    EXPECT_EQ(model.streamed().keys(), (QList<QString>{QStringLiteral("t3"), QStringLiteral("unlisted")}));
}

TEST_F(ConversationModelTest, AListedReplyTakesOverTheStreamedTextEndedOrNot)
{
    // Either way the reply is revealed from where the stream began; an ended reply that kept
    // its pieces would show its words twice.
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended);
        // Both rounds use the id r1, so what the first one left in arrived() must go before the
        // second begins.
        model.clear();
        clock = t0;
        model.appendStreamed(QStringLiteral("r1"), QStringLiteral("Hel"));
        // The second piece comes two seconds later and extends the text, but the entry keeps the
        // time of its first piece, t0.
        clock = t0.addSecs(2);
        model.appendStreamed(QStringLiteral("r1"), QStringLiteral("lo"));
        EXPECT_EQ(model.streamed().value(QStringLiteral("r1")),
                  (ConversationModel::Streamed{QStringLiteral("Hello"), t0}));

        // Three times are kept apart on purpose: the stream began at t0, the turn is dated t0 + 1
        // s and it is applied at t0 + 4 s. An arrival of t0 can then only stem from the stream.
        clock = t0.addSecs(4);
        TurnExtras extras;
        extras.ended = ended;
        model.applyTurn(assistantTurn(QStringLiteral("r1"), t0.addSecs(1)), extras);
        EXPECT_TRUE(model.streamed().isEmpty());
        EXPECT_EQ(model.arrived().value(QStringLiteral("r1")), t0);
        EXPECT_EQ(model.ended().contains(QStringLiteral("r1")), ended);
    }
}

TEST_F(ConversationModelTest, AReplyThatEndsTakesItsPiecesWithItAndALatePieceIsDropped)
{
    // The runner lists the reply before its last pieces, then ends it.
    model.appendStreamed(QStringLiteral("r1"), QStringLiteral("Tell me "));
    // Listing the open reply removes "Tell me " from the streamed text, but the reply may go on:
    // the next piece starts a new entry that holds just the later words.
    model.applyTurn(assistantTurn(QStringLiteral("r1"), t0), TurnExtras{});
    model.appendStreamed(QStringLiteral("r1"), QStringLiteral("what to change."));
    model.appendStreamed(QStringLiteral("r2"), QStringLiteral("Another reply"));
    EXPECT_EQ(model.streamed().value(QStringLiteral("r1")).text, QStringLiteral("what to change."));

    TurnExtras ended;
    ended.ended = true;
    model.applyTurn(assistantTurn(QStringLiteral("r1"), t0), ended);
    EXPECT_EQ(model.streamed().keys(), QList<QString>{QStringLiteral("r2")}) << "only the ended reply's pieces go";
    // After its end a reply takes no more pieces. Without that rule this one would open a new
    // entry that no later end would remove.
    model.appendStreamed(QStringLiteral("r1"), QStringLiteral(" Late."));
    EXPECT_FALSE(model.streamed().contains(QStringLiteral("r1")));
}

TEST_F(ConversationModelTest, AStreamedReplyShowsUnderTheUsersLastTurnUntilItsTurnIsListed)
{
    Turn first, second;
    first.id = QStringLiteral("u1");
    first.date = t0;
    second.id = QStringLiteral("u2");
    second.date = t0.addSecs(5);
    // The list is passed in and the model itself is never given these turns, so whether a reply
    // counts as listed is decided by this argument.
    const QList<Turn> displayed{first, second};
    model.appendStreamed(QStringLiteral("r1"), QStringLiteral("Thinking"));

    EXPECT_EQ(model.displayedTurns(second, displayed)->text, QStringLiteral("Thinking"));
    EXPECT_FALSE(model.displayedTurns(first, displayed));
    const Turn reply = assistantTurn(QStringLiteral("r1"), t0.addSecs(6));
    // Once r1 is in the list its text moves from the user's turn to its own. If both gave it, the
    // words would show twice.
    EXPECT_FALSE(model.displayedTurns(second, displayed + QList<Turn>{reply}));
    EXPECT_EQ(model.displayedTurns(reply, displayed + QList<Turn>{reply})->text, QStringLiteral("Thinking"));
}

TEST_F(ConversationModelTest, ArtifactEventsAddVersionsInArrivalOrderAndDeletionMarksThemGone)
{
    // The first event sets the title, the kind and the conversation. Later events replace the
    // title when they bring one and leave the kind alone when they do not.
    model.applyArtifact(
        {QStringLiteral("a1"), 1, QStringLiteral("Plan"), QStringLiteral("markdown"), QStringLiteral("c1")});
    model.applyArtifact({QStringLiteral("a1"), 3});
    // Version 2 arrives after version 3 and is appended, not sorted in: the order is 1, 3, 2, so
    // index 2 holds version 2.
    model.applyArtifact({QStringLiteral("a1"), 2, QStringLiteral("Plan v2"), std::nullopt, QStringLiteral("other")});
    RunnerArtifact artifact = model.artifacts().value(QStringLiteral("a1"));
    EXPECT_EQ(artifact.title, QStringLiteral("Plan v2"));
    EXPECT_EQ(artifact.kind, QStringLiteral("markdown"));
    EXPECT_EQ(artifact.conversation, QStringLiteral("c1")); // a known artifact keeps its conversation
    ASSERT_EQ(artifact.versions.size(), 3);
    EXPECT_EQ(artifact.versions.at(2).version, 2);

    // The last field marks a deletion. It drops the artifact with its versions and remembers the
    // id as gone.
    model.applyArtifact({QStringLiteral("a1"), std::nullopt, {}, {}, {}, {}, true});
    EXPECT_FALSE(model.artifacts().contains(QStringLiteral("a1")));
    EXPECT_TRUE(model.gone().contains(QStringLiteral("a1")));
    // An event for a gone artifact brings it back, but not its history: version 4 is then the
    // single version.
    model.applyArtifact({QStringLiteral("a1"), 4});
    EXPECT_FALSE(model.gone().contains(QStringLiteral("a1")));
    EXPECT_EQ(model.artifacts().value(QStringLiteral("a1")).versions.size(), 1);
}

TEST_F(ConversationModelTest, LooksAnArtifactUpOnceAndForgetsAFailure)
{
    // The lookup owns a copy of the runner and passes the cancellation token on, so the model can
    // give up a request.
    model.setLookUp([runner = fake.runner()](QString id, CancellationToken cancel) {
        return runner.artifact(std::move(id), std::move(cancel));
    });
    // A 500 says nothing about whether the artifact exists, so it must not be marked gone and the
    // next call has to ask again.
    fake.on("GET", "/v1/artifacts/a1", FakeAnswer::json(500, R"({"error":"Busy."})"));
    test::awaitTask(model.artifact(QStringLiteral("a1")));
    EXPECT_FALSE(model.gone().contains(QStringLiteral("a1")));

    // A 404 is a definite answer: the id is marked gone.
    fake.on("GET", "/v1/artifacts/a1", FakeAnswer(404));
    test::awaitTask(model.artifact(QStringLiteral("a1")));
    EXPECT_TRUE(model.gone().contains(QStringLiteral("a1")));
    test::awaitTask(model.artifact(QStringLiteral("a1")));
    // Three calls made two requests, the 500 and the 404. The third was settled by the gone mark
    // without asking the runner.
    EXPECT_EQ(fake.requests().size(), 2);
}

} // namespace
} // namespace talvo
