/*
 * Drives the permission, decision and notice cards with keys and clicks, and checks what reaches a
 * loopback runner, what the feed records and what the card shows. A test puts a request into the
 * feed, builds a card from the resulting record and lets it answer through callbacks that lead
 * back into the feed. The card doesn't follow its record by itself here: the test reads the
 * answered one and hands it over with setRecord(). Whether a card is busy or failed is kept
 * outside the widget in a shared store, so it outlives any one card.
 */
#include "ui/cards/answercards.h"

#include "core/feed/feedactions.h"
#include "core/feed/feedfollow.h"
#include "core/feed/feedinbox.h"
#include "core/feed/feedpermissions.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/focuslaps.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/cards/cardparts.h"
#include "ui/design/askcard.h"
#include "ui/design/motion.h"
#include "ui/design/optionpill.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The runner's reply to an accepted answer: job j7, the id the tests use, with no permission
// waiting in it.
const QByteArray jobJSON = R"({"id":"j7","request":"Fix the upload","agent":"codex","account":"acc",
    "repo":"brindle/talvo","branch":"talvo/upload","kind":"fix","task":"","status":"running","step":"Asking",
    "summary":"","created":"2026-03-01T09:30:00Z","commits":3})";

// A pending request. With a rule the agent can be given standing leave, so the card has one more
// choice, "Always allow"; without one that choice is missing.
RunnerPermission request(const QString &id, std::optional<QString> rule = std::nullopt)
{
    RunnerPermission asked;
    asked.id = id;
    asked.tool = u"Bash"_s;
    asked.title = u"Run a command"_s;
    asked.detail = u"git push origin talvo/upload"_s;
    asked.rule = std::move(rule);
    return asked;
}

// A feed pointed at a loopback runner, with the cards' actions over it.
class CardsTest : public testing::Test
{
protected:
    // Runs after all the members exist, so the runner already has its address when the feed is
    // pointed at it. The callbacks only pass each choice on to the feed's own actions, which means
    // the tests cover the whole way from a key press to the HTTP request.
    CardsTest()
    {
        feed.following().point(runner.base().toString(), false);
        actions.answerInbox = [this](QString id, std::optional<QString> answer, std::optional<QDateTime> later) {
            return feed.actions().answerInbox(std::move(id), std::move(answer), std::nullopt, std::move(later));
        };
        actions.answerPermission = [this](QString job, RunnerPermission::Decision decision,
                                          std::optional<QString> message) {
            return feed.actions().answerPermission(std::move(job), decision, std::move(message));
        };
        actions.snoozePermission = [this](const QString &record) { feed.actions().snoozePermission(record); };
    }

    // Puts the request straight into the feed as the job's extras, with no call to the runner, so
    // the runner's request list holds only what the cards send. A second call for the same job
    // replaces what that job waits on.
    void waitOn(const QString &job, const RunnerPermission &permission)
    {
        RunnerJobExtras extras;
        extras.id = job;
        extras.permission = permission;
        feed.permissions().setExtrasEntry(job, extras);
    }

    // Returns a copy of the first record held for the job, or an empty one if there is none. As a
    // copy it doesn't change when the feed does, so tests read it again after each answer.
    PermissionRecord record(const QString &job) const
    {
        for (const PermissionRecord &held : feed.state().permissions.history)
            if (held.job == job)
                return held;
        return {};
    }

    // Builds the card from the record as it stands at this moment, so waitOn() has to come first.
    // The order below matters as well: the card is sized from its own height, shown and made the
    // active window before it asks for the focus, which it could not hold otherwise.
    std::unique_ptr<InlinePermission> permissionCard(const QString &job)
    {
        auto card = std::make_unique<InlinePermission>(record(job), feed.view(), actions, true, &states);
        card->setKeyboardEnabled(true);
        card->resize(540, card->heightForWidth(540));
        card->show();
        QApplication::setActiveWindow(card.get());
        card->requestFocus();
        return card;
    }

    // Declaration order matters: the settings live in the folder, the computer is built from the
    // settings, and the feed from both. Cards are locals of the tests, so they are gone before the
    // states and feed they point to.
    QTemporaryDir folder{TestHome::path() + u"/cards-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    ThisComputer here{settings};
    RunnerFeed feed{here.checks, here.device, nullptr, &settings};
    FakeRunner runner;
    CardActions actions;
    CardStates states;
};

TEST_F(CardsTest, ReturnAllowsOnceAndAutoRepeatDoesNothing)
{
    waitOn(u"j7"_s, request(u"p1"_s));
    runner.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(200, jobJSON));
    auto card = permissionCard(u"j7"_s);
    ASSERT_TRUE(card->askCard()->hasFocus());

    // Built by hand because the last argument marks the event as an auto-repeat, which keyClick()
    // has no way to say. A key still held down from elsewhere must not approve a command.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(card->askCard(), &repeated);
    QTest::keyClick(card->askCard(), Qt::Key_Return, Qt::KeypadModifier);
    // An answer would have started at the key; one sent is counted once the next has come back.
    EXPECT_FALSE(card->state().busy) << "a held key and the keypad's Enter answer nothing";

    QTest::keyClick(card->askCard(), Qt::Key_Return);
    // Waits for the record and for every connection to close, so that the count below is final and
    // a second request could not still be on its way.
    ASSERT_TRUE(waitUntil([&] { return record(u"j7"_s).done.has_value() && runner.isEveryClientGone(); }));
    ASSERT_EQ(runner.count("POST", "/v1/jobs/j7/permission"), 1);
    const QJsonObject body = QJsonDocument::fromJson(runner.requests().constLast().body).object();
    EXPECT_EQ(body.value(u"decision"_s).toString(), u"allow"_s);
    // The id ties the answer to the request the card showed, and not just to the job.
    EXPECT_EQ(body.value(u"id"_s).toString(), u"p1"_s);

    // The answered record folds to its receipt.
    card->setRecord(record(u"j7"_s));
    ASSERT_TRUE(waitUntil([&] { return !card->state().busy; }));
    ASSERT_NE(card->receipt(), nullptr);
    // Only the start is compared, up to the middle dot; what follows it is left open.
    EXPECT_TRUE(card->receipt()->line().startsWith(u"Allowed once: git push origin talvo/upload \u00B7 "_s));
    EXPECT_EQ(card->askCard(), nullptr) << "folded";
    QTest::keyClick(card->receipt(), Qt::Key_Space);
    ASSERT_NE(card->askCard(), nullptr) << "unfolded by Space";
    EXPECT_TRUE(card->askCard()->content().answered);
    // onLater is a callback, and an empty one means the card offers no Later.
    EXPECT_FALSE(card->askCard()->content().onLater) << "no Later once answered";
    EXPECT_EQ(card->receipt()->accessibleDescription(), u"Expanded"_s);
}

// An answer taken from the keys folds the card to its receipt, which takes the keys in one move
// and says in words what was allowed; the answers said what they do before.
TEST_F(CardsTest, AnAnswerFromTheKeysHandsThemToTheReceiptInOneMove)
{
    waitOn(u"j7"_s, request(u"p1"_s, u"Bash(git push:*)"_s));
    runner.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(200, jobJSON));
    auto card = permissionCard(u"j7"_s);
    EXPECT_EQ(card->askCard()->accessibleName(), u"Permission: Run a command. git push origin talvo/upload"_s);
    // Four choices because the request has a rule: once, always, deny and later. The first three
    // name their number key in the description, and the last has none.
    const QList<OptionPill *> pills = card->askCard()->pills();
    ASSERT_EQ(pills.size(), 4);
    EXPECT_EQ(pills[0]->accessibleDescription(),
              u"Lets the agent do this one time; it asks again next time. Press 1"_s);
    EXPECT_EQ(pills[1]->accessibleDescription(), u"Always allow Bash(git push:*). Press 2"_s);
    EXPECT_EQ(pills[2]->accessibleDescription(), u"Refuses it; the agent is told no. Press 3"_s);
    EXPECT_EQ(pills[3]->accessibleDescription(), u"Puts it off for an hour"_s);
    pills[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pills[0]->hasFocus());

    // The log starts after the pill has taken the focus, so it holds only the moves that the
    // answer causes.
    FocusLog moves;
    QTest::keyClick(pills[0], Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return record(u"j7"_s).done.has_value(); }));
    card->setRecord(record(u"j7"_s));
    ASSERT_TRUE(waitUntil([&] { return !card->state().busy; }));
    // Two turns of the timer queue: the first runs what the fold has queued, and the second what
    // that work queued in turn. A late extra move would then be in the log.
    ASSERT_TRUE(passTimer(0ms));
    ASSERT_TRUE(passTimer(0ms));
    // Exactly one move means that the focus went from the pill straight to the receipt. A stop on
    // some other widget in between, which a screen reader would read out, makes it two.
    ASSERT_EQ(moves.moves().size(), 1) << moves.told().join(u'\n').toStdString();
    EXPECT_EQ(moves.moves().constFirst().to, card->receipt());
    EXPECT_TRUE(moves.moves().constFirst().name.startsWith(u"Allowed once: git push origin talvo/upload \u00B7 "_s))
        << moves.moves().constFirst().name.toStdString();
}

// The receipt opens and closes the answered card in one motion on the fold curve, the chevron
// turning a half turn with it; twice activated, the card is folded again.
TEST_F(CardsTest, TheReceiptFoldsTheAnsweredCardInOneMotion)
{
    waitOn(u"j7"_s, request(u"p1"_s));
    auto card = permissionCard(u"j7"_s);
    // The answer is written into a local copy and given to the card, so this test needs no runner
    // and its text is fixed.
    PermissionRecord done = record(u"j7"_s);
    done.done = QDateTime::currentDateTimeUtc();
    done.answer = u"Denied"_s;
    card->setRecord(done);
    Receipt *receipt = card->receipt();
    ASSERT_TRUE(receipt->isVisible());
    ASSERT_EQ(card->askCard(), nullptr);
    // The folded height is the baseline for both directions: opening has to end above it and
    // closing has to come back to it.
    const int folded = card->heightForWidth(540);
    EXPECT_EQ(card->folding().duration(), 320);
    EXPECT_EQ(card->folding().easingCurve(), Motion::change().easing);

    struct Step
    {
        const char *name;
        // The chevron's turn expected once the motion has stopped; half-way it has to lie strictly
        // between 0 and openTurn in both directions.
        qreal turn;
        const char *spoken;
        bool open;
    };
    for (const Step &step : {Step{"open", Receipt::openTurn, "Expanded", true}, Step{"close", 0, "Collapsed", false}}) {
        SCOPED_TRACE(step.name);
        receipt->click();
        ASSERT_EQ(card->folding().state(), QAbstractAnimation::Running);
        ASSERT_NE(card->askCard(), nullptr) << "the answered card shows while it folds";
        // The spoken state changes as the motion starts and not when it ends, so a screen reader
        // hears the result of the click at once.
        EXPECT_EQ(receipt->accessibleDescription(), QString::fromLatin1(step.spoken));
        // Half-way the chevron and the height are both between their ends.
        ASSERT_TRUE(waitUntil([&] { return card->folding().currentTime() >= 40; }));
        EXPECT_GT(receipt->turn(), 0);
        EXPECT_LT(receipt->turn(), Receipt::openTurn);
        // Read at 40 of the 320 milliseconds or a little later, when the motion has begun and most
        // of it is still to come.
        const int midway = card->heightForWidth(540);
        ASSERT_TRUE(waitUntil([&] { return card->folding().state() == QAbstractAnimation::Stopped; }));
        EXPECT_EQ(receipt->turn(), step.turn);
        EXPECT_EQ(card->askCard() != nullptr, step.open);
        const int end = card->heightForWidth(540);
        EXPECT_GT(midway, folded);
        // When opening, the height on the way must be below the final one. When closing, the final
        // height is the folded one, so the upper bound is set to midway + 1, which always holds,
        // and the check above does the work.
        EXPECT_LT(midway, step.open ? end : midway + 1);
        EXPECT_EQ(end == folded, !step.open);
    }
}

TEST_F(CardsTest, EscapeSnoozesForAnHour)
{
    waitOn(u"j7"_s, request(u"p1"_s));
    auto card = permissionCard(u"j7"_s);
    QTest::keyClick(card->askCard(), Qt::Key_Escape);
    // Read straight after the key with no waiting, because snoozing is done in the feed itself and
    // has no answer to wait for.
    const PermissionRecord snoozed = record(u"j7"_s);
    ASSERT_TRUE(snoozed.later.has_value());
    // Five seconds of slack cover the time between the key press and this line.
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(*snoozed.later)), 3600.0, 5.0);
    EXPECT_TRUE(runner.requests().isEmpty()) << "nothing reaches the runner";
}

TEST_F(CardsTest, TwoClicksDuringAHeldAnswerSendOneRequestAndAFailureShowsUntilTheNextClick)
{
    waitOn(u"j7"_s, request(u"p1"_s));
    // The delay keeps the first answer outstanding while the second click and the Return key
    // arrive, which is the time in which a double answer could be sent.
    runner.on("POST", "/v1/jobs/j7/permission", FakeAnswer::json(500, R"({"error":"Nope"})").delay(150ms));
    auto card = permissionCard(u"j7"_s);
    OptionPill *allow = card->askCard()->pills().at(0);
    allow->click();
    EXPECT_TRUE(card->state().busy);
    // The pills are fetched from the card again and not reused, since a change of state can make
    // the ask card again and leave an old pointer dangling.
    card->askCard()->pills().at(0)->click();
    QTest::keyClick(card->askCard(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !card->state().busy; }));
    EXPECT_EQ(runner.count("POST", "/v1/jobs/j7/permission"), 1);
    EXPECT_EQ(card->state().problem, u"Nope"_s);
    EXPECT_TRUE(card->problemLabel()->isVisibleTo(card.get()));
    EXPECT_EQ(card->problemLabel()->text(), u"Nope"_s);
    // The sentence comes from the runner, so it is shown as plain text and any markup in it stays
    // literal.
    EXPECT_EQ(card->problemLabel()->textFormat(), Qt::PlainText);

    // A busy card keeps its state across an unrelated event and a new widget.
    card->askCard()->pills().at(0)->click();
    EXPECT_EQ(card->state().problem, std::nullopt) << "the next click clears the sentence";
    EXPECT_TRUE(card->state().busy);
    waitOn(u"j8"_s, request(u"p9"_s));
    // A second widget for the same record, sharing the same states. It starts out busy because
    // that is looked up by the card's key, so a card made again during an answer doesn't offer its
    // choices a second time.
    InlinePermission again(record(u"j7"_s), feed.view(), actions, true, &states);
    EXPECT_TRUE(again.askCard()->content().busy);
    ASSERT_TRUE(waitUntil([&] { return !card->state().busy; }));
    // Two in all: one from the first click and one from the click after the failure. The presses
    // made while the card was busy added none.
    EXPECT_EQ(runner.count("POST", "/v1/jobs/j7/permission"), 2);
}

TEST_F(CardsTest, AChoiceForARequestTheJobNoLongerWaitsOnSendsNothing)
{
    waitOn(u"j7"_s, request(u"p1"_s));
    // The card keeps showing p1 after the feed has moved on to p2, as it would if the user
    // answered just as the agent changed its request.
    auto card = permissionCard(u"j7"_s);
    waitOn(u"j7"_s, request(u"p2"_s)); // the agent asks something else now
    card->send(RunnerPermission::Decision::allow);
    // Refused before anything starts: the card is not busy once the call returns, and a
    // request already sent would reach the runner before a later one has come back.
    EXPECT_FALSE(card->state().busy);
    // Sends a request of the test's own and waits for it. Anything the card had sent would have
    // arrived before it, so a count of one proves that nothing was sent, without guessing at a
    // time to wait.
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.requests().size(), 1) << "only the later one";
    EXPECT_EQ(card->state().problem, std::nullopt);
}

TEST_F(CardsTest, ADecisionKeepsTheFirstRequestItShowed)
{
    InboxItem item;
    item.id = u"i1"_s;
    item.kind = InboxItem::Kind::permission;
    item.job = u"j7"_s;
    item.title = u"brindle/talvo"_s;
    item.text = u"Push the branch?"_s;
    item.options = {u"Allow"_s, u"Always allow"_s, u"Deny"_s};
    item.created = QDateTime::currentDateTimeUtc();
    waitOn(u"j7"_s, request(u"p1"_s, u"Bash(git push:*)"_s));
    // The item goes into the feed's listing before the card is built, and the empty second
    // argument leaves it without extra wording.
    feed.inbox().applyListing({item}, {});
    InlineDecision card(item, feed.view(), actions, true, &states);
    // All three options are offered, since the job's live request is the one shown and it has a
    // rule.
    EXPECT_EQ(card.spec().options.size(), 3);
    EXPECT_EQ(card.livePermission(), u"p1"_s);

    RunnerPermission other = request(u"p2"_s, u"Bash(rm:*)"_s);
    other.detail = u"rm -rf build"_s;
    // The job now waits on p2, whose rule is for rm and not for git push. The card goes on showing
    // p1's command, so offering "Always allow" there would put a standing rule next to a command
    // it doesn't belong to.
    waitOn(u"j7"_s, other);
    card.refresh();
    EXPECT_EQ(card.spec().detail, u"git push origin talvo/upload"_s);
    EXPECT_EQ(card.spec().options.size(), 2) << "no Always allow for a request that is not the live one";
    EXPECT_EQ(card.livePermission(), std::nullopt);

    // Only a card whose data changed updates.
    const qint64 updates = card.updates();
    card.refresh();
    waitOn(u"j9"_s, request(u"p3"_s));
    card.refresh();
    EXPECT_EQ(card.updates(), updates);
}

// A refresh that makes the focused card again hands it the keys back where it stands: the page
// the user scrolled away from it stays where they left it.
TEST_F(CardsTest, ARefreshKeepsTheKeysAndLeavesAScrolledPageWhereItIs)
{
    InboxItem item;
    item.id = u"q1"_s;
    item.kind = InboxItem::Kind::question;
    item.title = u"Which database should the export use?"_s;
    item.text = u"The export can write to the main database or to a copy."_s;
    item.options = {u"The main one"_s, u"A copy"_s};
    item.created = QDateTime::currentDateTimeUtc();
    QScrollArea page;
    page.setWidgetResizable(true);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    // The layout gives the card to the column and setWidget() gives the column to the page, so the
    // page on the stack deletes them all before the fixture's states and feed go.
    auto *card = new InlineDecision(item, feed.view(), actions, false, &states);
    card->setKeyboardEnabled(true);
    layout->addWidget(card);
    layout->addWidget(new QPushButton(u"Next"_s)); // where the keys would go if the card lost them
    auto *below = new QWidget;
    // Tall enough to scroll: even without the card there are 2000 pixels in a view at most 400
    // high, so the position 1200 set below is within range.
    below->setFixedHeight(2000);
    layout->addWidget(below);
    page.setWidget(column);
    page.resize(560, 400);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    card->askCard()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(card->askCard()->hasFocus());

    page.verticalScrollBar()->setValue(1200); // the user reads on, far below the card
    CardState failed;
    failed.problem = u"It isn't waiting for an answer any more."_s;
    // Setting the state refreshes the card at once. The failure adds a sentence to it, which gives
    // the next check something visible to prove that the refresh took place.
    states.set(card->key(), failed);
    ASSERT_TRUE(card->problemLabel()->isVisibleTo(card)) << "the card was not made again";
    ASSERT_NE(card->askCard(), nullptr);
    EXPECT_TRUE(card->askCard()->hasFocus()) << "the keys stay with the card";
    // Runs the queued layout and scroll work first, since a jump back to the card could come from
    // there and not from the call itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.verticalScrollBar()->value(), 1200) << "the refresh scrolled the page back to the card";
}

TEST_F(CardsTest, Screens)
{
    // Permission states.
    waitOn(u"j7"_s, request(u"p1"_s, u"Bash(git push:*)"_s));
    {
        auto card = permissionCard(u"j7"_s);
        saveScreen(card.get(), u"cards-permission-open"_s);
        // Sets the states by hand under the card's key, so each look can be saved without a
        // request or any timing.
        CardState busy;
        busy.busy = true;
        states.set(card->key(), busy);
        // The card has no parent layout to size it, and its height differs from state to state, so
        // it is fitted again before each screen.
        card->resize(540, card->heightForWidth(540));
        saveScreen(card.get(), u"cards-permission-busy"_s);
        CardState failed;
        failed.problem = u"Set the runner's URL in Settings to answer it."_s;
        states.set(card->key(), failed);
        card->resize(540, card->heightForWidth(540));
        saveScreen(card.get(), u"cards-permission-failed"_s);
        // Clears the failure first, so that its sentence doesn't stay on the answered card.
        states.set(card->key(), CardState());
        PermissionRecord done = record(u"j7"_s);
        // A fixed time keeps the saved screen the same from run to run.
        done.done = QDateTime(QDate(2026, 3, 9), QTime(9, 5), QTimeZone::utc());
        done.answer = u"Denied"_s;
        card->setRecord(done);
        card->resize(540, card->heightForWidth(540));
        saveScreen(card.get(), u"cards-permission-folded"_s);
        card->receipt()->click();
        // The screen is taken only after the motion has stopped; before that the card would be
        // caught half open.
        ASSERT_TRUE(waitUntil([&] { return card->folding().state() == QAbstractAnimation::Stopped; }));
        card->resize(540, card->heightForWidth(540));
        saveScreen(card.get(), u"cards-permission-unfolded"_s);
    }

    // Decisions of several kinds.
    const struct
    {
        const char *name;
        InboxItem::Kind kind;
        bool confirm;
        const char *talvi;
    } kinds[] = {
        {"question", InboxItem::Kind::question, false, nullptr},
        {"permission", InboxItem::Kind::permission, false, nullptr},
        {"confirm", InboxItem::Kind::question, true, nullptr},
        {"failed", InboxItem::Kind::failed, false, nullptr},
        {"review-request", InboxItem::Kind::start, false, "review_request"},
    };
    for (const auto &c : kinds) {
        InboxItem item;
        item.id = QString::fromLatin1(c.name);
        item.kind = c.kind;
        item.job = u"j7"_s;
        item.title = u"brindle/talvo"_s;
        item.text = u"The upload retries three times and then gives up without telling the user."_s;
        // The kind is tested first and then the confirm flag; the question, failed and start rows
        // without it share the last list. The permission row belongs to j7, which still waits on
        // the request with a rule made at the top.
        item.options = c.kind == InboxItem::Kind::permission ? QList<QString>{u"Allow"_s, u"Always allow"_s, u"Deny"_s}
            : c.confirm                                      ? QList<QString>{u"Confirm"_s, u"Cancel"_s}
                        : QList<QString>{u"Retry"_s, u"Open a pull request"_s, u"Dismiss"_s};
        item.created = QDateTime::currentDateTimeUtc();
        InboxWords words;
        words.headline = u"Retry the upload with backoff?"_s;
        // An index into the options, so 0 recommends the first one, such as "Retry".
        words.recommended = 0;
        words.why = u"It failed on a timeout."_s;
        if (c.confirm)
            words.confirm = RunnerConfirm{u"merge"_s, u"brindle/talvo#42"_s, std::nullopt};
        if (c.talvi)
            words.talvi = TalviAsk{QString::fromLatin1(c.talvi), u"mara"_s, std::nullopt};
        // The words are keyed by the item's id and applied before the card is built, because the
        // card reads them from the feed's view.
        feed.inbox().applyListing({item}, {{item.id, words}});
        InlineDecision card(item, feed.view(), actions, true, &states);
        card.resize(540, card.heightForWidth(540));
        saveScreen(&card, u"cards-decision-"_s + QString::fromLatin1(c.name));
    }

    WatchNotice notice;
    notice.kind = u"watch"_s;
    notice.id = u"n1"_s;
    notice.job = u"j7"_s;
    notice.source = u"sentry"_s;
    notice.title = u"TypeError in upload.ts"_s;
    notice.text = u"12 users in the last hour"_s;
    notice.options = {u"Fix it"_s, u"Ignore"_s};
    notice.url = QUrl(u"https://talvo.sentry.io/issues/1"_s);
    // A notice card takes a single callback instead of the whole set of actions. The fixture
    // assigns none for notices, so this card is drawn and its text read, but it is not answered.
    InlineNotice card(notice, actions.answerNotice, &states);
    card.resize(540, card.heightForWidth(540));
    saveScreen(&card, u"cards-notice"_s);
    EXPECT_EQ(card.spec().hint, u"Open in Sentry"_s);
}

} // namespace
} // namespace talvo::test
