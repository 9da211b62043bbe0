/*
 * Drives the real home page in a shown window and checks its deck of decision cards, message box,
 * chips and trail by pressing keys, clicking, resizing and reading geometry back. Cards go in by
 * editing the feed's store; answers come out through a fake coroutine that records them and then
 * waits, fails or returns as the fixture's flags say. That coroutine never edits the store, so a
 * test that wants an answered card gone marks the item done and puts the list in again. The
 * fixture builds its page on the first call of home() and keeps it for the rest of the test, so a
 * card put in before that call is there from the first layout. What may land in a later turn of
 * the event loop is polled with waitUntil.
 */
#include "core/app/chatstate.h"
#include "core/composer/tray.h"
#include "core/feed/drafts.h"
#include "core/platform/error.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "core/records/job.h"
#include "core/runner/runnererror.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/focuslaps.h"
#include "support/gate.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "ui/cards/answercards.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/replyline.h"
#include "ui/design/askcard.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/focushalo.h"
#include "ui/design/iconbutton.h"
#include "ui/design/metrics.h"
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/textblock.h"
#include "ui/pages/home/homechip.h"
#include "ui/pages/home/homedecisions.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/home/onstage.h"
#include "ui/pages/home/stagedtalvo.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using test::waitUntil;

// An unanswered question: done stays unset until a test sets it. minutesAgo decides its place in
// the deck, where the older item comes first, so one asked 5 minutes ago stands before one asked 4
// minutes ago. The id is worked into the title too, which lets a test tell from a card's spoken
// name which question it reached.
InboxItem question(const QString &id, qint64 minutesAgo, const QDateTime &now)
{
    InboxItem item;
    item.id = id;
    item.kind = InboxItem::Kind::question;
    item.job = u"job-"_s + id;
    item.title = u"Which database should the export use, "_s + id + u"?"_s;
    item.text = u"The export can write to the main database or to a copy."_s;
    item.options = {u"The main one"_s, u"A copy"_s};
    item.created = now.addSecs(-60 * minutesAgo);
    return item;
}

// The creation time is a fixed UTC date rather than the clock, so a job doesn't depend on when the
// test runs. The status defaults to running, which the check of the status line's task count
// relies on.
Job job(const QString &id, const QString &title, JobStatus status = JobStatus::running)
{
    Job made;
    made.id = id;
    made.title = title;
    made.agent = u"claude"_s;
    made.status = status;
    made.created = QDateTime(QDate(2026, 3, 1), QTime(11, 0), QTimeZone::utc());
    return made;
}

// The arrow presses that reach the deck's parent (QTest presses a modifier key too).
class KeySpy : public QWidget
{
public:
    QList<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys leave no record, so the length of the list is a count of arrow presses. A key
        // event climbs to this parent when the focused widget and those between ignore it.
        // Releases don't come through here, so one keyClick that nobody takes adds one entry.
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
            keys.append(event->keyCombination());
    }
};

// The home page over a store edited by hand, with the window's state and the answers the
// cards and the composer send recorded instead of reaching a runner. The page stands in a
// parent that hears the keys nobody took.
class HomePageTest : public ::testing::Test
{
protected:
    // The setting is shared by the whole process, so the destructor turns it off again; left on,
    // it would carry over into the next test of the program.
    HomePageTest() { ReduceMotion::shared().setOn(true); }
    ~HomePageTest() override { ReduceMotion::shared().setOn(false); }

    void ask(QList<InboxItem> items)
    {
        // Replaces the whole inbox with the list given. The list comes in by value and is moved
        // on, so a caller can keep its own, set done on one item and call again to take that card
        // away.
        feed.store.edit(FeedArea::inbox, [&](FeedState &state) { state.inbox.items = std::move(items); });
    }

    // Stands in for the runner. The answer is recorded first, then the coroutine may wait at the
    // gate, and after that it may throw, so a test can find the answer in the list while its send
    // is still open. The arguments are taken by value so that they live in the coroutine's frame
    // across the wait. With both failure flags set the transport error wins, and a missing answer
    // is recorded as an empty string.
    QCoro::Task<> answerInbox(QString id, std::optional<QString> answer)
    {
        answers.append({id, answer.value_or(QString())});
        // Counted as the answer lands, before its caller goes on (in the same turn).
        const auto landed = qScopeGuard([this] { ++answersLanded; });
        // The flag is read once, as the answer comes in: clearing it later doesn't free an answer
        // that already waits here, which goes on when the gate signals.
        if (holdAnswers)
            co_await qCoro(&release, &test::Gate::opened);
        if (offlineAnswers)
            throw RunnerTransportError(RunnerTransportError::Reason::unreachable, u"Connection refused"_s);
        if (failAnswers)
            throw Error(u"It isn't waiting for an answer any more."_s);
    }

    // Wires a page to the fixture: sends, new conversations and cancels become entries and counts
    // that a test can compare. The callbacks capture the fixture and the tray and settings are
    // passed as pointers to its members, so the fixture must outlive a page made with them. The
    // date that comes with an inbox answer is dropped and leaves no record.
    HomeComposer composer()
    {
        HomeComposer made;
        made.box.tray = &tray;
        made.box.drafts = &settings;
        made.box.send = [this](const QString &text) { sent.append(text); };
        made.startNew = [this] { ++newConversations; };
        made.cancelTalk = [this] { ++cancels; };
        made.cards.answerInbox = [this](QString id, std::optional<QString> answer, std::optional<QDateTime>) {
            return answerInbox(std::move(id), std::move(answer));
        };
        return made;
    }

    // Builds the page on first use, so a test can fill the store and the tray beforehand, and
    // returns the same page afterwards. The parent is shown and activated because a widget gets
    // the keyboard focus only in an active window. The wait uses EXPECT since ASSERT can't be used
    // in a function that returns a value.
    HomeView &home()
    {
        if (!m_home) {
            m_home = new HomeView(feed.view(), nullptr, nullptr, composer(), &state, &settings, &spy);
            auto *column = new QVBoxLayout(&spy);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(m_home);
            spy.resize(800, 760);
            spy.show();
            spy.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&spy));
        }
        return *m_home;
    }

    // Declared before settings, whose path lies inside it: members are built in the order written
    // and destroyed in reverse, so the folder outlasts the settings that use it.
    QTemporaryDir folder{test::TestHome::path() + u"/home-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture feed;
    Tray tray;
    ChatState state{settings};
    QList<QString> sent;
    int newConversations = 0;
    int cancels = 0;
    QList<std::pair<QString, QString>> answers;
    // Rises when an answer returns or throws, while the answers list grows as soon as one is
    // given; a difference between the two is an answer still held at the gate.
    int answersLanded = 0;
    bool holdAnswers = false;
    bool failAnswers = false;
    bool offlineAnswers = false;
    test::Gate release;
    // Declared after the feed, tray, state and settings, so it is destroyed before them and takes
    // the page, its child, with it while the objects the page was given still exist.
    KeySpy spy;

    // In the page a new window gives Home (994 by 670, less the title bar), the card of `item`
    // shows whole, its answers in view and nothing to scroll; a problem line under it too.
    void expectWholeAtFirstSize(InboxItem item, const QString &screen)
    {
        // failAnswers is set before anything is pressed, so that the one answer given below fails
        // and brings up the problem line; the first round of checks runs before that press, on the
        // plain card. An ASSERT that fails in here ends this helper, not the test that called it.
        ask({std::move(item)});
        failAnswers = true;
        HomeView &view = home();
        spy.resize(994, 670 - int(state.chrome().bar));
        HomeDecisions *deck = view.decisions();
        auto *card = qobject_cast<AnswerCard *>(deck->front());
        ASSERT_NE(card, nullptr);
        // What the checks below look for, as the layout gives it.
        const auto shownWhole = [&](bool problem) {
            // These are the card's buttons; the name hides the fixture's list of recorded answers.
            // visibleRegion leaves out what a scroll area clips or another widget covers, so
            // equality with rect means the whole button can be seen. Asking for at least two keeps
            // all_of from passing on an empty list.
            const QList<OptionPill *> answers = card->findChildren<OptionPill *>();
            const QLabel *line = card->problemLabel();
            return deck->scroll()->verticalScrollBar()->maximum() == 0 && answers.size() >= 2
                && std::all_of(
                       answers.cbegin(), answers.cend(),
                       [](const OptionPill *answer) { return answer->visibleRegion() == QRegion(answer->rect()); })
                && (!problem || (!line->rect().isEmpty() && line->visibleRegion() == QRegion(line->rect())));
        };
        const auto whole = [&](const char *when, bool problem = false) {
            // A wait that times out doesn't end the check: the separate lines after it still run
            // and say which condition failed and on which answer.
            EXPECT_TRUE(waitUntil([&] { return shownWhole(problem); })) << when << ": once laid out";
            EXPECT_EQ(deck->scroll()->verticalScrollBar()->maximum(), 0) << when << ": the card scrolls";
            const QList<OptionPill *> answers = card->findChildren<OptionPill *>();
            EXPECT_GE(answers.size(), 2) << when;
            for (const OptionPill *answer : answers)
                EXPECT_EQ(answer->visibleRegion(), QRegion(answer->rect()))
                    << when << ": " << answer->accessibleName().toStdString();
        };
        whole("asked");
        test::saveScreen(&view, screen);

        // Answered with 1 from the card itself, not from one of its buttons. The refusal leaves
        // the card on the deck, so the second round of checks measures the same card, now with its
        // sentence.
        card->askCard()->setFocus();
        QTest::keyClick(card->askCard(), Qt::Key_1);
        ASSERT_TRUE(waitUntil([&] { return card->problemLabel()->isVisible(); }));
        whole("with a problem line", true);
        EXPECT_EQ(card->problemLabel()->visibleRegion(), QRegion(card->problemLabel()->rect()));
        test::saveScreen(&view, screen + u"-failed"_s);
    }

private:
    // Owned by spy through Qt's parent link, so nothing deletes it here; null until home() is
    // first called.
    HomeView *m_home = nullptr;
};

TEST_F(HomePageTest, WithNoWorkItOffersTheThreeUsualChipsAndAQuietLine)
{
    HomeView &view = home();
    ASSERT_EQ(view.chips().size(), 3);
    EXPECT_EQ(view.chips().at(0)->accessibleName(), u"Review PR"_s);
    EXPECT_EQ(view.chips().at(1)->accessibleName(), u"Issues"_s);
    EXPECT_EQ(view.chips().at(2)->accessibleName(), u"Tasks"_s);
    EXPECT_EQ(view.chipsArea()->accessibleName(), u"Your tasks"_s);
    EXPECT_EQ(view.statusLine()->text(), u"All quiet. Give me something to work on"_s);
    EXPECT_EQ(view.decisions()->height(), 0) << "no card takes no space";
    EXPECT_EQ(view.box()->accessibleName(), u"Message Talvo"_s);
    EXPECT_EQ(view.stage()->stage()->accessibleName(), u"Talvo"_s);
    test::saveScreen(&view, u"home-empty"_s);

    // A chip opens its group as the only step; showEverything adds Routines.
    view.chips().at(1)->click();
    // The whole list is compared, not just its last entry, so a step left over or added twice
    // would fail.
    EXPECT_EQ(state.trail().steps, QList<WindowStep>{WindowStep::groupOf({WorkType::Kind::issues})});
    settings.setValue(u"showEverything"_s, true);
    // Polled, so the test holds whether the chips are rebuilt at once or in a later turn.
    ASSERT_TRUE(waitUntil([&] { return view.chips().size() == 4; }));
    EXPECT_EQ(view.chips().at(3)->accessibleName(), u"Routines"_s);

    // Work that needs the user counts in the line and marks its chip.
    state.setTrail({});
    // Both jobs take the default running status and the inbox is empty, so the line counts 2 and
    // says that nothing needs the user. The trail is emptied just above because the chip's click
    // had left the page on a group.
    Job waiting = job(u"a"_s, u"Fix the export"_s);
    feed.store.resetJobs({waiting, job(u"b"_s, u"Ship the page"_s)});
    ASSERT_TRUE(waitUntil([&] { return view.statusLine()->text() == u"2 running tasks \u00B7 nothing needs you"_s; }));
}

TEST_F(HomePageTest, OneCardShowsNoPagerAndTheArrowsPassThrough)
{
    ask({question(u"q1"_s, 5, feed.now)});
    HomeView &view = home();
    HomeDecisions *deck = view.decisions();
    ASSERT_EQ(deck->cards().size(), 1);
    EXPECT_EQ(deck->previousButton(), nullptr);
    EXPECT_EQ(deck->nextButton(), nullptr);
    EXPECT_EQ(deck->counter()->text(), u"1/1"_s);
    EXPECT_EQ(deck->counter()->accessibleName(), u"1 of 1"_s);
    EXPECT_EQ(deck->accessibleName(), u"Needs you"_s);
    // These tests know two sizes of the stage: 280 by 220 while the deck is empty, 200 by 150 once
    // it holds a card.
    EXPECT_EQ(view.stage()->stage()->size(), QSize(200, 150)) << "a decision shrinks the stage";
    test::saveScreen(&view, u"home-one-decision"_s);

    auto *card = qobject_cast<AnswerCard *>(deck->front());
    ASSERT_NE(card, nullptr);
    // The deck's header names the task and opens it, set off by its hairline; the card under
    // it repeats neither.
    ASSERT_NE(card->head(), nullptr);
    EXPECT_TRUE(card->head()->isAncestorOf(deck->openTaskButton()));
    EXPECT_EQ(card->head()->line()->palette().color(QPalette::Window), Palette::white05);
    EXPECT_EQ(card->askCard()->content().source, std::nullopt);
    EXPECT_FALSE(card->askCard()->content().onOpen);
    // Counted over the visible widgets of the whole deck, so a second way to open the task, in the
    // header or in the card, would make this 2. Hidden widgets add nothing.
    qsizetype opens = 0;
    for (const QWidget *shown : deck->findChildren<QWidget *>())
        opens += shown->isVisible() && shown->accessibleName().startsWith(u"Open task"_s) ? 1 : 0;
    EXPECT_EQ(opens, 1);
    card->askCard()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), card->askCard());
    // A lone card has no neighbour to step to, so the press must climb from the card through the
    // deck and the page to the parent, where it makes one entry.
    QTest::keyClick(card->askCard(), Qt::Key_Right);
    EXPECT_EQ(spy.keys.size(), 1) << "one card: the arrow is not the deck's";
}

TEST_F(HomePageTest, ArrowsStepWithTwoCardsAndShiftedOnesReachTheParent)
{
    ask({question(u"q1"_s, 5, feed.now), question(u"q2"_s, 4, feed.now)});
    HomeDecisions *deck = home().decisions();
    ASSERT_NE(deck->nextButton(), nullptr);
    EXPECT_EQ(deck->previousButton()->toolTip(), u"Previous (\u2190)"_s);
    EXPECT_EQ(deck->nextButton()->toolTip(), u"Next (\u2192)"_s);
    EXPECT_EQ(deck->previousButton()->accessibleName(), u"Previous"_s);
    EXPECT_EQ(deck->nextButton()->accessibleName(), u"Next"_s);

    // From the pager's button, which would otherwise move the focus with the arrow.
    deck->nextButton()->setFocus();
    QTest::keyClick(deck->nextButton(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return deck->shownIndex() == 1; }));
    EXPECT_EQ(deck->place().id, u"runner/q2"_s);
    // While the old card leaves, exit says next; the end of the test waits for it to go back to
    // lift.
    EXPECT_EQ(deck->exit(), HomeStack::Exit::next);
    EXPECT_TRUE(spy.keys.isEmpty()) << "the deck took the arrow";
    ASSERT_TRUE(waitUntil([&] { return deck->focusRequests() == 1; })) << "the keys go into the new card";

    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused && deck->isAncestorOf(focused));
    // Both presses carry a modifier, so the deck must leave them alone: the index stays at 1 and
    // the parent gets the two arrows in the order pressed. They start from whatever widget took
    // the focus in the new card, so they pass through the deck on their way up.
    QTest::keyClick(focused, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(focused, Qt::Key_Right, Qt::KeypadModifier);
    test::spinFor(std::chrono::milliseconds(0)); // a step the deck took moves a turn after the press
    EXPECT_EQ(deck->shownIndex(), 1);
    EXPECT_EQ(spy.keys, (QList<QKeyCombination>{Qt::ShiftModifier | Qt::Key_Right, Qt::KeypadModifier | Qt::Key_Right}))
        << "shifted and keypad arrows are someone else's";
    ASSERT_TRUE(waitUntil([&] { return deck->exit() == HomeStack::Exit::lift; })) << "the exit settles";
}

TEST_F(HomePageTest, AnsweringShowsTheNextCardAtTheSameIndexAndTheLastGivesTheFirst)
{
    QList<InboxItem> items;
    // The ages run from 9 minutes down to 5, so q1 is the oldest and the deck's order is q1 to q5.
    for (int i = 1; i <= 5; ++i)
        items.append(question(u"q"_s + QString::number(i), 10 - i, feed.now));
    ask(items);
    HomeDecisions *deck = home().decisions();
    // Two steps from index 0 lead to index 2, which the counter, counting from 1, shows as 3/5.
    deck->step(+1);
    deck->step(+1);
    ASSERT_TRUE(waitUntil([&] { return deck->shownIndex() == 2; }));
    EXPECT_EQ(deck->counter()->text(), u"3/5"_s);
    ASSERT_TRUE(waitUntil([&] { return !deck->isMoving(); }));
    test::saveScreen(&home(), u"home-three-decisions"_s);

    // items[2] is q3, the card shown. With it gone the deck holds q1, q2, q4 and q5, so the same
    // index 2 now gives q4 and the counter reads 3/4.
    items[2].done = feed.now;
    ask(items);
    EXPECT_EQ(deck->shownIndex(), 2);
    EXPECT_EQ(deck->place().id, u"runner/q4"_s);
    EXPECT_EQ(deck->counter()->text(), u"3/4"_s);

    // Back to q2 at index 1, then twice forward to q5 at index 3, the last of four. Once q5 is
    // done three cards are left, index 3 lies past the end, and the deck goes to index 0, which is
    // q1.
    deck->step(-1);
    ASSERT_TRUE(waitUntil([&] { return deck->shownIndex() == 1; }));
    deck->step(+1);
    deck->step(+1);
    ASSERT_TRUE(waitUntil([&] { return deck->place().id == u"runner/q5"_s; }));
    items[4].done = feed.now;
    ask(items);
    EXPECT_EQ(deck->place().id, u"runner/q1"_s) << "past the end, the first";
    EXPECT_EQ(deck->shownIndex(), 0);
}

// An answer given with Space that takes its card away hands the keys to the next card.
TEST_F(HomePageTest, SpaceOnAnAnswerHandsTheKeysToTheNextCard)
{
    QList<InboxItem> items{question(u"q1"_s, 5, feed.now), question(u"q2"_s, 4, feed.now)};
    ask(items);
    HomeDecisions *deck = home().decisions();
    auto *card = qobject_cast<AnswerCard *>(deck->front());
    ASSERT_NE(card, nullptr);
    ASSERT_FALSE(card->askCard()->pills().isEmpty());
    // A QPointer because the card and its buttons may be deleted once the answer takes them off
    // the deck; it turns null then, where a plain pointer would dangle.
    QPointer<OptionPill> pill = card->askCard()->pills().constFirst();
    pill->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pill->hasFocus());

    // Held at the gate, the answer is recorded while its send is still open. The item is marked
    // done before the gate opens, so the focus has to be handed on although the answered card has
    // left the front before its own send returned.
    holdAnswers = true;
    QTest::keyClick(pill, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; })) << "Space answers";
    items[0].done = feed.now;
    ask(items);
    release.open();
    ASSERT_EQ(deck->place().id, u"runner/q2"_s);
    auto *next = qobject_cast<AnswerCard *>(deck->front());
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(waitUntil([&] { return next->askCard()->hasFocus(); })) << "the next card takes the keys";
    ASSERT_TRUE(waitUntil([&] { return !deck->isMoving(); })); // the answered card's exit ends
    // One more turn, then the same question again: the keys must still be with the next card after
    // the old one has gone, not just have passed through it.
    test::spinFor(std::chrono::milliseconds(0));
    EXPECT_TRUE(next->askCard()->hasFocus());
    test::saveScreen(&home(), u"home-answered-next-focused"_s);
}

// An answer taken from the keys moves the focus once, straight to the next card, which reads
// first what was answered: no control on the way takes the focus to be read aloud. Once the
// keys leave it, the card reads as itself.
TEST_F(HomePageTest, AnAnswerMovesTheFocusOnceToTheNextCardWhichSaysWhatWasAnswered)
{
    QList<InboxItem> items{question(u"q1"_s, 5, feed.now), question(u"q2"_s, 4, feed.now)};
    ask(items);
    HomeDecisions *deck = home().decisions();
    auto *card = qobject_cast<AnswerCard *>(deck->front());
    ASSERT_NE(card, nullptr);
    // The spoken name gives the title, the place in the deck and the kind, in that order. With two
    // cards the first is 1 of 2.
    EXPECT_TRUE(card->askCard()->accessibleName().startsWith(
        u"Which database should the export use, q1?, 1 of 2, Question: "_s))
        << card->askCard()->accessibleName().toStdString();
    QPointer<OptionPill> pill = card->askCard()->pills().constFirst();
    pill->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pill->hasFocus());

    // Starts listening after the button has the focus, so the setup isn't counted and the move
    // caused by the answer must be the one entry.
    test::FocusLog moves;
    holdAnswers = true;
    QTest::keyClick(pill, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    items[0].done = feed.now;
    // The recorded answer, "The main one", goes back into the item along with done; those are the
    // words the next card is expected to read out first.
    items[0].answer = answers.constFirst().second;
    ask(items);
    release.open();
    auto *next = qobject_cast<AnswerCard *>(deck->front());
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(waitUntil([&] { return next->askCard()->hasFocus() && !deck->isMoving(); }));
    // What the page queued as the card changed has run: the focus stays.
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    // A zero timer lets one round of queued work run; the second covers work that the first round
    // queued in its turn.
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    ASSERT_EQ(moves.moves().size(), 1) << moves.told().join(u'\n').toStdString();
    EXPECT_EQ(moves.moves().constFirst().to, next->askCard());
    const QString said = moves.moves().constFirst().name;
    EXPECT_TRUE(said.startsWith(u"You chose: The main one \u00B7 "_s)) << said.toStdString();
    // It says 1 of 1, not 2 of 2: q1 has left the deck, so q2 is the one card in it.
    EXPECT_TRUE(said.contains(u"Which database should the export use, q2?, 1 of 1, Question: "_s))
        << said.toStdString();

    deck->openTaskButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(next->askCard()->accessibleName().startsWith(u"Which database should the export use, q2?, 1 of 1"_s))
        << next->askCard()->accessibleName().toStdString();

    // The last card answered leaves the deck empty: the focus still moves once.
    pill = next->askCard()->pills().constFirst();
    pill->setFocus(Qt::TabFocusReason);
    // A fresh log, so the first answer's move and the ones made to come back to this button stay
    // out of the count. holdAnswers is still on, so this answer waits at the gate as well, until
    // release.open() is called the second time.
    test::FocusLog last;
    QTest::keyClick(pill, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    items[1].done = feed.now;
    items[1].answer = answers.constLast().second;
    ask(items);
    release.open();
    // Waits for some widget to have the focus too, since a moment with none would look finished
    // too early. Which widget gets the keys isn't fixed here, just that it takes one move to get
    // there.
    ASSERT_TRUE(waitUntil([&] { return deck->cards().isEmpty() && QApplication::focusWidget(); }));
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    ASSERT_TRUE(test::passTimer(std::chrono::milliseconds(0)));
    EXPECT_EQ(last.moves().size(), 1) << last.told().join(u'\n').toStdString();
}

// A failed answer's sentence grows the card: it shows whole, above the cards stacked behind.
TEST_F(HomePageTest, AFailedAnswersSentenceShowsWholeUnderItsCard)
{
    // Three questions put two cards behind the one answered, where they could cover the sentence
    // as the card grows.
    ask({question(u"q1"_s, 5, feed.now), question(u"q2"_s, 4, feed.now), question(u"q3"_s, 3, feed.now)});
    failAnswers = true;
    HomeDecisions *deck = home().decisions();
    auto *card = qobject_cast<AnswerCard *>(deck->front());
    ASSERT_NE(card, nullptr);
    card->askCard()->setFocus();
    QTest::keyClick(card->askCard(), Qt::Key_1);
    QLabel *problem = card->problemLabel();
    ASSERT_TRUE(waitUntil([&] { return problem->isVisible(); }));
    EXPECT_EQ(problem->text(), u"It isn't waiting for an answer any more."_s);
    // isVisible stays true for a label that another widget covers or a scroll area clips, so the
    // region that can be drawn is compared with the full label.
    ASSERT_TRUE(waitUntil([&] { return problem->visibleRegion() == QRegion(problem->rect()); }))
        << "drawn " << problem->visibleRegion().boundingRect().height() << " of " << problem->height() << " px";
    // Mapped to the page so that the label and the chips are measured in the same coordinates;
    // each chip must start below the label's lower edge.
    const QPoint top = problem->mapTo(&home(), QPoint());
    for (const QWidget *chip : home().chips())
        EXPECT_GT(chip->mapTo(&home(), QPoint()).y(), top.y() + problem->height()) << "the chips come after";
    test::saveScreen(&home(), u"home-answer-failed"_s);
}

// In the page a new window gives Home (994 by 670, less the title bar), a review request's
// card shows whole, its answers in view and nothing to scroll; a problem line under it too.
TEST_F(HomePageTest, AReviewRequestShowsWholeInTheWindowsFirstSize)
{
    // Starts from question() for the id, job and age, then replaces what the card shows. The long
    // text is the point: it is what could push the two answers out of view.
    InboxItem review = question(u"r1"_s, 5, feed.now);
    review.kind = InboxItem::Kind::start;
    review.title = u"Review brindle/talvo#42: retry the upload with backoff"_s;
    review.text = u"Mara asks for a review of the upload retry before Friday's release. It touches the "
                  u"uploader, its tests and the settings sheet, adds a backoff of up to a minute between "
                  u"tries and a line in the sheet that says when the next one comes. The CI run is green "
                  u"and the branch is up to date with main."_s;
    review.options = {u"Start"_s, u"Cancel"_s};
    expectWholeAtFirstSize(review, u"home-review-request"_s);
}

// The same with a chip over the box, which takes room from the card: an out-of-reviews card.
TEST_F(HomePageTest, AnOutOfReviewsCardShowsWholeOverAChipInTheWindowsFirstSize)
{
    InboxItem outOfReviews = question(u"o1"_s, 5, feed.now);
    outOfReviews.kind = InboxItem::Kind::review;
    outOfReviews.title = u"Fix the flaky upload retry"_s;
    outOfReviews.text = u"The reviewer still asks for changes after three rounds: the retry test sleeps for real "
                        u"and the backoff ignores the server's Retry-After header."_s;
    outOfReviews.options = {u"One more round"_s, u"Merge as it is"_s, u"Stop"_s};
    // Put in the tray before the helper builds the page, so the chip is there from the first
    // layout. The line after the helper makes sure that the chip row was really shown; without
    // that the test could pass with a card that had the whole room to itself.
    tray.setItems({{Attachment::Kind::screenshot, u"/tmp/screenshot-3fa94c.png"_s}});
    expectWholeAtFirstSize(outOfReviews, u"home-out-of-reviews-chip"_s);
    EXPECT_TRUE(home().box()->chipRow()->isVisible());
}

// A sentence that said the runner was out of reach goes once the feed is live again; the
// runner's own refusal stays until the next answer.
TEST_F(HomePageTest, AnOfflineSentenceGoesWhenTheRunnerIsLiveAgain)
{
    // stays says whether the sentence outlives the return of the connection. In the first case the
    // send throws with "Connection refused", yet the card must show the out-of-reach sentence and
    // not that text.
    const struct
    {
        const char *name;
        bool offline;
        QString sentence;
        bool stays;
    } cases[] = {
        {"out of reach", true, u"Talvo can't reach the runner."_s, false},
        {"refused", false, u"It isn't waiting for an answer any more."_s, true},
    };
    ask({question(u"q1"_s, 5, feed.now)});
    HomeDecisions *deck = home().decisions();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set offline anew in each case: the case before ended with a live connection, and the
        // change from offline to live is what should take the sentence away or leave it.
        feed.store.edit(FeedArea::runner, [](FeedState &held) {
            held.runner.connection = RunnerConnection::offline(u"Talvo can't reach the runner."_s);
        });
        // Exactly one of the two flags is on in each case, so the order in which answerInbox looks
        // at them makes no difference here.
        offlineAnswers = c.offline;
        failAnswers = !c.offline;
        auto *card = qobject_cast<AnswerCard *>(deck->front());
        ASSERT_NE(card, nullptr);
        card->askCard()->setFocus();
        QTest::keyClick(card->askCard(), Qt::Key_1);
        ASSERT_TRUE(waitUntil([&] { return card->problemLabel()->isVisible(); }));
        EXPECT_EQ(card->problemLabel()->text(), c.sentence);
        if (c.offline)
            test::saveScreen(&home(), u"home-answer-offline"_s);

        feed.store.edit(FeedArea::runner, [](FeedState &held) { held.runner.connection = RunnerConnection::live(); });
        QCoreApplication::processEvents();
        // Taken from the deck again, since the edit may have changed what stands at the front. The
        // label and the state are both checked, so a sentence that is hidden but still held would
        // fail.
        card = qobject_cast<AnswerCard *>(deck->front());
        EXPECT_EQ(card->problemLabel()->isVisible(), c.stays);
        EXPECT_EQ(card->state().problem.has_value(), c.stays);
    }
}

// A long message grows the box only as far as the page has room: its row with "+", the gauge
// and send stays in the page, with or without cards above, and the text scrolls inside.
TEST_F(HomePageTest, ALongMessageLeavesTheSendRowInThePage)
{
    // Two short windows in which the cards and the box compete for the height, then a tall one
    // where no card takes room.
    const struct
    {
        const char *name;
        int height;
        bool cards;
    } cases[] = {
        {"the trial's window, cards waiting", 640, true},
        {"a short window, cards waiting", 520, true},
        {"a tall window, nothing waiting", 900, false},
    };
    QString words;
    // The sentence is 51 characters long: 98 of them make 4,998, still under the limit, so the
    // loop adds a 99th and stops at 5,049.
    while (words.size() < 5000)
        words += u"The upload retry gives up too early on slow links; "_s;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ask(c.cards ? QList<InboxItem>{question(u"q1"_s, 5, feed.now), question(u"q2"_s, 4, feed.now)}
                    : QList<InboxItem>{});
        HomeView &view = home();
        spy.resize(800, c.height);
        view.box()->setText(words);
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] {
            // The box is mapped into the page and must lie wholly inside it, so a row of buttons
            // pushed below the lower edge would fail the wait.
            const QRect box(view.box()->mapTo(&view, QPoint()), view.box()->size());
            return view.rect().contains(box);
        })) << "the box ends at "
            << view.box()->mapTo(&view, QPoint()).y() + view.box()->height() << " of " << view.height();
        // Guards the test itself: a box that had stayed at one row would fit the page without
        // showing that its growth is held back.
        EXPECT_GT(view.box()->height(), 2 * BoxMetrics::button) << "it grew past one row";
        EXPECT_TRUE(view.box()->sendSlot()->isVisible());
        if (c.cards)
            test::saveScreen(&view, u"home-long-message"_s);
        // Emptied so that the next case has the box grow again from nothing, at its own height and
        // with its own cards.
        view.box()->setText(QString());
    }
}

// A 5,000-character message at the window's first size shows at least three lines; with the
// window maximised the box grows only into the room the card leaves, and the card keeps its
// answers in view. At either size the card keeps at least its least height.
TEST_F(HomePageTest, ALongMessageShowsThreeLinesAndLeavesTheCardItsAnswers)
{
    // cardWhole asks that the card need no scrolling. At the first size it may scroll, so this
    // isn't demanded there, but the answers must show whole in both cases.
    const struct
    {
        const char *name;
        QSize window;
        bool cardWhole;
        QString screen;
    } cases[] = {
        {"the window's first size", {994, 670}, false, u"home-long-message-first-size"_s},
        {"maximised", {1600, 1000}, true, u"home-long-message-maximised"_s},
    };
    InboxItem failed = question(u"f1"_s, 5, feed.now);
    failed.kind = InboxItem::Kind::failed;
    failed.title = u"The nightly export failed"_s;
    failed.text = u"The export stopped at the orders table: the copy ran out of disk space after 40 minutes. "
                  u"Free some space on the build machine, then try again, or dismiss it until tomorrow."_s;
    failed.options = {u"Try again"_s, u"Dismiss"_s};
    ask({failed});
    QString words;
    while (words.size() < 5000)
        words += u"The upload retry gives up too early on slow links; "_s;
    HomeView &view = home();
    // Set once, before the sizes change, so the same full box is resized under both cases.
    view.box()->setText(words);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spy.resize(c.window.width(), c.window.height() - int(state.chrome().bar));
        CappedScroll *card = view.decisions()->scroll();
        // Once the page is laid out at its new size.
        EXPECT_TRUE(waitUntil([&] {
            if (view.size() != spy.size())
                return false; // the old size's layout
            const QRect box(view.box()->mapTo(&view, QPoint()), view.box()->size());
            const QList<OptionPill *> answers = card->findChildren<OptionPill *>();
            // The card is held to the smaller of leastRoom and its own content, so a short card
            // isn't asked to fill the room. Were leastRoom 100, a card with 60 px of content would
            // need 60 and one with 300 would need 100.
            return view.rect().contains(box)
                && view.box()->editor()->height() >= HomeView::minimumLines * ComposerEditor::lineHeight
                && card->height() >= std::min(HomeDecisions::leastRoom, card->contentHeight(card->width()))
                && (!c.cardWhole
                    || (card->verticalScrollBar()->maximum() == 0 && answers.size() >= 2
                        && std::all_of(answers.cbegin(), answers.cend(), [](const OptionPill *answer) {
                               return answer->visibleRegion() == QRegion(answer->rect());
                           })));
        }));
        // Measured afresh after the wait, so that a timeout is followed by the line that names the
        // rule broken and the numbers behind it.
        const QRect box(view.box()->mapTo(&view, QPoint()), view.box()->size());
        EXPECT_TRUE(view.rect().contains(box)) << "the box ends at " << box.bottom() << " of " << view.height();
        EXPECT_GE(view.box()->editor()->height(), HomeView::minimumLines * ComposerEditor::lineHeight);
        const int whole = card->contentHeight(card->width());
        EXPECT_GE(card->height(), std::min(HomeDecisions::leastRoom, whole)) << "the card's least height";
        test::saveScreen(&view, c.screen);
        // Try again and Dismiss show whole at either size, the card scrolled or not.
        const QList<OptionPill *> answers = card->findChildren<OptionPill *>();
        EXPECT_GE(answers.size(), 2);
        for (const OptionPill *answer : answers)
            EXPECT_EQ(answer->visibleRegion(), QRegion(answer->rect())) << answer->accessibleName().toStdString();
        if (c.cardWhole) {
            EXPECT_EQ(card->verticalScrollBar()->maximum(), 0) << "the card scrolls";
        }
    }
    view.box()->setText(QString());
}

// A card longer than the room the window's first size leaves it, shown by "›", "‹", the arrow
// key or the answer to the card before: it comes in at its top, the header and the pager in
// view, with the keys, and the ring around it crosses none of the words of the card.
TEST_F(HomePageTest, ACardShownByThePagerOrAnAnswerStartsAtItsTop)
{
    // Six copies of the sentence make each card taller than its room, which the wait for a scroll
    // range in the loop confirms. The ages, 9 minutes down to 6, put q1 in front.
    QList<InboxItem> items;
    for (int i = 1; i <= 4; ++i) {
        InboxItem item = question(u"q"_s + QString::number(i), 10 - i, feed.now);
        item.title = u"Review request "_s + QString::number(i) + u": retry the upload with backoff"_s;
        for (int line = 0; line < 6; ++line)
            item.text += u"It touches the uploader, its tests and the settings sheet, and adds a backoff of up "_s
                         u"to a minute between tries. "_s;
        items.append(item);
    }
    ask(items);
    HomeView &view = home();
    spy.resize(994, 670 - int(state.chrome().bar));
    HomeDecisions *deck = view.decisions();
    // The same scroll bar is used for the whole loop while the cards change, so the position of
    // one card would carry over to the next unless the deck sets it back.
    QScrollBar *scrolled = deck->scroll()->verticalScrollBar();

    enum class Way { next, previous, arrow, answer };
    // The cases follow on from one another, so their order matters: q1 to q2, to q3, back to q2,
    // on to q3, and then q3 is answered. That leaves q1, q2 and q4, where q3's old index 2 holds
    // q4.
    const struct
    {
        const char *name;
        Way way;
        QString shown; // the card that comes in
    } cases[] = {
        {"› clicked", Way::next, u"runner/q2"_s},
        {"› clicked again", Way::next, u"runner/q3"_s},
        {"‹ clicked", Way::previous, u"runner/q2"_s},
        {"the right arrow", Way::arrow, u"runner/q3"_s},
        {"the card before answered", Way::answer, u"runner/q4"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *before = qobject_cast<AnswerCard *>(deck->front());
        ASSERT_NE(before, nullptr);
        // Read down to its answers first, as a user would before moving on.
        ASSERT_TRUE(waitUntil([&] { return scrolled->maximum() > 0; })) << "the card fits: nothing to show";
        // Starting from the bottom is what gives the later check for 0 its meaning: with the bar
        // left at the top it would pass even if nothing reset it.
        scrolled->setValue(scrolled->maximum());
        switch (c.way) {
        case Way::next:
            QTest::mouseClick(deck->nextButton(), Qt::LeftButton);
            break;
        case Way::previous:
            QTest::mouseClick(deck->previousButton(), Qt::LeftButton);
            break;
        case Way::arrow:
            before->askCard()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(before->askCard(), Qt::Key_Right);
            break;
        case Way::answer: {
            before->askCard()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(before->askCard(), Qt::Key_1);
            // This is the one case that answers, so the list is empty until now. Recording an
            // answer doesn't change the store, so the test marks the item done itself. It finds
            // the item through the deck's id, which is the item's own id after "runner/".
            ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
            for (InboxItem &item : items)
                if (u"runner/"_s + item.id == deck->place().id)
                    item.done = feed.now;
            ask(items);
            break;
        }
        }
        ASSERT_TRUE(waitUntil([&] { return deck->place().id == c.shown; }));
        auto *card = qobject_cast<AnswerCard *>(deck->front());
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(waitUntil([&] { return card->askCard() && card->askCard()->hasFocus(); }))
            << "the keys go into the new card";
        ASSERT_TRUE(waitUntil([&] { return !deck->isMoving(); }));
        QCoreApplication::processEvents();

        EXPECT_EQ(scrolled->value(), 0) << "the card starts scrolled down";
        // A bar at 0 doesn't prove that the header can be seen, so the counter and its buttons are
        // checked for clipping as well.
        const QList<const QWidget *> pager{deck->counter(), deck->previousButton(), deck->nextButton(),
                                           deck->openTaskButton()};
        for (const QWidget *header : pager)
            EXPECT_EQ(header->visibleRegion(), QRegion(header->rect())) << header->accessibleName().toStdString();

        // The ring is drawn just inside its halo: a word lies wholly inside the ring or wholly
        // outside it.
        const QList<FocusHalo *> halos = card->findChildren<FocusHalo *>();
        // A card can hold more than one halo, so the ring is taken to be the visible one. With
        // none visible, the ASSERT below stops the test before the iterator is read.
        const auto ring =
            std::find_if(halos.cbegin(), halos.cend(), [](const FocusHalo *halo) { return halo->isVisible(); });
        ASSERT_NE(ring, halos.cend()) << "no ring around the card that has the keys";
        const QRect outer((*ring)->mapTo(card, QPoint()), (*ring)->size());
        // Rounded up so that a fractional width still covers its last pixel: 2.5 would give a band
        // of 3. A ring of 100 by 50 at 0,0 then has an inner area of 94 by 44 at 3,3. A label
        // starting at 2 would fail, since it meets the outer rectangle without lying in the inner
        // one.
        const int band = int(std::ceil(Metrics::focusRingWidth));
        const QRect inner = outer.adjusted(band, band, -band, -band);
        // The words of a card are looked for in three widget types. Other widgets are passed over,
        // since the rule is about text, and hidden ones have nothing for the ring to cross.
        for (const QWidget *words : card->findChildren<QWidget *>()) {
            if (!words->isVisible()
                || !(qobject_cast<const QLabel *>(words) || qobject_cast<const TextBlock *>(words)
                     || qobject_cast<const FadeTruncated *>(words)))
                continue;
            const QRect place(words->mapTo(card, QPoint()), words->size());
            EXPECT_TRUE(!outer.intersects(place) || inner.contains(place))
                << "the ring at " << outer.top() << "," << outer.left() << " crosses "
                << words->accessibleName().toStdString() << " at " << place.top() << "," << place.left();
        }
    }
    test::saveScreen(&view, u"home-next-card-at-its-top"_s);
}

// A 5,000-character message in the box at the window's first size, maximised, restored and
// maximised again: the box shows whole lines, never a part of one cut through its letters.
TEST_F(HomePageTest, ALongMessageShowsWholeLinesAtEverySize)
{
    InboxItem failed = question(u"f1"_s, 5, feed.now);
    failed.kind = InboxItem::Kind::failed;
    failed.title = u"The nightly export failed"_s;
    failed.text = u"The export stopped at the orders table: the copy ran out of disk space after 40 minutes."_s;
    failed.options = {u"Try again"_s, u"Dismiss"_s};
    ask({failed});
    QString words;
    while (words.size() < 5000)
        words += u"The upload retry gives up too early on slow links; "_s;
    HomeView &view = home();
    view.box()->setText(words);
    const int bar = int(state.chrome().bar);
    const QSize first(994, 670 - bar);
    const QSize maximised(1600, 1000 - bar);
    // Each size comes twice, and the second time the page has already been both small and large,
    // so a height kept from the size before would show.
    for (const QSize &size : {first, maximised, first, maximised}) {
        SCOPED_TRACE(testing::Message() << size.width() << "×" << size.height());
        spy.resize(size); // within the least size the page asks for
        ASSERT_TRUE(waitUntil([&] { return view.size() == spy.size(); }));
        // Every layout request the new size brings, and those they bring in turn.
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const ComposerEditor *editor = view.box()->editor();
        // A remainder means a line cut by the lower edge: with lines of 20 px, a height of 60
        // shows three whole ones and 70 shows half of a fourth. The scroll position is held to the
        // same rule, because an offset of 10 would cut the line at the top.
        EXPECT_EQ(editor->height() % ComposerEditor::lineHeight, 0)
            << "the box shows a part of a line: " << editor->height() << " px";
        EXPECT_EQ(editor->verticalScrollBar()->value() % ComposerEditor::lineHeight, 0)
            << "the box's first line shows in part";
        EXPECT_GE(editor->height(), HomeView::minimumLines * ComposerEditor::lineHeight);
    }
    view.box()->setText(QString());
}

// In the window at its first size with a 5,000-character message in the box, a failed card's
// Try again and Dismiss show whole or come whole into view when scrolled to, and the box shows
// whole lines; maximised and restored, the window lays its first size out as it did before.
TEST_F(HomePageTest, TheDeckAndTheBoxKeepOneLayoutPerSizeThroughMaximiseAndRestore)
{
    InboxItem failed = question(u"f1"_s, 5, feed.now);
    failed.kind = InboxItem::Kind::failed;
    failed.title = u"The nightly export failed"_s;
    failed.text = u"The export stopped at the orders table: the copy ran out of disk space after 40 minutes. "
                  u"Free some space on the build machine, then try again, or dismiss it until tomorrow."_s;
    failed.options = {u"Try again"_s, u"Dismiss"_s};
    ask({failed});
    QString words;
    while (words.size() < 5000)
        words += u"The upload retry gives up too early on slow links; "_s;
    // Uses the whole chat view instead of the fixture's parent, so the page gets the room that the
    // window really leaves it. The plain label from the lambda fills in for content that this test
    // doesn't look at.
    ChatView window(
        state, feed.view(), {}, settings, [](ChatState &) { return new QLabel; }, nullptr, nullptr, composer());
    window.setMinimumSize(ChatWindow::minimumSize); // as the window sets it
    window.resize(ChatWindow::defaultSize);
    window.show();
    // Exposed is enough here, where other tests wait for an active window: no key is pressed and
    // no focus is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    HomeView &view = *window.home();
    view.box()->setText(words);
    CappedScroll *card = view.decisions()->scroll();

    // Where the card, its answers and the box stand in the window, the card at its top.
    struct Layout
    {
        QRect card;
        QList<QRect> answers;
        QRect box;
        int editor = 0;
        // Compares the card, the answers in order, the box and the editor's height, so a shift of
        // one pixel in one of them counts as another layout.
        bool operator==(const Layout &) const = default;
    };
    const auto laidOut = [&] {
        Layout shown;
        // Back to the top first: the loop over the steps scrolls the card to its answers, and
        // their places in the window depend on the scroll position.
        card->verticalScrollBar()->setValue(0);
        shown.card = QRect(card->mapTo(&window, QPoint()), card->size());
        for (const OptionPill *answer : card->findChildren<OptionPill *>())
            shown.answers.append(QRect(answer->mapTo(&window, QPoint()), answer->size()));
        shown.box = QRect(view.box()->mapTo(&window, QPoint()), view.box()->size());
        shown.editor = view.box()->editor()->height();
        return shown;
    };
    const QSize first = ChatWindow::defaultSize;
    const QSize maximised(1600, 1000);
    // Empty until the first step fills it. That step then compares the layout with itself, so the
    // real comparisons are the two restored steps.
    std::optional<Layout> atFirst;
    const struct
    {
        const char *name;
        QSize size;
    } steps[] = {
        {"the first size", first},      {"maximised", maximised},  {"restored", first},
        {"maximised again", maximised}, {"restored again", first},
    };
    for (const auto &[name, size] : steps) {
        SCOPED_TRACE(name);
        window.resize(size);
        ASSERT_TRUE(waitUntil([&] { return window.size() == size; }));
        // Every layout request the new size brings, and those they bring in turn.
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        // Page, card and box are all taken in the window's coordinates, which lets them be tested
        // against one another directly.
        const QRect page(view.mapTo(&window, QPoint()), view.size());
        const Layout shown = laidOut();
        EXPECT_TRUE(page.contains(shown.card)) << "the card's area passes the page";
        EXPECT_TRUE(page.contains(shown.box)) << "the box passes the page";
        EXPECT_FALSE(shown.card.intersects(shown.box)) << "the card and the box overlap";
        EXPECT_EQ(shown.editor % ComposerEditor::lineHeight, 0) << "the box shows a part of a line";
        EXPECT_GE(shown.editor, HomeView::minimumLines * ComposerEditor::lineHeight);
        const QList<OptionPill *> answers = card->findChildren<OptionPill *>();
        ASSERT_GE(answers.size(), 2);
        for (OptionPill *answer : answers) {
            // With margins of 0 the area scrolls just far enough to bring the answer in, so one
            // taller than the space left for the card would still be cut and fail. The layout was
            // recorded before this scrolling begins.
            card->ensureWidgetVisible(answer, 0, 0);
            EXPECT_EQ(answer->visibleRegion(), QRegion(answer->rect()))
                << answer->accessibleName().toStdString() << " is cut, scrolled to";
        }
        if (size == first) {
            if (!atFirst)
                atFirst = shown;
            EXPECT_TRUE(shown == *atFirst)
                << "the card stood at " << atFirst->card.top() << "+" << atFirst->card.height() << ", now at "
                << shown.card.top() << "+" << shown.card.height() << "; the box at " << atFirst->box.top() << "+"
                << atFirst->box.height() << ", now at " << shown.box.top() << "+" << shown.box.height();
        }
        // Named by the width alone, so a size met again saves under the name it had before.
        test::saveScreen(&window, u"home-long-message-"_s + QString::number(size.width()));
    }
    view.box()->setText(QString());
}

// The ring around the deck's card that has the keys touches none of its words, at its rounded
// corners neither: none of the ring's pixels lies over a label of the card.
TEST_F(HomePageTest, TheRingAroundTheDecksCardTouchesNoneOfItsWords)
{
    // A permission and a question give the deck two cards of different kinds. The loop goes one
    // forward and one back, so the ring is looked at on both.
    PermissionRecord record;
    record.job = u"a"_s;
    record.permission.id = u"p"_s;
    record.permission.title = u"Run the test suite"_s;
    record.created = feed.now.addSecs(-60);
    feed.store.resetPermissionHistory({record});
    ask({question(u"q1"_s, 5, feed.now)});
    HomeView &view = home();
    spy.resize(994, 670 - int(state.chrome().bar));
    HomeDecisions *deck = view.decisions();
    ASSERT_EQ(deck->cards().size(), 2);
    for (const int step : {+1, -1}) {
        SCOPED_TRACE(step > 0 ? "› clicked" : "‹ clicked");
        // The id before the click is the reference, so the test needn't know which of the two
        // cards the deck puts first.
        const QString before = deck->place().id;
        QTest::mouseClick(step > 0 ? deck->nextButton() : deck->previousButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return deck->place().id != before; }));
        auto *card = qobject_cast<AnswerCard *>(deck->front());
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(waitUntil([&] { return card->askCard() && card->askCard()->hasFocus(); }));
        ASSERT_TRUE(waitUntil([&] { return !deck->isMoving(); }));
        QCoreApplication::processEvents();

        const QList<FocusHalo *> halos = card->findChildren<FocusHalo *>();
        const auto shown =
            std::find_if(halos.cbegin(), halos.cend(), [](const FocusHalo *halo) { return halo->isVisible(); });
        ASSERT_NE(shown, halos.cend()) << "no ring around the card that has the keys";
        FocusHalo *halo = *shown;
        // One image pixel stands for one logical pixel, so a label's geometry can index the image
        // directly. It starts out transparent, which makes an alpha above 0 mean that the halo
        // painted there.
        QImage ring(halo->size(), QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        // The empty flags leave out the background and the child widgets that render draws by
        // default; a filled background would count as touched wherever a label lies inside the
        // ring.
        halo->render(&ring, QPoint(), QRegion(), {});
        // Reads painted pixels rather than comparing rectangles, so the curve of the corners is
        // measured as it is drawn, faint edge pixels included.
        for (const QWidget *words : card->findChildren<QWidget *>()) {
            if (!words->isVisible()
                || !(qobject_cast<const QLabel *>(words) || qobject_cast<const TextBlock *>(words)
                     || qobject_cast<const FadeTruncated *>(words)))
                continue;
            // Both positions are taken in the card; their difference is the label's place inside
            // the halo, and so in the image.
            const QPoint at = words->mapTo(card, QPoint()) - halo->mapTo(card, QPoint());
            // Cut to the image so that pixel() is never read outside it. A label that lies wholly
            // outside gives an empty rectangle, and the loops below don't run.
            const QRect place = QRect(at, words->size()).intersected(ring.rect());
            int touched = 0;
            // bottom() and right() of a QRect are the last pixels inside it, hence the <= in both
            // loops.
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x)
                    touched += qAlpha(ring.pixel(x, y)) > 0 ? 1 : 0;
            EXPECT_EQ(touched, 0) << "the ring touches a " << words->metaObject()->className() << " ("
                                  << qPrintable(words->property("text").toString()) << ") in " << touched << " pixels";
        }
        test::saveScreen(&view, step > 0 ? u"home-ring-after-next"_s : u"home-ring-after-previous"_s);
    }
}

TEST_F(HomePageTest, APutOffPermissionReturnsOnTheTickAtItsTime)
{
    // The permission is put off until 600 seconds from now. The time comes in through tick, so
    // nothing waits: at 599 seconds the deck is still empty and at 601 the card is there. The
    // exact second is left open.
    const QDateTime ten = feed.now.addSecs(600);
    PermissionRecord record;
    record.job = u"a"_s;
    record.permission.id = u"p"_s;
    record.permission.title = u"Run the migration"_s;
    record.created = feed.now.addSecs(-60);
    record.later = ten;
    feed.store.resetPermissionHistory({record});
    HomeView &view = home();
    HomeDecisions *deck = view.decisions();
    EXPECT_TRUE(deck->cards().isEmpty());
    view.tick(ten.addSecs(-1));
    EXPECT_TRUE(deck->cards().isEmpty());
    EXPECT_EQ(view.stage()->stage()->size(), QSize(280, 220));
    view.tick(ten.addSecs(1));
    ASSERT_EQ(deck->cards().size(), 1);
    // The id holds the job and the permission, a and p here, behind a prefix that sets it apart
    // from the runner/ ids of inbox items.
    EXPECT_EQ(deck->cards().at(0).id(), u"permission/a/p"_s);
    EXPECT_EQ(view.stage()->stage()->size(), QSize(200, 150)) << "the stage follows the same tick";
    ASSERT_NE(deck->openTaskButton(), nullptr);
    EXPECT_EQ(deck->openTaskButton()->accessibleName(), u"Open task: Run the migration"_s);
    qobject_cast<QAbstractButton *>(deck->openTaskButton())->click();
    EXPECT_EQ(state.trail().steps, QList<WindowStep>{WindowStep::job(u"a"_s)});
}

TEST_F(HomePageTest, ATrailStepTakesTheDeckAwayAndHomeBringsItBack)
{
    ask({question(u"q1"_s, 5, feed.now)});
    HomeView &view = home();
    ASSERT_TRUE(view.decisions()->isVisible());
    state.open(u"a"_s);
    // Checked without a wait: the deck must be gone by the time open() returns, and back as soon
    // as goHome() does. The focus is polled instead, so it may arrive in a later turn.
    EXPECT_FALSE(view.decisions()->isVisible());
    state.goHome();
    EXPECT_TRUE(view.decisions()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return view.box()->editor()->hasFocus(); })) << "home asks the box to take the keys";
}

TEST_F(HomePageTest, ANewMessageOpensTheTalkAndACancelPhraseKeepsTheConversation)
{
    HomeView &view = home();
    // The spaces around the phrase mustn't keep it from being recognised. It counts as one cancel
    // and does nothing else: no message goes out, no conversation starts and the trail stays
    // empty.
    view.box()->setText(u"  never mind  "_s);
    view.box()->editor()->setFocus();
    QTest::keyClick(view.box()->editor(), Qt::Key_Return);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(newConversations, 0) << "the conversation shown stays";
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(state.trail().isEmpty()) << "and so does the page";

    view.box()->setText(u"Ship the export"_s);
    QTest::keyClick(view.box()->editor(), Qt::Key_Return);
    // The count goes from 0 to 1 with this message. The box is emptied, and the talk becomes the
    // one step of the trail.
    EXPECT_EQ(newConversations, 1);
    EXPECT_EQ(sent, QList<QString>{u"Ship the export"_s});
    EXPECT_EQ(view.box()->text(), QString());
    EXPECT_EQ(state.trail().steps, QList<WindowStep>{WindowStep::talk()});
}

TEST_F(HomePageTest, ATellAnswersInWordsAndOneMadeDuringTheSendSurvivesIt)
{
    ask({question(u"q1"_s, 5, feed.now), question(u"q2"_s, 4, feed.now)});
    HomeView &view = home();
    EXPECT_EQ(view.box()->placeholder(), u"What do you want me to work on?"_s);
    // A copy of the list, so the second card's entry is still at hand for the tell made during the
    // send, whatever the deck does with its own cards.
    const QList<HomeDeck::Card> cards = view.decisions()->cards();
    // std::get throws if the card's source is of another kind; both cards here come from inbox
    // questions, so they hold an entry.
    view.tell(std::get<IslandInbox::Entry>(cards.at(0).source));
    ASSERT_TRUE(view.replyLine()->isVisibleTo(&view));
    EXPECT_EQ(view.box()->placeholder(), u"Your answer\u2026"_s);

    // Past the limit the answer stays in the box with the sentence.
    view.box()->setText(QString(2001, u'x'));
    QTest::keyClick(view.box()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view.sendProblem()->isVisibleTo(&view); }));
    EXPECT_EQ(view.sendProblem()->text(), u"Keep your message under 2,000 characters."_s);
    EXPECT_TRUE(answers.isEmpty());

    // The gate keeps the send open so that the state in between can be seen: the box is disabled,
    // the earlier sentence is gone, and a tell for the second card arrives before the first answer
    // has returned.
    holdAnswers = true;
    view.box()->setText(u"  The copy"_s);
    QTest::keyClick(view.box()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view.composer().sending(); }));
    EXPECT_FALSE(view.box()->isEnabled());
    EXPECT_FALSE(view.sendProblem()->isVisibleTo(&view));
    view.tell(std::get<IslandInbox::Entry>(cards.at(1).source));
    release.openLater();
    ASSERT_TRUE(waitUntil([&] { return !view.composer().sending(); }));
    // The answer must go to q1, the target when Return was pressed, and not to q2, which was told
    // since. The two leading spaces must be in the record as well.
    EXPECT_EQ(answers, (QList<std::pair<QString, QString>>{{u"q1"_s, u"  The copy"_s}})) << "sent as typed";
    ASSERT_TRUE(waitUntil([&] { return view.composer().target().has_value(); }));
    // The end of the first send has to empty the box without also clearing a target set in the
    // meantime.
    EXPECT_EQ(view.composer().target()->key, u"runner/q2"_s) << "the tell made during the send stands";
    EXPECT_EQ(view.box()->text(), QString());

    // A failed answer keeps the target and the words, with the sentence.
    holdAnswers = false;
    // The target is still q2, left by the tell made during the send, so it is q2's answer that
    // fails here. Held answers are turned off first, or this one would wait at the gate instead of
    // failing.
    failAnswers = true;
    view.box()->setText(u"Neither"_s);
    QTest::keyClick(view.box()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view.sendProblem()->isVisibleTo(&view); }));
    EXPECT_EQ(view.sendProblem()->text(), u"It isn't waiting for an answer any more."_s);
    EXPECT_EQ(view.box()->text(), u"Neither"_s);
    EXPECT_TRUE(view.box()->isEnabled());
    test::saveScreen(&view, u"home-answering"_s);
    view.cancelReply();
    EXPECT_FALSE(view.replyLine()->isVisibleTo(&view));
    EXPECT_EQ(view.box()->text(), u"Neither"_s) << "cancelling keeps the words";
}

TEST_F(HomePageTest, TheAnswerThatLandsAfterThePageIsGoneTouchesNothing)
{
    ask({question(u"q1"_s, 5, feed.now)});
    // Made on its own, outside the fixture's parent, so that the test decides when it is
    // destroyed. Its callbacks lead to the fixture, which lives longer.
    auto view = std::make_unique<HomeView>(feed.view(), nullptr, nullptr, composer(), &state, &settings);
    view->show();
    holdAnswers = true;
    view->tell(std::get<IslandInbox::Entry>(view->decisions()->cards().at(0).source));
    view->box()->setText(u"The copy"_s);
    QTest::keyClick(view->box()->editor(), Qt::Key_Return);
    // The answer has to be under way before the page goes: reset() then destroys the page while
    // the send is still waiting at the gate.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    view.reset();
    // With the page gone there is no widget left to show the result, so the fixture's own count of
    // landed answers is what the test waits for.
    release.openLater();
    // The page's sending goes on in the turn the answer lands: a touch of the gone page shows
    // there (to the sanitizers).
    ASSERT_TRUE(waitUntil([&] { return answersLanded == 1; }));
}

} // namespace
} // namespace talvo
