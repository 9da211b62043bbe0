/*
 * Follows a spoken talk through the IslandController, from the talk key to the reply on the pill.
 * Key events start and end a Voice session with a fake recogniser; the words heard go to the `ask`
 * hook or, in the place test, to a fake runner, and the reply then sets the turn's stage, the pill
 * and the announcement. The recogniser finishes some time after the key is let go, so tests run
 * the event loop with waitUntil before they look at the outcome. Fades wait in the fixture until
 * fadeNow() wakes them, which lets a test act while one is pending.
 */
#include "controllerfixture.h"
#include "core/feed/feedturns.h"

#include "core/app/islandmodel.h"
#include "core/app/talkpillhost.h"
#include "core/composer/voice.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/desktopalertcenter.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/sleep.h"
#include "support/awaittask.h"
#include "support/fakenotificationserver.h"
#include "support/fakerecognizer.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Keeps what the controller asked of the pill, so that tests can check visibility and
// announcements without a window.
class RecordingPill : public TalkPillHost
{
public:
    void show() override
    {
        visible = true;
        ++shows;
    }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    // Announcements are kept in order, because a blank one sent after a reply has a meaning of its
    // own: it interrupts the reading.
    void announce(const QString &text) override { announced.append(text); }

    bool visible = false;
    int shows = 0;
    QList<QString> announced;
};

class TalkFlowTest : public testing::Test
{
protected:
    TalkFlowTest()
    {
        c().setPill(&pill);
        c().start();
        hearWords();
        // With this hook in place the words end up in `asked`, and the test itself supplies the
        // answer by calling replied().
        c().outside().ask = [this](const QString &text) { asked.append(text); };
        // The id goes in front of the title, so a check on the text also covers which notification
        // it belongs to.
        c().outside().post = [this](const QString &title, const QString &id) {
            posted.append(id + QStringLiteral(": ") + title);
        };
    }
    // The recogniser hears `words`, taking a moment to finish as a real one does.
    void hearWords()
    {
        // `words` is read when the recogniser asks for it, not when the hook is set, so a test can
        // change it between talks without setting the parts again.
        hearing->said = [this] { return words; };
        voice().setParts({fakeRecognizers(hearing), silentMicrophone, {}, {}});
    }
    // Looks the controller up on every call, so these helpers follow when a test swaps `f.made`.
    IslandController &c() { return f.controller(); }
    IslandModel &model() { return c().model(); }
    Voice &voice() { return model().voice(); }

    // Holds the key, speaks `spoken`, lets go, and waits until the words are handed on.
    void talk(const QString &spoken, TalkKey::Key key = TalkKey::Key::controlOption)
    {
        // Has to be set before the key is let go, since the recogniser then fetches the words.
        words = spoken;
        c().handleTalkKey(TalkKey::Event::press(key));
        c().handleTalkKey(TalkKey::Event::start(key));
        c().handleTalkKey(TalkKey::Event::send());
        // Letting go only begins the end of the talk; the words are handed on later, from the
        // event loop.
        waitUntil([this] { return voice().phase() == Voice::Phase::idle && !model().listening(); });
    }

    ControllerFixture f;
    RecordingPill pill;
    QString words;
    // Shared with the recognisers, so it outlives a controller that is destroyed while one of them
    // is still finishing.
    std::shared_ptr<FakeHearing> hearing = std::make_shared<FakeHearing>();
    QList<QString> asked;
    QList<QString> posted;
};

TEST_F(TalkFlowTest, AReplyDecidesTheStageTheAnnouncementAndWhetherToListenAgain)
{
    struct Case
    {
        const char *what;
        QString reply;
        bool listening, handsFree, keyHeld;
        // No value means that no turn is left, so the talk is over.
        std::optional<TalkStage> stage;
        bool announced, relistens;
    };
    // A blank reply ends the turn. A question after a hands-free ask opens the microphone again
    // instead of being announced, unless the key is held. A held key also keeps a plain reply
    // silent, though it is still shown, and a listen already under way keeps its stage.
    const QList<Case> cases{
        {"empty", u"  "_qs, false, false, false, std::nullopt, false, false},
        {"while listening again", u"Done."_qs, true, false, false, TalkStage::listening, false, false},
        {"hands-free ask", u"Which branch?"_qs, false, true, false, TalkStage::listening, false, true},
        {"hands-free ask, key held", u"Which branch?"_qs, false, true, true, TalkStage::replied, false, false},
        {"key held", u"Done."_qs, false, false, true, TalkStage::replied, false, false},
        {"key let go", u"Done."_qs, false, false, false, TalkStage::replied, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ControllerFixture fixture;
        // From here on c() is the new controller, while the one it replaces goes away with
        // `fixture`. The pill, the hooks and the recogniser belong to a controller, so they are
        // set again below.
        std::swap(f.made, fixture.made); // a fresh controller per case
        c().setPill(&pill);
        c().start();
        hearWords();
        c().outside().ask = [this](const QString &text) { asked.append(text); };
        pill.announced.clear();

        words = u"Fix the upload"_qs;
        c().handleTalkKey(TalkKey::Event::press(TalkKey::Key::controlOption));
        c().handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
        if (k.handsFree)
            c().handleTalkKey(TalkKey::Event::handsFree());
        c().handleTalkKey(TalkKey::Event::send());
        ASSERT_TRUE(waitUntil([this] { return !model().listening(); }));
        EXPECT_EQ(model().turn(), TalkStage::thinking);

        // Marks the key as down at the moment the reply arrives, without starting another talk.
        if (k.keyHeld)
            c().talkKey().setHeld(TalkKey::Key::controlOption);
        if (k.listening)
            c().handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
        // Taken after the optional second start, so a listen that the test began itself is not
        // mistaken for one begun by the reply.
        const int listensBefore = voice().session();
        c().replied(k.reply, true);

        EXPECT_EQ(model().turn(), k.stage);
        EXPECT_EQ(!pill.announced.isEmpty(), k.announced);
        if (k.announced) {
            EXPECT_EQ(pill.announced.constLast(), k.reply);
        }
        EXPECT_EQ(voice().session() > listensBefore, k.relistens);
        // The voice and the talk key each keep a hands-free flag, and a listen begun by the reply
        // has to set both.
        if (k.relistens) {
            EXPECT_TRUE(voice().handsFree());
            EXPECT_TRUE(c().talkKey().handsFree());
        }
        // This controller was made by `fixture`, which ends with the loop body, so it must not
        // stay behind in `f`.
        f.made.reset();
    }
}

TEST_F(TalkFlowTest, ARepliedPillFadesAfterEightSecondsAndAPressCutsTheAnnouncement)
{
    talk(u"Fix the upload"_qs);
    EXPECT_EQ(asked, QList<QString>{u"Fix the upload"_qs});
    c().replied(u"On it."_qs, true);
    EXPECT_EQ(model().turn(), TalkStage::replied);
    EXPECT_EQ(model().reply(), u"On it."_qs);
    // The list holds this one wait only, so nothing before the reply started a fade.
    EXPECT_EQ(f.sleeps, QList<std::chrono::milliseconds>{8000ms});
    f.fadeNow();
    ASSERT_TRUE(waitUntil([&] { return !model().reply(); }));
    EXPECT_FALSE(model().turn());
    EXPECT_FALSE(pill.visible);

    talk(u"And the retry"_qs);
    pill.announced.clear();
    c().replied(u"Retrying."_qs, true);
    ASSERT_EQ(pill.announced, QList<QString>{u"Retrying."_qs});
    // The press alone, before any start, already blanks the announcement, drops the reply and
    // hides the pill.
    c().handleTalkKey(TalkKey::Event::press(TalkKey::Key::controlOption));
    EXPECT_EQ(pill.announced.constLast(), u" "_qs) << "a blank announcement interrupts the reading";
    EXPECT_FALSE(model().reply());
    EXPECT_FALSE(pill.visible);
    // The second reply's fade is still pending although its reply is gone. Waking it must change
    // nothing, so the announcements stay at two: the reply and the blank.
    f.fadeNow();
    // The woken fade ends through a zero-delay timer; one queued after it fires later.
    spinFor(0ms);
    EXPECT_EQ(pill.announced.size(), 2);
}

TEST_F(TalkFlowTest, ALongReplyIsShortenedOnThePillButReadWhole)
{
    talk(u"Explain"_qs);
    const QString reply(250, u'a');
    c().replied(reply, true);
    ASSERT_TRUE(model().reply());
    // The limit of 200 includes the ellipsis: 250 letters become 199 and one "…". Only the pill's
    // text is cut; the announcement gets all 250.
    EXPECT_EQ(model().reply()->size(), 200);
    EXPECT_EQ(*model().reply(), QString(199, u'a') + u'…');
    EXPECT_EQ(pill.announced.constLast(), reply);
}

TEST_F(TalkFlowTest, NothingHeardIsToldUnlessItWasAQuietRelisten)
{
    talk(QString());
    EXPECT_FALSE(model().turn());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.constFirst(), u"talk: Talvo didn't catch that"_qs);
    EXPECT_TRUE(asked.isEmpty());

    // A hands-free ask answered with a question listens again; hearing nothing then is quiet.
    words = u"Fix the upload"_qs;
    c().handleTalkKey(TalkKey::Event::press(TalkKey::Key::controlOption));
    c().handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
    c().handleTalkKey(TalkKey::Event::handsFree());
    c().handleTalkKey(TalkKey::Event::send());
    ASSERT_TRUE(waitUntil([this] { return !model().listening(); }));
    // The question mark matters: it makes the controller listen again by itself, which the next
    // check relies on.
    c().replied(u"Which branch?"_qs, true);
    ASSERT_TRUE(model().listening());
    words.clear();
    // This listen was begun by the reply and not by a key event, and it is ended through the talk
    // key itself.
    c().talkKey().end(TalkKey::Event::send());
    ASSERT_TRUE(waitUntil([this] { return !model().listening(); }));
    // Still the one notice from the first talk, so the second silence added none.
    EXPECT_EQ(posted.size(), 1);
}

TEST_F(TalkFlowTest, WithoutARecogniserTheProblemIsTold)
{
    // Replaces the parts set by the fixture, so there is no recogniser left to fetch `words`.
    voice().setParts({});
    talk(u"ignored"_qs);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.constFirst(), u"talk: Voice input isn't available on this computer."_qs);
}

TEST_F(TalkFlowTest, ThePillStaysOffAWindowThatShowsTheTalk)
{
    // Both variables are captured by reference, so the test changes what the window shows by
    // assigning to them.
    bool showsTalk = true;
    std::optional<AlertPlace> shown;
    c().setWindowShowsTalk([&] { return showsTalk; });
    model().setWindowShows([&](const AlertPlace &place) { return place == shown; });

    c().handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
    EXPECT_EQ(model().turn(), TalkStage::listening);
    EXPECT_FALSE(pill.visible) << "the window shows the talk already";
    // Changed before the cancel, so that the talk that follows is one the window does not show.
    showsTalk = false;
    c().handleTalkKey(TalkKey::Event::cancel());
    EXPECT_FALSE(model().turn());

    talk(u"Fix the upload"_qs);
    ASSERT_TRUE(model().talkWords());
    // The listed turn carries the same text as the talk. That is how the talk is tied to
    // conversation c1, and until then the reply floats because its place is unknown.
    Turn listed;
    listed.text = u"Fix the upload"_qs;
    listed.conversation = u"c1"_qs;
    c().replied(u"On it."_qs, true);
    EXPECT_TRUE(pill.visible);
    shown = AlertPlace::conversation(u"c1"_qs);
    c().feed().turns().noteTurn(listed, false, false); // the runner lists the words in c1
    EXPECT_FALSE(pill.visible) << "the reply is not floated over its own conversation";
    shown = AlertPlace::conversation(u"c2"_qs);
    // Assigning `shown` tells the controller nothing, so it is asked here to decide again about
    // the pill.
    c().talkListed();
    EXPECT_TRUE(pill.visible) << "another conversation on screen does not hide it";
}

// A spoken talk against the runner: its stream lists the words in their conversation (a new
// one is announced first), then the plan's answer brings the reply. The reply floats over
// everything but its own conversation.
TEST(TalkPillPlace, AReplyFloatsUnlessTheWindowShowsItsConversation)
{
    // On `home` the main window is open without a conversation. `firstLaunch` is a window that
    // shows the talk but does not count as the main window.
    enum class Shows { thisConversation, another, home, nothing, firstLaunch };
    struct Case
    {
        const char *what;
        Shows shows;
        bool newConversation;
        bool floated;
    };
    const QList<Case> cases{
        {"its conversation, existing", Shows::thisConversation, false, false},
        {"its conversation, new", Shows::thisConversation, true, false},
        {"another conversation, existing", Shows::another, false, true},
        {"another conversation, new", Shows::another, true, true},
        {"Home, existing", Shows::home, false, true},
        {"Home, new", Shows::home, true, true},
        {"no window, existing", Shows::nothing, false, true},
        {"no window, new", Shows::nothing, true, true},
        {"the first-launch window, existing", Shows::firstLaunch, false, true},
        {"the first-launch window, new", Shows::firstLaunch, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ControllerFixture f;
        RecordingPill pill;
        IslandController &c = f.controller();
        IslandModel &model = c.model();
        // c9 is introduced by a conversation event on the stream; c1 gets only its turn.
        const QString id = k.newConversation ? u"c9"_qs : u"c1"_qs;
        const bool mainWindow = k.shows != Shows::nothing && k.shows != Shows::firstLaunch;
        const bool inConversation = k.shows == Shows::thisConversation || k.shows == Shows::another;
        // c2 differs from both ids, so "another" can't match the talk's conversation by accident.
        const QString shown = k.shows == Shows::thisConversation ? id : u"c2"_qs;
        model.setWindowShows([&](const AlertPlace &place) {
            return mainWindow
                && (place == AlertPlace::window() || (inConversation && place == AlertPlace::conversation(shown)));
        });
        // True for any window, even on Home. The reply floats there all the same, so showing the
        // talk is not enough to keep the pill away.
        c.setWindowShowsTalk([&] { return k.shows != Shows::nothing; });
        c.setWindowShowsConversation([&] { return inConversation; });

        QByteArray stream;
        if (k.newConversation)
            stream += R"(event: conversation
data: {"id":"c9","title":"Fix the upload","pinned":false,"created":"2026-03-01T09:00:00Z","lastActivity":"2026-03-01T09:00:00Z"}

)";
        // The text equals what the fake recogniser hears, and the blank line at the end completes
        // the event; without it a stream reader would keep waiting for more.
        stream += "event: turn\ndata: {\"id\":\"u1\",\"who\":\"user\",\"text\":\"Fix the upload\","
                  "\"at\":\"2026-03-01T09:00:00Z\",\"conversation\":\""
            + id.toUtf8() + "\"}\n\n";
        f.serveEmptyRunner();
        f.useRemoteRunner();
        // Holds the stream back until the talk has been sent. The order is then fixed: plan
        // request, words listed, the model learns the conversation, plan answered, reply shown.
        const auto planAsked = [&f] {
            return std::any_of(f.fake.requests().cbegin(), f.fake.requests().cend(),
                               [](const RecordedRequest &request) { return request.target == "/v1/plans"; });
        };
        // hold() keeps the stream open after the chunk, as an event stream stays open between
        // events.
        f.fake.on("GET", "/v1/events", FakeAnswer::eventStream().waitUntil(planAsked).chunk(stream).hold());
        // As a runner does, the words are listed on the stream before the plan is answered.
        f.fake.on("POST", "/v1/plans",
                  FakeAnswer::json(
                      200, R"({"kind":"reply","text":"On it.","jobs":[],"conversation":")" + id.toUtf8() + R"("})")
                      .delayUntil([&] { return model.talkConversation().has_value(); }));
        c.setPill(&pill);
        f.follow();
        auto hearing = std::make_shared<FakeHearing>();
        hearing->said = [] { return u"Fix the upload"_qs; };
        model.voice().setParts({fakeRecognizers(hearing), silentMicrophone, {}, {}});

        c.handleTalkKey(TalkKey::Event::press(TalkKey::Key::controlOption));
        c.handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
        c.handleTalkKey(TalkKey::Event::send());
        // The answer waits for the conversation to be known, so once there is a reply the pill's
        // place has been decided with it.
        ASSERT_TRUE(waitUntil([&] { return model.reply().has_value(); }));
        EXPECT_EQ(model.reply(), u"On it."_qs);
        EXPECT_EQ(pill.visible, k.floated);
    }
}

// A talk that heard nothing says so in a notification; where none can be shown, it says so
// for a moment where the talk was: the window's card or first-launch page when that showed
// the talk, else the pill.
TEST(SilentTalk, SaysItWhereTheTalkWasWhenNoNotificationCanShow)
{
    // The fake has to own the notification service's bus name, which a desktop's own server may
    // already hold on an ordinary session bus.
    if (!FakeNotificationServer::onPrivateBus())
        GTEST_SKIP() << "needs a private session bus (tests/support/with-secret-service)";
    struct Case
    {
        const char *what;
        bool server;
        bool windowShowsTalk;
        bool pill;
    };
    const QList<Case> cases{
        {"no server, the talk on no page: the pill", false, false, true},
        {"no server, the talk on a page: that page", false, true, false},
        {"a notification server", true, false, false},
    };
    const QString sentence = u"Talvo didn't catch that"_qs;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::optional<FakeNotificationServer> server;
        if (k.server) {
            server.emplace();
            // The Notify call stays unanswered until it is released, so the test can read it first
            // and then check what its answer leads to.
            server->holdNotify();
        }
        DesktopAlertCenter center(QDBusConnection::sessionBus(), []() -> QCoro::Task<bool> { co_return false; });
        // The center is declared before the fixture that uses it, so it is destroyed after it.
        ControllerFixture f(&center);
        RecordingPill pill;
        IslandController &c = f.controller();
        Voice &voice = c.model().voice();
        c.setPill(&pill);
        c.setWindowShowsTalk([&] { return k.windowShowsTalk; });
        c.start();
        auto hearing = std::make_shared<FakeHearing>();
        hearing->said = [] { return QString(); };
        voice.setParts({fakeRecognizers(hearing), silentMicrophone, {}, {}});

        c.handleTalkKey(TalkKey::Event::press(TalkKey::Key::controlOption));
        c.handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
        c.handleTalkKey(TalkKey::Event::send());
        if (k.server) {
            ASSERT_TRUE(waitUntil([&] { return server->heldNotifyCount() == 1; }));
            EXPECT_EQ(server->notified().constFirst().summary, sentence);
            server->releaseNotify();
            // A full round trip on the bus, after which the earlier answer has been delivered too;
            // checking sooner would prove nothing about it.
            ASSERT_TRUE(passBusCall()); // the server's answer has come back
            EXPECT_FALSE(voice.said()) << "the notification says it";
            EXPECT_FALSE(pill.visible);
            // The notification leaves no sentence in the window or on the pill, so there is no
            // fade to check.
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return voice.said().has_value(); }));
        EXPECT_EQ(voice.said(), sentence);
        EXPECT_EQ(pill.visible, k.pill);
        // Half as long as the eight seconds a reply stays.
        EXPECT_EQ(f.sleeps, QList<std::chrono::milliseconds>{4000ms}) << "for a moment";
        f.fadeNow();
        ASSERT_TRUE(waitUntil([&] { return !voice.said(); }));
        EXPECT_FALSE(pill.visible);
    }
}

TEST_F(TalkFlowTest, AStopAllDropsTheWordsStillBeingHeard)
{
    words = u"Fix the upload"_qs;
    c().handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
    c().handleTalkKey(TalkKey::Event::send());
    // Comes between letting go of the key and the recogniser's result, so the words arrive after
    // the stop and must not be asked.
    c().stopAllAgents();
    ASSERT_TRUE(waitUntil([this] { return !model().listening(); }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(model().turn());
}

TEST_F(TalkFlowTest, AControllerGoneMidFadeLeavesItsTasksHarmless)
{
    talk(u"Fix the upload"_qs);
    c().replied(u"On it."_qs, true);
    ASSERT_EQ(f.sleeps.size(), 1);
    words = u"Late words"_qs;
    // The first talk has already raised this counter, so the late words are recognised by the next
    // step up.
    const int finished = hearing->finished;
    c().handleTalkKey(TalkKey::Event::start(TalkKey::Key::controlOption));
    c().handleTalkKey(TalkKey::Event::send()); // the recogniser is still finishing
    // Two tasks are still pending here, the fade of the reply and the recogniser of the second
    // talk. Both run on after the controller is gone and must not touch it.
    f.made.reset();
    f.fadeNow();
    // The recogniser has handed on its words, and the woken fade, ended through a zero-delay
    // timer, has run on.
    ASSERT_TRUE(waitUntil([&] { return hearing->finished == finished + 1; }));
    spinFor(0ms);
    EXPECT_EQ(asked, QList<QString>{u"Fix the upload"_qs}) << "words heard for a gone controller go nowhere";
}

} // namespace
} // namespace talvo::test
