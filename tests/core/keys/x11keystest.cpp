// The talk key and the stop-all key on a private X server (the program runs under xvfb-run):
// XTest types, a window of another client counts the key presses that reach it.
#include "core/composer/stopallkey.h"
#include "core/composer/talkkey.h"
#include "core/platform/keywatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <functional>

namespace talvo::test {
namespace {

// Another client: a focused window that counts the presses it receives, and XTest's hands.
class OtherClient
{
public:
    // Connects to the server named by DISPLAY, shows a focused window and learns which keycode
    // types which symbol. If the connection fails it returns early with an empty code table, which
    // ready() reports.
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(m_connection, m_window);
        // Typed keys go to the focused window. It has to be mapped first, since X refuses focus to
        // a window that can't be seen.
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        // The reply comes after the server has handled the requests before it, so the window
        // exists and its focus request is done once this returns. The reply itself is not needed,
        // but it is ours to free.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        // The keymap calls below need the XKB extension set up on this connection first.
        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap *keymap = xkb_x11_keymap_new_from_device(
            context, m_connection, xkb_x11_get_core_keyboard_device_id(m_connection), XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state *state = xkb_state_new(keymap);
        // Core X keycodes run from 8 to 255. The state is fresh, with no modifier down, so the
        // table holds unshifted symbols: XKB_KEY_a is found and XKB_KEY_A is not. When several
        // keys give one symbol, the lowest keycode is kept.
        for (xkb_keycode_t code = 8; code < 256; ++code) {
            const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, code);
            if (symbol != XKB_KEY_NoSymbol && !m_codes.contains(symbol))
                m_codes.insert(symbol, code);
        }
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
    // Also right after a failed connect, since xcb hands out a connection object even then and it
    // must be given back.
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool ready() const { return !xcb_connection_has_error(m_connection) && !m_codes.isEmpty(); }
    int error() const { return xcb_connection_has_error(m_connection); }
    qsizetype codes() const { return m_codes.size(); }

    // Types through XTest, so the server treats the key like one from a keyboard, grabs included.
    // The flush is needed because xcb buffers requests. The 20 ms wait counts towards any hold:
    // holdControlAlt(60) keeps both keys down for at least 80 ms.
    void key(xkb_keysym_t symbol, bool down)
    {
        xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, m_codes.value(symbol),
                            XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_flush(m_connection);
        wait(20);
    }
    void tap(xkb_keysym_t symbol)
    {
        key(symbol, true);
        key(symbol, false);
    }
    // Serves both clients for `ms`.
    void wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        // A round trip first, so that the server has taken in the typed key before the time is
        // spent waiting for its effects.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (clock.elapsed() < ms) {
            // The keys under test live on Qt's event loop in this same thread, so without this
            // call they would see no key and no timer would fire.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                // The top bit of the type marks an event sent by another client and is masked off
                // before comparing. The detail field of a key press is its keycode.
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                    ++m_presses[reinterpret_cast<xcb_key_press_event_t *>(event)->detail];
                std::free(event);
            }
        }
    }
    // Counts since the window was made and is not reset between steps, so a test that looks twice
    // has to expect the running total.
    int presses(xkb_keysym_t symbol) const { return m_presses.value(m_codes.value(symbol)); }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    QHash<xkb_keysym_t, xcb_keycode_t> m_codes;
    QHash<xcb_keycode_t, int> m_presses;
};

// The words stand in the order of the kind's values, which index the array; a new kind needs its
// word at the same place.
QString name(TalkKey::Event event)
{
    static const char *const names[] = {"press", "start", "handsFree", "send", "cancel"};
    return QString::fromLatin1(names[int(event.kind)]);
}

struct X11Keys : ::testing::Test
{
    void SetUp() override
    {
        // A session type inherited from the desktop, such as wayland, must not sway the code under
        // test, which is meant to meet the X server here.
        qunsetenv("XDG_SESSION_TYPE");
        // The member `other` has already tried to connect by now, which does no harm without a
        // display because its constructor tolerates the failure.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X server: run under xvfb-run";
        // A server whose last client leaves starts over, and refuses clients meanwhile: one
        // connection stays for the whole program.
        static xcb_connection_t *const keeper = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(keeper));
        ASSERT_TRUE(other.ready()) << other.error() << " " << other.codes();
        // The handler is set before the start, so that no event can come before there is somewhere
        // to record it.
        key.setOn([this](TalkKey::Event event) { reports.append(name(event)); });
        key.start();
        ASSERT_FALSE(key.problem()) << key.problem()->toStdString();
        other.wait(50);
    }
    void holdControlAlt(int ms)
    {
        other.key(XKB_KEY_Control_L, true);
        other.key(XKB_KEY_Alt_L, true);
        other.wait(ms);
    }
    void letGo()
    {
        other.key(XKB_KEY_Alt_L, false);
        other.key(XKB_KEY_Control_L, false);
        other.wait(50);
    }

    OtherClient other;
    TalkKey key;
    QStringList reports;
};

TEST_F(X11Keys, HeldTalksAndLettingGoSends)
{
    // The press is reported at once, the start once the keys have been held long enough, and the
    // send on letting go. The 60 ms hold further down ends before the start, so it leaves a press
    // alone.
    holdControlAlt(300);
    letGo();
    EXPECT_EQ(reports.join(u' '), u"press start send");

    reports.clear();
    holdControlAlt(60);
    letGo();
    EXPECT_EQ(reports.join(u' '), u"press") << "a tap starts nothing";
}

TEST_F(X11Keys, EscapeWhileTalkingIsTakenAndIdleItArrives)
{
    holdControlAlt(300);
    other.tap(XKB_KEY_Escape);
    letGo();
    EXPECT_EQ(reports.join(u' '), u"press start cancel");
    EXPECT_EQ(other.presses(XKB_KEY_Escape), 0) << "the cancelling Escape reaches no other window";

    // Escape is taken only during a talk. The same key now reaches the other window, which raises
    // its count from 0 to 1.
    other.tap(XKB_KEY_Escape);
    other.wait(50);
    EXPECT_EQ(other.presses(XKB_KEY_Escape), 1) << "the grab went with the talk";
}

TEST_F(X11Keys, ALetterMidHoldCancelsAndArrives)
{
    // Unlike Escape, the letter cancels the talk without being swallowed: the user was typing a
    // shortcut, and the other window has to get it.
    holdControlAlt(300);
    other.tap(XKB_KEY_a);
    letGo();
    EXPECT_EQ(reports.join(u' '), u"press start cancel");
    EXPECT_EQ(other.presses(XKB_KEY_a), 1);
}

TEST_F(X11Keys, SpaceWhileHeldGoesHandsFreeUnseen)
{
    holdControlAlt(100);
    other.tap(XKB_KEY_space);
    // Letting go after Space must not send: hands-free talk goes on without the keys.
    letGo();
    EXPECT_EQ(reports.join(u' '), u"press start handsFree");
    EXPECT_EQ(other.presses(XKB_KEY_space), 0);
    // A letter typed during hands-free talk neither cancels it nor is held back. The next Ctrl+Alt
    // is what sends, hence the second press followed by send.
    other.tap(XKB_KEY_a);
    holdControlAlt(50);
    letGo();
    EXPECT_EQ(reports.join(u' '), u"press start handsFree press send");
    EXPECT_EQ(other.presses(XKB_KEY_a), 1);
}

// Our own grabs keep the raw events of the grabbed keys from us: what the grab delivers must
// leave the keys as the user left them, so that every sequence works the second time too.
TEST_F(X11Keys, EachSequenceWorksTwiceInARow)
{
    struct Case
    {
        const char *what;
        std::function<void(X11Keys &)> play;
        QString reports;
    };
    // Ctrl+Alt held past the hold, then a tap of `key`, then let go.
    const auto heldThenTap = [](xkb_keysym_t key) {
        // The key is captured by value because the returned function runs after this call has
        // ended.
        return [key](X11Keys &t) {
            t.holdControlAlt(300);
            t.other.tap(key);
            t.letGo();
        };
    };
    // Hands-free by Ctrl+Alt+Space, then `end`.
    const auto handsFreeThen = [](std::function<void(X11Keys &)> end) {
        return [end](X11Keys &t) {
            t.holdControlAlt(100);
            t.other.tap(XKB_KEY_space);
            t.letGo();
            end(t);
        };
    };
    const QList<Case> cases{
        {"hands-free, then Ctrl+Alt sends", handsFreeThen([](X11Keys &t) {
             t.holdControlAlt(50);
             t.letGo();
         }),
         u"press start handsFree press send"_qs},
        {"Escape while held", heldThenTap(XKB_KEY_Escape), u"press start cancel"_qs},
        {"another key while held", heldThenTap(XKB_KEY_a), u"press start cancel"_qs},
        {"hands-free, then Escape", handsFreeThen([](X11Keys &t) {
             t.other.tap(XKB_KEY_Escape);
             t.other.wait(50);
         }),
         u"press start handsFree cancel"_qs},
    };
    // The fixture and its talk key are shared by the whole list, so state left behind by one case
    // would also show in the next.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QList<std::string> runs;
        for (int run = 0; run < 2; ++run) {
            reports.clear();
            k.play(*this);
            runs.append(reports.join(u' ').toStdString());
        }
        // The first run is held against the expected words and the second against the first, so a
        // failure tells a wrong sequence from one that breaks on repeating.
        EXPECT_EQ(runs.constFirst(), k.reports.toStdString());
        EXPECT_EQ(runs.constLast(), runs.constFirst()) << "the second run does what the first did";
    }
}

// A key pressed under our own grab, whose raw release the grab kept from us.
TEST_F(X11Keys, APressUnderOurGrabWithNoRawReleaseIsNoRepeat)
{
    KeyWatch watch;
    ASSERT_FALSE(watch.start());
    QList<bool> spaceDowns;
    QList<bool> lastModifiers;
    QObject::connect(&watch, &KeyWatch::keyDown, [&](KeyWatch::Role role, bool repeat) {
        // Records the repeat flag of each Space press: false for a fresh press, true when the
        // watch believes the key was already down.
        if (role == KeyWatch::Role::space)
            spaceDowns.append(repeat);
    });
    QObject::connect(&watch, &KeyWatch::modifiersChanged, [&](bool control, bool alt, bool shift, bool super) {
        lastModifiers = {control, alt, shift, super};
    });
    watch.setGrabs(false, true);
    // Two rounds are needed: if the first release of Space were missed, the key would still count
    // as down and the second press would arrive as a repeat, giving {false, true}.
    for (int press = 0; press < 2; ++press) {
        holdControlAlt(20);
        other.key(XKB_KEY_space, true);
        // Alt goes first while Space, and with it the grab, is still down.
        other.key(XKB_KEY_Alt_L, false);
        other.key(XKB_KEY_space, false);
        other.key(XKB_KEY_Control_L, false);
        other.wait(50);
        EXPECT_EQ(lastModifiers, (QList<bool>{false, false, false, false})) << "every key let go is seen as up";
    }
    EXPECT_EQ(spaceDowns, (QList<bool>{false, false}));
}

TEST_F(X11Keys, TheStopAllChordFiresOnceWithNumLockOn)
{
    StopAllKey stopAll;
    int stops = 0;
    stopAll.setOn([&stops] { ++stops; });
    stopAll.start();
    ASSERT_FALSE(stopAll.problem()) << stopAll.problem()->toStdString();

    // X matches a grab against the exact modifier state, and Num Lock is part of that state, so a
    // grab for the plain chord alone would miss this press.
    other.tap(XKB_KEY_Num_Lock);
    // Super goes down before Ctrl and Alt, so the talk key sees a third modifier from the start
    // and must report nothing.
    other.key(XKB_KEY_Super_L, true);
    other.key(XKB_KEY_Control_L, true);
    other.key(XKB_KEY_Alt_L, true);
    other.tap(XKB_KEY_period);
    other.key(XKB_KEY_Alt_L, false);
    other.key(XKB_KEY_Control_L, false);
    other.key(XKB_KEY_Super_L, false);
    // Lock state belongs to the server and outlives this client, so it is put back for the tests
    // that follow.
    other.tap(XKB_KEY_Num_Lock);
    other.wait(100);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(reports.isEmpty()) << "Super first: never a talk";
    EXPECT_EQ(other.presses(XKB_KEY_period), 0);

    // A second grab of the same chord is refused and says so.
    StopAllKey second;
    // The first key is still alive and holds the chord, so the server refuses this grab. The
    // sentence speaks of another application although the holder here is this very process.
    second.start();
    ASSERT_TRUE(second.problem());
    EXPECT_TRUE(second.problem()->contains(u"another application"));
}

} // namespace
} // namespace talvo::test
