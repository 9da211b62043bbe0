/*
 * Runs the first-launch window against stored settings, a seeded runner feed and fake speech
 * parts, and checks which step it shows, what its controls say and what closing it leaves behind.
 * The fixture holds the parts and hands them to one FirstLaunch, built at the first owner() call,
 * so a test seeds the feed and settings it cares about before that call. From there a test opens
 * the window by the launch check or by the menu's path, changes the window's model, the voice or
 * the talk key, and reads the result back from the widgets. Steps count from 0: hello, talk,
 * agents, github. Closing finishes partly through posted events, so they are processed before a
 * test looks for what is gone.
 */
#include "ui/onboarding/firstlaunchwindow.h"
#include "ui/design/animationclock.h"
#include "ui/design/textbutton.h"
#include "ui/onboarding/listeningcard.h"
#include "ui/onboarding/navbar.h"
#include "ui/onboarding/pages.h"
#include "ui/onboarding/setupcard.h"
#include "ui/settings/accountsigninsheet.h"
#include "ui/shell/firstlaunch.h"

#include "core/app/firstlaunchmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/composer/talkkey.h"
#include "core/composer/voice.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"

#include "support/awaittask.h"
#include "support/fakerecognizer.h"
#include "support/fakerunner.h"
#include "support/feedseed.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using LaunchStep = FirstLaunchStep;

// Put on the model by hand, to see which ways of leaving a step clear a problem and which keep it.
const QString problemText = QStringLiteral("GitHub\u2019s sign-in ended without signing in.");

// Member order matters here: settings and item take their paths from home, feed is built from
// computer and settings, and the owner comes last because it works on nearly all of the others.
class FirstLaunchWindowTest : public testing::Test
{
protected:
    // The window and its owner go while the feed, the settings and the voice still exist, and
    // events posted by that teardown run before those members are destroyed.
    ~FirstLaunchWindowTest() override
    {
        m_owner.reset();
        QApplication::processEvents();
    }

    // Keeps the login item inside the test's temporary folder, away from the user's own units and
    // home. It runs while item is being initialised, so it may use only members declared before
    // item, such as home.
    RunnerLoginItem::Setup itemSetup()
    {
        RunnerLoginItem::Setup setup;
        setup.unitFolder = home.filePath(QStringLiteral("units"));
        setup.home = home.path();
        return setup;
    }

    // The launch check's sleeps are counted and end at once; the polls' waits end only when
    // cancelled, so no poll runs unasked.
    FirstLaunch &owner()
    {
        // Built late, so that what a test puts in the settings and the feed is there from the
        // owner's start. Later calls return the same owner, which lets a test close a window and
        // open the next one.
        if (!m_owner) {
            FirstLaunch::Parts parts{
                feed,
                settings,
                item,
                &voice,
                &talkKey,
                [this](std::chrono::milliseconds duration, CancellationToken cancel) -> QCoro::Task<> {
                    // The two kinds of sleep are told apart by their length alone: a poll that
                    // waited exactly engineWaitStep would be counted as a launch check and would
                    // end at once.
                    if (duration != FirstLaunchModel::engineWaitStep) {
                        co_await sleepFor(std::chrono::hours(1), cancel);
                        co_return;
                    }
                    slept.append(duration);
                }};
            m_owner = std::make_unique<FirstLaunch>(std::move(parts));
            // Counts how often the owner reports that its window closed, which shows both a
            // missing report and a doubled one.
            m_owner->setClosed([this] { ++closed; });
        }
        return *m_owner;
    }

    // Asks m_owner and not owner(), so looking for a window never builds an owner. It is null
    // before the first owner() call and whenever no first-launch window is open.
    FirstLaunchWindow *window() const { return m_owner ? m_owner->firstLaunchWindow() : nullptr; }

    QTemporaryDir home{TestHome::path() + QStringLiteral("/first-launch-XXXXXX")};
    Settings settings{home.filePath(QStringLiteral("settings.conf"))};
    ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    RunnerLoginItem item{itemSetup()};
    std::shared_ptr<FakeHearing> hearing = std::make_shared<FakeHearing>();
    // Filled by the factory given to the voice as recognizers are made, so last() is the one of
    // the newest talk.
    QList<FakeRecognizer *> recognizers;
    Voice voice{{fakeRecognizers(hearing, &recognizers), silentMicrophone, {}, {}}, nullptr};
    TalkKey talkKey;
    // One entry for each engine wait of the launch check; empty means that the check went ahead
    // without waiting.
    QList<std::chrono::milliseconds> slept;
    int closed = 0;
    std::unique_ptr<FirstLaunch> m_owner;
};

// Neither done setting is stored, which is what makes the user new. The greeting must come
// although the runner is offline, and the setting may turn true only once the window is closed.
TEST_F(FirstLaunchWindowTest, ANewUserSeesTheGreetingAtOnceAndClosingRemembersIt)
{
    feed.following().setConnection(RunnerConnection::offline(QStringLiteral("Connection refused.")));
    EXPECT_TRUE(awaitTask(owner().showIfNeeded()));
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(slept.isEmpty()); // the engine is not waited for
    EXPECT_TRUE(owner().isShowing());
    EXPECT_EQ(window()->model().step(), LaunchStep::hello);
    EXPECT_TRUE(window()->model().adoptsLogins());
    EXPECT_EQ(window()->size(), QSize(640, 580));
    EXPECT_TRUE(window()->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone")));
    saveScreen(window(), QStringLiteral("first-launch-hello"));

    // The window deletes itself after closing, so it is held by a QPointer, which turns null then,
    // where a plain pointer would dangle.
    QPointer<FirstLaunchWindow> closing = window();
    closing->close(); // its close button
    QApplication::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone")));
    EXPECT_EQ(owner().window(), nullptr);
    // A deferred delete posted while no event loop runs can be left waiting by processEvents, so
    // these events are sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

// The older firstLaunchDone setting marks the returning user. With claude signed in on the runner
// the agents step has nothing left to ask, so the window opens straight on github.
TEST_F(FirstLaunchWindowTest, AReturningUserSeesOnlyAStepStillNeeded)
{
    settings.setValue(QStringLiteral("firstLaunchDone"), true);
    feed.following().setConnection(RunnerConnection::connecting());
    seedStatus(feed, [](RunnerStatus &status) {
        AccountState signedIn;
        signedIn.account.agent = QStringLiteral("claude");
        signedIn.runnerSignedIn = true;
        status.accounts = {signedIn};
    });
    EXPECT_TRUE(awaitTask(owner().showIfNeeded()));
    // The connection stays at connecting, so the check uses up its whole patience: 20 waits of
    // engineWaitStep, which take no real time here because the fixture ends each at once.
    EXPECT_EQ(slept.size(), 20);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->model().step(), LaunchStep::github);
    EXPECT_FALSE(window()->model().adoptsLogins());
    EXPECT_FALSE(owner().starting());
    // Showing the window is not enough to count as done; it is still open here.
    EXPECT_FALSE(settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone")));
}

TEST_F(FirstLaunchWindowTest, NothingNeededOpensNothingUnlessTheMenuOpenedTheWindowMeanwhile)
{
    FakeRunner fake;
    // With this answer GitHub needs nothing either, so no step is left that could open the window
    // by itself.
    fake.on("GET", "/v1/github", FakeAnswer::json(200, R"({"gh":true,"signedIn":true})"));
    feed.followed().setURL(fake.base().toString());
    feed.following().setConnection(RunnerConnection::live());
    seedStatus(feed, [](RunnerStatus &status) {
        AccountState signedIn;
        signedIn.account.agent = QStringLiteral("claude");
        signedIn.runnerSignedIn = true;
        status.accounts = {signedIn};
    });
    settings.setValue(QStringLiteral("firstLaunchDone"), true);
    // Both passes share one owner, so the pass without a window has to come first: the window
    // opened in the other pass stays up. The setting is put back to false each time because the
    // first pass turns it true.
    for (const bool menuOpened : {false, true}) {
        SCOPED_TRACE(menuOpened);
        settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), false);
        if (menuOpened) {
            owner().open(LaunchStep::hello, true);
            // From hello, 0, to agents, 2, so that a launch check that reset the window to its
            // first step would be noticed.
            window()->model().move(+2);
        }
        // With the menu's window up the main window must not open beside it.
        EXPECT_EQ(awaitTask(owner().showIfNeeded()), menuOpened);
        EXPECT_TRUE(slept.isEmpty());
        EXPECT_TRUE(settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone")));
        EXPECT_EQ(window() != nullptr, menuOpened);
        if (menuOpened) {
            EXPECT_EQ(window()->model().step(), LaunchStep::agents); // left as it was
            EXPECT_TRUE(window()->model().adoptsLogins());
        }
    }
}

TEST_F(FirstLaunchWindowTest, TheMenuBringsAnOpenWindowForwardAndAClosedOneBackFresh)
{
    owner().open(LaunchStep::hello, true);
    FirstLaunchWindow *first = window();
    first->model().move(+2);
    first->model().setProblem(problemText);
    // Asks for hello while the window stands on agents. An open window keeps its step, and the
    // same pointer shows that no second window was made.
    owner().open(LaunchStep::hello, true);
    EXPECT_EQ(window(), first);
    EXPECT_EQ(first->model().step(), LaunchStep::agents);

    first->close();
    QApplication::processEvents();
    EXPECT_EQ(closed, 1);
    owner().open(LaunchStep::hello, true);
    ASSERT_NE(window(), nullptr);
    // The step, the problem and the heard words all start over, so nothing of the closed window's
    // model carries into the new one.
    EXPECT_EQ(window()->model().step(), LaunchStep::hello);
    EXPECT_EQ(window()->model().problem(), std::nullopt);
    EXPECT_EQ(window()->model().heard(), QString());
}

TEST_F(FirstLaunchWindowTest, ClosingWhileTheApplicationQuitsLeadsNowhere)
{
    owner().open(LaunchStep::talk, true);
    // Has to come before close(): without it the close would be reported and closed would be 1, as
    // in the other tests. The setting is still stored, so quitting also counts as having seen the
    // window.
    owner().setQuitting(); // as the application's quit does before it closes the windows
    window()->close();
    QApplication::processEvents();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone")));
}

// Each step shown takes the keys, named by its title, so that a screen reader says it; the
// keys are then where Return means the bar's main button, not on Skip.
TEST_F(FirstLaunchWindowTest, EachStepTakesTheKeysByItsTitleAndReturnGoesOn)
{
    owner().open(LaunchStep::hello, true);
    FirstLaunchWindow *w = window();
    w->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // loop can't start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QStringList titles{QStringLiteral("Hi, I'm Talvo."),
                             QStringLiteral("Hold %1 to talk").arg(TalkKey::keyName()), QStringLiteral("Your agents"),
                             QStringLiteral("Connect GitHub")};
    // The index serves as the step's number too: title 0 belongs to hello and title 3 to github,
    // and each Return must raise the step by exactly one.
    for (qsizetype at = 0; at < titles.size(); ++at) {
        SCOPED_TRACE(titles.at(at).toStdString());
        ASSERT_EQ(static_cast<int>(w->model().step()), at);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->accessibleName(), titles.at(at));
        EXPECT_NE(focused, w->navBar()->skipButton());
        // No Return on the last step, where it would finish and close the window instead of moving
        // on.
        if (at + 1 < titles.size())
            QTest::keyClick(focused, Qt::Key_Return);
    }
}

TEST_F(FirstLaunchWindowTest, TheBarShowsEachStepsButtonsAndTheKeysMoveOnce)
{
    owner().open(LaunchStep::hello, true);
    FirstLaunchWindow *w = window();
    NavBar *nav = w->navBar();
    const struct
    {
        LaunchStep step;
        bool back;
        const char *skip;
        const char *main;
    } cases[] = {
        {LaunchStep::hello, false, "Skip", "Let's go"},
        {LaunchStep::talk, true, "Skip", "Continue"},
        {LaunchStep::agents, true, "Skip", "Continue"},
        {LaunchStep::github, true, "Skip and finish", "Finish"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // move() takes a distance, not a target: the first case moves by 0, and each later one by
        // 1.
        w->model().move(static_cast<int>(c.step) - static_cast<int>(w->model().step()));
        ASSERT_EQ(w->model().step(), c.step);
        EXPECT_EQ(w->pages()->currentIndex(), static_cast<int>(c.step));
        EXPECT_EQ(nav->backButton()->isVisible(), c.back);
        EXPECT_EQ(nav->skipButton()->text(), QString::fromUtf8(c.skip));
        EXPECT_EQ(nav->mainButton()->text(), QString::fromUtf8(c.main));
        EXPECT_EQ(nav->dots()->current(), c.step);
        EXPECT_EQ(nav->dots()->accessibleDescription(),
                  QStringLiteral("Step %1 of 4").arg(static_cast<int>(c.step) + 1));
        // In a dialog an autoDefault button answers Return by itself; together with the window's
        // own handling, one key press could then move two steps.
        EXPECT_FALSE(nav->mainButton()->autoDefault());
    }
    saveScreen(w, QStringLiteral("first-launch-nav-github"));

    // Back clears the problem; on github the main button and Return finish instead of moving,
    // once, and keep it.
    QPointer<FirstLaunchWindow> alive(w);
    w->model().setProblem(problemText);
    nav->backButton()->click();
    EXPECT_EQ(w->model().step(), LaunchStep::agents);
    EXPECT_EQ(w->model().problem(), std::nullopt);
    nav->mainButton()->click();
    ASSERT_EQ(w->model().step(), LaunchStep::github);
    // Set again because going back cleared the first one; finishing must leave this one in place.
    w->model().setProblem(problemText);
    w->activateWindow();
    w->setFocus();
    // Sent to the window itself, with the focus taken off the buttons, so it is the window's
    // handling of Return that is tried.
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    // w may still be read here because its deletion is deferred. After the processEvents below it
    // dangles, and only the QPointer can be asked.
    EXPECT_EQ(w->model().step(), LaunchStep::github);
    EXPECT_EQ(w->model().problem(), problemText);
    QApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(settings.boolValue(QStringLiteral("firstLaunchOnTalvidDone")));

    // Escape on hello goes to talk.
    owner().open(LaunchStep::hello, true);
    // This is a new window, so window() is asked again and w is not used.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_EQ(window()->model().step(), LaunchStep::talk);
}

TEST_F(FirstLaunchWindowTest, TheListeningCardSaysWhatItHears)
{
    const QString hi = QStringLiteral("hi Talvo");
    // While listening, the live words win and earlier heard ones are ignored; with no words yet
    // the card only says that it listens. In the other phases the heard words are quoted, or the
    // invitation stands if there are none. The last row shows that markup in the words is passed
    // on unchanged.
    const struct
    {
        Voice::Phase phase;
        QString words;
        QString heard;
        const char *symbol;
        QString text;
    } cases[] = {
        {Voice::Phase::listening, {}, {}, "waveform", QStringLiteral("Listening\u2026")},
        {Voice::Phase::listening, hi, QStringLiteral("earlier"), "waveform", hi},
        {Voice::Phase::finishing, hi, hi, "mic",
         QStringLiteral("You said \u201chi Talvo\u201d. Talvo answers in its window.")},
        {Voice::Phase::idle,
         {},
         hi,
         "mic",
         QStringLiteral("You said \u201chi Talvo\u201d. Talvo answers in its window.")},
        {Voice::Phase::idle, {}, {}, "mic", QStringLiteral("Try it now.")},
        {Voice::Phase::idle, QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>"), "mic",
         QStringLiteral("You said \u201c<b>x</b>\u201d. Talvo answers in its window.")},
    };
    for (const auto &c : cases) {
        const ListeningCard::Look look = ListeningCard::lookFor(c.phase, c.words, c.heard);
        EXPECT_EQ(look.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.pulses, c.phase == Voice::Phase::listening);
        EXPECT_FALSE(look.problem);
    }
    const QString deaf = QStringLiteral("Talvo can't hear you. Check the microphone in your sound settings.");
    // The failure replaces the live state as well as the heard "hi Talvo", which is passed in both
    // phases.
    for (const Voice::Phase phase : {Voice::Phase::listening, Voice::Phase::idle}) {
        const ListeningCard::Look look = ListeningCard::lookFor(phase, {}, hi, deaf);
        EXPECT_EQ(look, (ListeningCard::Look{QStringLiteral("mic"), deaf, false, true}))
            << "a failure outranks the rest";
    }

    owner().open(LaunchStep::talk, true);
    TalkPage *page = window()->talkPage();
    ListeningCard *card = page->listeningCard();
    saveScreen(window(), QStringLiteral("first-launch-talk"));
    EXPECT_FALSE(card->pulsing());
    EXPECT_EQ(card->look().text, QStringLiteral("Try it now."));

    voice.listen(TalkKey::Key::controlOption, {});
    // The recognizer is made some time after listen() returns, so last() can't be used before this
    // wait.
    ASSERT_TRUE(waitUntil([&] { return recognizers.size() == 1; }));
    recognizers.last()->hear(QStringLiteral("open a pull request for the flaky upload test"), false);
    EXPECT_EQ(card->look().symbol, QStringLiteral("waveform"));
    EXPECT_TRUE(card->pulsing());
    EXPECT_TRUE(AnimationClock::shared().isRunning());
    saveScreen(window(), QStringLiteral("first-launch-talk-listening"));

    // Off screen nothing ticks, not even while listening.
    window()->model().move(+1);
    // Pulsing needs both the listening phase and a card on screen. The phase stays at listening
    // throughout, so leaving the page, coming back and hiding the window change only the second
    // condition.
    EXPECT_FALSE(card->pulsing());
    window()->model().move(-1);
    EXPECT_TRUE(card->pulsing());
    window()->hide();
    EXPECT_FALSE(card->pulsing());
    window()->show();

    // Only the phase is set by hand, so the card can be read in this state before finish() below
    // ends the talk.
    voice.setPhase(Voice::Phase::finishing); // the key was let go
    EXPECT_FALSE(card->pulsing());
    EXPECT_EQ(card->look().text,
              QStringLiteral("You said \u201copen a pull request for the flaky upload test\u201d. Talvo answers in "
                             "its window."));
    saveScreen(window(), QStringLiteral("first-launch-talk-heard"));
    awaitTask(voice.finish(true));

    // A talk that heard nothing, with no notification to tell it, says so here for a moment.
    voice.setPhase(Voice::Phase::idle);
    voice.setSaid(QStringLiteral("Talvo didn't catch that"));
    // Only the symbol and the text are given: unlike the failure above, hearing nothing is not
    // marked as a problem.
    EXPECT_EQ(card->look(), (ListeningCard::Look{QStringLiteral("mic"), QStringLiteral("Talvo didn't catch that")}));
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Talvo didn't catch that"));
    saveScreen(window(), QStringLiteral("first-launch-talk-said"));
    // Taken back so that the next talk's words are not hidden behind it.
    voice.setSaid(std::nullopt);

    // A microphone that can't be opened says so on the card, not "Try it now.".
    voice.setParts({fakeRecognizers(hearing, &recognizers),
                    [deaf](SpeechRecognizer::Format, std::function<void(const QByteArray &)>,
                           std::function<void(float)>) -> std::unique_ptr<AudioInput> { throw Error(deaf); },
                    {},
                    {}});
    // The replaced microphone throws when the talk opens it. The error's text reaches the card by
    // way of the voice and not at once, hence the wait.
    voice.listen(TalkKey::Key::controlOption, {});
    ASSERT_TRUE(waitUntil([&] { return card->look().text == deaf; }));
    EXPECT_FALSE(card->pulsing());
    saveScreen(window(), QStringLiteral("first-launch-talk-no-microphone"));
    awaitTask(voice.finish(true));
    voice.setPhase(Voice::Phase::idle);

    window()->close();
    QApplication::processEvents();
    // The clock is shared by the whole application, so a card that stayed registered after its
    // window closed would show here as a clock still running.
    EXPECT_FALSE(AnimationClock::shared().isRunning());
}

TEST_F(FirstLaunchWindowTest, TheKeyCardShowsOnlyWhileTheTalkKeyCannotBeWatched)
{
    owner().open(LaunchStep::talk, true);
    TalkPage *page = window()->talkPage();
    EXPECT_FALSE(page->keyCard()->isVisible());

    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    // Set before start(), which is to find a session where the key can't be watched, and put back
    // right after it so that the rest of the process does not run under the changed value.
    qputenv("XDG_SESSION_TYPE", "wayland");
    talkKey.start();
    qputenv("XDG_SESSION_TYPE", session);
    ASSERT_TRUE(talkKey.problem().has_value());
    // The page was already open when the problem arose, so the card has to follow the talk key and
    // not just its state when the page was built.
    EXPECT_TRUE(page->keyCard()->isVisible());
    EXPECT_EQ(page->keyCard()->row()->title(), QStringLiteral("Talk key"));
    EXPECT_EQ(page->keyCard()->row()->lines(), QList<QString>{*talkKey.problem()});
    saveScreen(window(), QStringLiteral("first-launch-talk-key-card"));
}

TEST_F(FirstLaunchWindowTest, TheAccountSignInSheetOpensAndCancels)
{
    owner().open(LaunchStep::agents, true);
    Account account;
    account.id = QStringLiteral("a1b2c3d4");
    account.agent = QStringLiteral("claude");
    account.name = QStringLiteral("Personal");
    // The model leads and the window follows: setting the account opens the sheet, and the sheet's
    // cancel button clears the account, which takes the sheet away again. Both happen without
    // processing events in between.
    window()->model().setSigningIn(account);
    AccountSignInSheet *sheet = window()->signInSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->account().id, account.id);
    // The footnote names the folder by the account's name, "Personal", and not by its id.
    EXPECT_TRUE(sheet->footnote().text().contains(QStringLiteral("Talvo's folder for Personal")));
    sheet->cancelButton().click();
    EXPECT_EQ(window()->model().signingIn(), std::nullopt);
    EXPECT_EQ(window()->signInSheet(), nullptr);
}

} // namespace
} // namespace talvo::test
