/*
 * Tests the path of a user's words through turns(): the feed shows them at once as an echo, sends
 * them to the fake runner, and drops the echo when the send succeeds or the runner's own turn
 * confirms it. A second group covers the way back, where noteTurn and noteQuestion decide whether
 * an answer becomes a notification, goes to the talk pill or stays silent. The fixture's clock and
 * screen are plain members, so time and visibility change by assignment. Outcomes depend on what
 * the feed was told earlier, so the order of calls within a test matters.
 */
#include "core/feed/feedturns.h"
#include "core/feed/macsharing.h"
#include "feedfixture.h"

#include "core/feed/alert.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/records/api/plannedturn.h"
#include "core/records/api/runnerturn.h"
#include "core/records/artifacts/artifact.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

// The one moment ages are measured from: the fixture's clock begins here, and turns are dated here
// unless a test says otherwise.
const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());

const QByteArray replyJSON =
    R"({"kind":"reply","text":"On it.","jobs":[{"id":"j7","request":"Fix the upload","agent":"codex",
    "account":"acc","repo":"brindle/talvo","branch":"talvo/upload","kind":"fix","task":"","status":"queued",
    "step":"","summary":"","created":"2026-03-01T09:00:00Z"}],"conversation":"c1"})";

// The id comes from the text, so turn("Listed") has the id "t-Listed" and two turns with the same
// words share an id. Tests that need them apart set the id themselves.
Turn turn(const QString &text, Turn::Who who = Turn::Who::user, std::optional<QString> conversation = std::nullopt,
          QDateTime date = start)
{
    Turn made;
    made.id = QStringLiteral("t-") + text;
    made.date = date;
    made.who = who;
    made.text = text;
    made.conversation = std::move(conversation);
    return made;
}

RunnerConversation conversation(const QString &id, const QString &title)
{
    RunnerConversation made;
    made.id = id;
    made.title = title;
    made.lastActivity = start;
    return made;
}

QList<QString> texts(const QList<Echo> &echoes)
{
    QList<QString> found;
    for (const Echo &echo : echoes)
        found.append(echo.turn.text);
    return found;
}

// The feed asks for the time and the screen through functions that capture this and read the
// members anew at each call. A test therefore moves the clock or puts a conversation on screen by
// assigning a member, with no further call to the feed.
class TurnsTest : public ::testing::Test
{
protected:
    TurnsTest()
    {
        f.feed.followed().setTime([this] { return clock; });
        f.screen.shows = [this](const AlertPlace &place) { return place == onScreen; };
        f.screen.pill = [this] { return pillUp; };
    }

    // Looks from the newest request back, so repeated sends to one target give the last body. If
    // there is none it marks the test as failed but goes on with an empty object, whose values
    // read as empty.
    QJsonObject lastBody(const QByteArray &target) const
    {
        for (qsizetype at = f.fake.requests().size() - 1; at >= 0; --at) {
            if (f.fake.requests().at(at).target == target)
                return QJsonDocument::fromJson(f.fake.requests().at(at).body).object();
        }
        ADD_FAILURE() << "nothing sent to " << target.constData();
        return {};
    }

    // A served conversation list showing c1 ("Release notes") beside c2.
    void serveConversations()
    {
        f.feed.conversations().apply(QList<RunnerConversation>{conversation(u"c1"_s, u"Release notes"_s),
                                                               conversation(u"c2"_s, u"Flaky tests"_s)});
        f.feed.conversations().setShown(QStringLiteral("c1"));
    }

    // Declared before the reference members below, which bind to objects inside it; members are
    // built in the order of declaration.
    FeedFixture f;
    QDateTime clock = start;
    QList<Alert> &shown = f.alerts.shown;
    QList<QString> &withdrawn = f.alerts.withdrawn;
    AlertPlace onScreen = AlertPlace::window();
    bool pillUp = false;
    const int &talkListed = f.screen.listed;
};

// ---- Echoes ----

TEST_F(TurnsTest, AddEchoShowsTrimmedWordsAndSkipsBlanksAndCancelPhrases)
{
    // Both calls must leave no echo: words that are blank after trimming, and a phrase that
    // cancels rather than asks.
    f.feed.turns().addEcho(QStringLiteral("  \n\t "), {});
    f.feed.turns().addEcho(QStringLiteral("never mind"), {});
    EXPECT_TRUE(f.feed.state().conversations.echoes.isEmpty());

    f.feed.turns().addEcho(QStringLiteral("  Fix the upload\n"), {});
    f.feed.turns().addEcho(QStringLiteral("And the retry"), {QStringLiteral("j7")});
    ASSERT_EQ(texts(f.feed.state().conversations.echoes), (QList<QString>{u"Fix the upload"_s, u"And the retry"_s}));
    const Echo &echo = f.feed.state().conversations.echoes.constFirst();
    EXPECT_EQ(echo.turn.date, start);
    EXPECT_EQ(echo.turn.who, Turn::Who::user);
    EXPECT_EQ(echo.turn.id, echo.turn.id.toLower());
    EXPECT_FALSE(echo.turn.jobs) << "no jobs is absent, not an empty list";
    EXPECT_FALSE(echo.sending);
    EXPECT_EQ(f.feed.state().conversations.echoes.at(1).turn.jobs, QList<QString>{QStringLiteral("j7")});
}

// An echo goes in one of two ways. A turn with its id removes it whatever else differs. Otherwise
// the texts must match, the turn must be the user's and at most 60 seconds older than the echo,
// neither may have a conversation, and the echo must have no problem.
TEST_F(TurnsTest, RemoveEchoesDropsOnlyTheConfirmedOnes)
{
    struct Case
    {
        const char *name;
        Turn runner;
        bool echoHasProblem;
        bool echoInConversation;
        bool removed;
    };
    const Turn byText = turn(QStringLiteral("Fix it"));
    Turn byID = turn(QStringLiteral("something else"), Turn::Who::talvo, QStringLiteral("c1"), start.addDays(-1));
    // The echo holds just "Fix it"; the runner's turn keeps it as the answer inside a longer text,
    // and that part is what has to match.
    Turn answered = turn(QStringLiteral("Go\n\n(Talvo asked: Which one? The user answered: Fix it)"));
    Turn early = byText;
    early.date = start.addSecs(-61);
    Turn justInTime = byText;
    justInTime.date = start.addSecs(-60);
    Turn assistant = byText;
    assistant.who = Turn::Who::talvo;
    Turn placed = byText;
    placed.conversation = QStringLiteral("c1");
    const Case cases[] = {
        {"same text", byText, false, false, true},
        {"answer to a question", answered, false, false, true},
        {"60 seconds before", justInTime, false, false, true},
        {"61 seconds before", early, false, false, false},
        {"assistant's turn", assistant, false, false, false},
        {"turn in a conversation", placed, false, false, false},
        {"echo in a conversation", byText, false, true, false},
        {"echo with a problem", byText, true, false, false},
        {"same id, whatever else", byID, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Echo echo;
        echo.turn = turn(QStringLiteral("Fix it"));
        // Replaces "t-Fix it", the id that byText and its copies carry; otherwise the text cases
        // would match by id and prove nothing about the text. It equals the id of byID.
        echo.turn.id = QStringLiteral("t-something else");
        if (c.echoHasProblem)
            echo.problem = QStringLiteral("The runner answered 500.");
        if (c.echoInConversation)
            echo.conversation = QStringLiteral("c1");
        Echo other;
        other.turn = turn(QStringLiteral("Another thing"));
        f.feed.turns().setEchoes({other, echo, other});
        f.feed.turns().removeEchoes(c.runner);
        EXPECT_EQ(f.feed.state().conversations.echoes.size(), c.removed ? 2 : 3);
        EXPECT_EQ(f.feed.state().conversations.echoes.constFirst(), other);
    }
}

TEST_F(TurnsTest, PendingTurnsAreTheShownConversationsUnconfirmedEchoes)
{
    serveConversations();
    Echo here, elsewhere, loose, listedByID;
    here.turn = turn(QStringLiteral("Here"));
    here.conversation = QStringLiteral("c1");
    elsewhere.turn = turn(QStringLiteral("Elsewhere"));
    elsewhere.conversation = QStringLiteral("c2");
    loose.turn = turn(QStringLiteral("Loose"));
    listedByID.turn = turn(QStringLiteral("Listed"));
    listedByID.conversation = QStringLiteral("c1");
    f.feed.turns().setEchoes({here, elsewhere, loose, listedByID});

    // Keeps the id but changes the text, so the echo can be recognised as confirmed by its id
    // alone.
    Turn listed = listedByID.turn;
    listed.text = QStringLiteral("Listed, as the runner keeps it");
    listed.conversation = QStringLiteral("c1");
    f.feed.conversation().applyTurn(listed, TurnExtras{});
    // Here is what remains: Elsewhere belongs to c2, Loose to no conversation, and Listed is
    // already among the runner's turns.
    EXPECT_EQ(f.feed.turns().pendingTurns(), QList<Turn>{here.turn});

    // While a new conversation is being made, echoes without one wait there too.
    f.feed.conversations().startNew();
    f.feed.conversations().beginCreating(QStringLiteral("Loose"));
    ASSERT_TRUE(f.feed.conversations().creating());
    EXPECT_EQ(f.feed.turns().pendingTurns(), QList<Turn>{loose.turn});
}

// ---- Sending ----

TEST_F(TurnsTest, SendTakesTheWaitingEchoAndDropsItOnSuccess)
{
    // The delay keeps the first send under way while the test looks at the echoes and starts the
    // second.
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, replyJSON).delay(100ms));
    f.feed.macSharing().setRunsOnNext(QStringLiteral("mac-2"));
    f.feed.turns().addEcho(QStringLiteral("Fix the upload"), {QStringLiteral("j7")});
    const QString id = f.feed.state().conversations.echoes.constFirst().turn.id;

    // The task runs up to its first wait as soon as it is called, so the echo is already marked
    // and the chosen computer already taken before anything is awaited. The waiting echo is
    // reused, which keeps the count at 1.
    QCoro::Task<PlanResult> sending = f.feed.turns().sendTurn(
        QStringLiteral("Fix the upload"), {QStringLiteral("/tmp/a.png")}, {}, std::nullopt, f.fake.runner());
    ASSERT_EQ(f.feed.state().conversations.echoes.size(), 1);
    EXPECT_TRUE(f.feed.state().conversations.echoes.constFirst().sending);
    EXPECT_FALSE(f.feed.state().sharing.runsOnNext) << "the next turn's computer is taken";
    // The same words again while the first travels get an echo of their own.
    QCoro::Task<PlanResult> again =
        f.feed.turns().sendTurn(QStringLiteral("Fix the upload"), {}, {}, QStringLiteral("c9"), f.fake.runner());
    ASSERT_EQ(f.feed.state().conversations.echoes.size(), 2);
    // The first echo is already being sent and so cannot be taken again, though the words are
    // equal.
    EXPECT_NE(f.feed.state().conversations.echoes.at(1).turn.id, id);
    EXPECT_EQ(f.feed.state().conversations.echoes.at(1).conversation, QStringLiteral("c9"));

    const PlanResult result = awaitTask(std::move(sending));
    awaitTask(std::move(again));
    ASSERT_TRUE(result.reply());
    EXPECT_TRUE(f.feed.state().conversations.echoes.isEmpty());
    // Both replies carry j7, so the store must hold it once, not twice.
    ASSERT_EQ(f.feed.store().jobs().size(), 1) << "the reply's jobs are put in";
    EXPECT_EQ(f.feed.store().jobs().constFirst().id, QStringLiteral("j7"));

    ASSERT_EQ(f.fake.requests().size(), 2);
    // The two sends travel side by side; tell them apart by their conversation.
    QJsonObject first = QJsonDocument::fromJson(f.fake.requests().at(0).body).object();
    QJsonObject second = QJsonDocument::fromJson(f.fake.requests().at(1).body).object();
    // Just the second send names a conversation, so a body with that key in first place means the
    // requests arrived the other way round.
    if (first.contains(u"conversation"_s))
        std::swap(first, second);
    EXPECT_EQ(first.value(u"id"_s).toString(), id);
    EXPECT_EQ(first.value(u"said"_s).toString(), QStringLiteral("Fix the upload"));
    EXPECT_EQ(first.value(u"runsOn"_s).toString(), QStringLiteral("mac-2"));
    // The call itself named no jobs; j7 comes from the waiting echo that the send took over.
    EXPECT_EQ(first.value(u"jobs"_s).toArray(), QJsonArray{QStringLiteral("j7")});
    EXPECT_EQ(first.value(u"attachments"_s).toArray(), QJsonArray{QStringLiteral("/tmp/a.png")});
    EXPECT_EQ(second.value(u"conversation"_s).toString(), QStringLiteral("c9"));
    EXPECT_FALSE(second.contains(u"runsOn"_s));
    EXPECT_FALSE(second.contains(u"new"_s));
}

TEST_F(TurnsTest, ASendToAConversationLeavesTheNextComputerChosen)
{
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, replyJSON));
    f.feed.macSharing().setRunsOnNext(QStringLiteral("mac-2"));
    // The chosen computer is meant for a turn that names no conversation. This one goes to c1, so
    // the choice must survive it.
    awaitTask(f.feed.turns().sendTurn(QStringLiteral("Fix it"), {}, {}, QStringLiteral("c1"), f.fake.runner()));
    EXPECT_EQ(f.feed.state().sharing.runsOnNext, QStringLiteral("mac-2"));
}

TEST_F(TurnsTest, AFailedSendKeepsTheWordsWithTheirProblem)
{
    serveConversations();
    // Makes the send below open a new conversation: its body must say "new" is true, and creating
    // must be false again after the failure.
    f.feed.conversations().startNew();
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(503, R"({"error":"The planner is busy."})"));
    f.feed.turns().addEcho(QStringLiteral("Fix the upload, please"), {});
    try {
        awaitTask(
            f.feed.turns().sendTurn(QStringLiteral("Fix the upload, please"), {}, {}, std::nullopt, f.fake.runner()));
        FAIL() << "a refused send passed";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The planner is busy."));
        EXPECT_EQ(error.status(), 503) << "the runner's error reaches the caller as it came";
    }
    EXPECT_TRUE(QJsonDocument::fromJson(f.fake.requests().constLast().body).object().value(u"new"_s).toBool());
    EXPECT_FALSE(f.feed.conversations().creating());
    ASSERT_EQ(f.feed.state().conversations.echoes.size(), 1);
    const Echo echo = f.feed.state().conversations.echoes.constFirst(); // a copy: the next send replaces the list
    EXPECT_EQ(echo.turn.text, QStringLiteral("Fix the upload, please"));
    EXPECT_EQ(echo.problem, QStringLiteral("The planner is busy."));
    // sending stays set after a failure, so code that looks for failed echoes has to go by the
    // problem.
    EXPECT_TRUE(echo.sending);

    // A send of the same words does not take an echo that failed: it makes its own.
    f.fake.on("POST", "/v1/plans", FakeAnswer::json(200, replyJSON));
    awaitTask(f.feed.turns().sendTurn(QStringLiteral("Fix the upload, please"), {}, {}, QStringLiteral("c1"),
                                      f.fake.runner()));
    EXPECT_EQ(f.feed.state().conversations.echoes.size(), 1);
    EXPECT_EQ(f.feed.state().conversations.echoes.constFirst().turn.id, echo.turn.id);
}

TEST_F(TurnsTest, WithoutARunnerNothingIsSentOrShown)
{
    try {
        // The missing runner must be noticed before an echo is made, or the words would stay on
        // screen with no send behind them. The error has no status because no request was
        // answered.
        awaitTask(f.feed.turns().sendTurn(QStringLiteral("Fix it"), {}, {}, std::nullopt, std::nullopt));
        FAIL() << "sent without a runner";
    } catch (const RunnerError &error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The runner on this computer isn't running yet."));
        EXPECT_FALSE(error.status());
    }
    EXPECT_TRUE(f.feed.state().conversations.echoes.isEmpty());
    awaitTask(f.feed.turns().cancelPlan(std::nullopt));
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

TEST_F(TurnsTest, CancelPlanNeverFails)
{
    serveConversations();
    // Success without a body, a refusal, and a connection closed without an answer: three outcomes
    // that the caller of cancelPlan must not notice.
    const FakeAnswer answers[] = {FakeAnswer(200), FakeAnswer::json(500, R"({"error":"No."})"), FakeAnswer::hangUp()};
    for (const FakeAnswer &answer : answers) {
        f.fake.on("POST", "/v1/plans/cancel", answer);
        EXPECT_NO_THROW(awaitTask(f.feed.turns().cancelPlan(f.fake.runner())));
        // cancelPlan is given no conversation; c1 comes from the one the list shows.
        EXPECT_EQ(lastBody("/v1/plans/cancel").value(u"conversation"_s).toString(), QStringLiteral("c1"));
    }
}

// ---- The runner's answers ----

TEST_F(TurnsTest, AnswersNotifyOnlyWhenTheUserCannotSeeThem)
{
    serveConversations();
    struct Case
    {
        const char *name;
        Turn turn;
        bool ended = false;
        bool routine = false;
        bool onScreen = false;
        // alerted says whether the first noteTurn notifies, told whether the feed then counts the
        // turn as dealt with. They differ for an answer on screen: it raises no notification, but
        // must not come up later either.
        bool alerted = false;
        bool told = false;
    };
    const auto answer = [](const QString &text, const char *conversation, QDateTime date = start) {
        Turn made = turn(text, Turn::Who::talvo, QString::fromLatin1(conversation), date);
        return made;
    };
    // The age limit excludes its end: 600 seconds is too old, 599 still notifies. The texts all
    // differ, and so do the ids made from them, because one feed remembers turns from case to
    // case.
    const Case cases[] = {
        {"an answer", answer(u"Done."_s, "c2"), false, false, false, true, true},
        {"on screen", answer(u"Shown."_s, "c2"), false, false, true, false, true},
        {"ended", answer(u"Ended."_s, "c2"), true},
        {"routine", answer(u"Routine."_s, "c2"), false, true},
        {"blank", answer(u" \n"_s, "c2")},
        {"600 seconds old", answer(u"Old."_s, "c2", start.addSecs(-600))},
        {"599 seconds old", answer(u"Late."_s, "c2", start.addSecs(-599)), false, false, false, true, true},
        {"unlisted conversation", answer(u"Where?"_s, "c8")},
        {"no conversation", turn(QStringLiteral("Loose"), Turn::Who::talvo)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        onScreen = c.onScreen ? AlertPlace::conversation(QStringLiteral("c2")) : AlertPlace::window();
        f.feed.turns().noteTurn(c.turn, c.ended, c.routine);
        ASSERT_EQ(shown.size(), c.alerted ? 1 : 0);
        if (c.alerted) {
            EXPECT_EQ(shown.constFirst(),
                      Alert::forTurn(c.turn.text, QStringLiteral("c2"), QStringLiteral("Flaky tests"), std::nullopt));
        }
        // Told once: the same turn again raises nothing.
        shown.clear();
        onScreen = AlertPlace::window();
        // Offers the same turn again with both flags off and no conversation on screen. "Ended."
        // and "Routine." notify now, since they were not counted as told; the others stay silent,
        // because they were told or fail another condition.
        f.feed.turns().noteTurn(c.turn, false, false);
        EXPECT_EQ(shown.isEmpty(),
                  c.told || c.turn.text.trimmed().isEmpty() || c.turn.date <= start.addSecs(-600)
                      || !c.turn.conversation || c.turn.conversation == QStringLiteral("c8"));
    }
}

TEST_F(TurnsTest, AQuestionJoinsTheAnswerWithinAMinute)
{
    serveConversations();
    Plan::Question question;
    question.text = QStringLiteral("Which branch?");
    question.options = {QStringLiteral("main"), QStringLiteral("next")};

    f.feed.turns().noteTurn(turn(QStringLiteral("I looked."), Turn::Who::talvo, QStringLiteral("c2")), false, false);
    clock = start.addSecs(30);
    // The answer is 30 seconds old, so a second notification repeats its words with the question
    // attached.
    f.feed.turns().noteQuestion(question, QStringLiteral("Two branches fit."), QStringLiteral("c2"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1),
              Alert::forTurn(QStringLiteral("I looked."), QStringLiteral("c2"), QStringLiteral("Flaky tests"),
                             Alert::Asked{QStringLiteral("Two branches fit."), question}));

    // 90 seconds late: the question waits for the next answer, up to a minute.
    f.feed.turns().noteTurn(turn(QStringLiteral("Again."), Turn::Who::talvo, QStringLiteral("c1"), clock), false,
                            false);
    // "Again." was noted at 30 seconds and the question comes at 120, too late to join it. The
    // third notification is the answer's own; the question raises none yet.
    clock = clock.addSecs(90);
    f.feed.turns().noteQuestion(question, QStringLiteral("Pick one."), QStringLiteral("c1"));
    ASSERT_EQ(shown.size(), 3);
    // The question is now 59 seconds old (179 against 120), so the next answer still takes it
    // along.
    clock = clock.addSecs(59);
    f.feed.turns().noteTurn(turn(QStringLiteral("Next."), Turn::Who::talvo, QStringLiteral("c1"), clock), false, false);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.at(3),
              Alert::forTurn(QStringLiteral("Next."), QStringLiteral("c1"), QStringLiteral("Release notes"),
                             Alert::Asked{QStringLiteral("Pick one."), question}));
}

TEST_F(TurnsTest, TheUsersTurnWithdrawsTheAnswerAndForgetsTheQuestion)
{
    serveConversations();
    Plan::Question question;
    question.text = QStringLiteral("Which branch?");
    f.feed.turns().noteQuestion(question, QStringLiteral("Pick one."), QStringLiteral("c2"));
    // The user's own turn settles the matter: the held question is dropped, so "Merged." comes
    // without it. The notification of c2 is withdrawn by an id made from "turn-" and the
    // conversation, even though none was shown.
    f.feed.turns().noteTurn(turn(QStringLiteral("main"), Turn::Who::user, QStringLiteral("c2")), false, false);
    EXPECT_EQ(withdrawn, QList<QString>{QStringLiteral("turn-c2")});
    f.feed.turns().noteTurn(turn(QStringLiteral("Merged."), Turn::Who::talvo, QStringLiteral("c2")), false, false);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(
        shown.constFirst(),
        Alert::forTurn(QStringLiteral("Merged."), QStringLiteral("c2"), QStringLiteral("Flaky tests"), std::nullopt));
}

TEST_F(TurnsTest, TheTalkPillTakesTheFirstAnswerToTheTalk)
{
    serveConversations();
    pillUp = true;
    // The talk's words still have spaces and a line break around them; the user's turn must match
    // them after trimming.
    f.screen.followTalk(QStringLiteral("  what changed?\n"));
    f.feed.turns().noteTurn(turn(QStringLiteral("what changed?"), Turn::Who::user, QStringLiteral("c2")), false, false);
    EXPECT_EQ(talkListed, 1);
    EXPECT_EQ(f.screen.conversation, QStringLiteral("c2"));
    EXPECT_FALSE(f.screen.words);

    const Turn answer = turn(QStringLiteral("Two files."), Turn::Who::talvo, QStringLiteral("c2"));
    f.feed.turns().noteTurn(answer, false, false);
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(f.feed.turns().pillAnswer());
    EXPECT_EQ(f.feed.turns().pillAnswer()->turn, answer);

    // The second answer is not the talk's first: it is notified.
    f.feed.turns().noteTurn(turn(QStringLiteral("And a test."), Turn::Who::talvo, QStringLiteral("c2")), false, false);
    EXPECT_EQ(shown.size(), 1);

    // A question for a talk's answer takes the answer the pill showed into one notification.
    Plan::Question question;
    question.text = QStringLiteral("Commit them?");
    f.screen.forgetTalk();
    f.screen.followTalk(QStringLiteral("again"));
    f.feed.turns().noteTurn(turn(QStringLiteral("again"), Turn::Who::user, QStringLiteral("c1")), false, false);
    const Turn first = turn(QStringLiteral("Here it is."), Turn::Who::talvo, QStringLiteral("c1"));
    f.feed.turns().noteTurn(first, false, false);
    ASSERT_TRUE(f.feed.turns().pillAnswer());
    shown.clear();
    clock = start.addSecs(20);
    // The question comes 20 seconds after the answer, within the minute. The pill gives up its
    // answer, and a single notification carries both the words and the question.
    f.feed.turns().noteQuestion(question, QStringLiteral("Ready."), QStringLiteral("c1"));
    EXPECT_FALSE(f.feed.turns().pillAnswer());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.constFirst(),
              Alert::forTurn(QStringLiteral("Here it is."), QStringLiteral("c1"), QStringLiteral("Release notes"),
                             Alert::Asked{QStringLiteral("Ready."), question}));
}

TEST_F(TurnsTest, ConversationTitleFallsBackToNewConversation)
{
    serveConversations();
    EXPECT_EQ(f.feed.turns().conversationTitle(QStringLiteral("c2")), QStringLiteral("Flaky tests"));
    // c8 is not in the served list, so there is no title to find for it.
    EXPECT_EQ(f.feed.turns().conversationTitle(QStringLiteral("c8")), QStringLiteral("New conversation"));
}

} // namespace
} // namespace talvo::test
