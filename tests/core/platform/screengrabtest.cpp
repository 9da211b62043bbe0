#include "core/platform/screengrab.h"
#include "processfixtures.h"
#include "support/awaittask.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// A capture takes Talvo's windows off the screen and brings each back as it left: a maximised
// window maximised, a minimised one minimised.
TEST(ScreenGrab, WindowsComeBackInTheStateTheyLeftIn)
{
    const struct
    {
        const char *name;
        Qt::WindowStates states;
    } cases[] = {
        {"normal", Qt::WindowNoState},
        {"maximised", Qt::WindowMaximized},
        {"minimised", Qt::WindowMinimized},
        {"full screen", Qt::WindowFullScreen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWindow window;
        window.setWindowStates(c.states);
        window.setVisible(true);
        QWindow hidden; // never shown: stays hidden
        {
            ScreenGrab grab;
            test::awaitTask(grab.freeze());
            EXPECT_FALSE(window.isVisible());
            grab.thaw();
        }
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowStates(), c.states);
        EXPECT_FALSE(hidden.isVisible());
    }
}

// Through XWayland a grab returns a picture all the same (black, or only the X windows): a
// Wayland session gives no frames, and no window leaves the screen for them.
TEST(ScreenGrab, AWaylandSessionGivesNoFramesAndHidesNothing)
{
    QWindow window;
    window.setVisible(true);
    const test::ScopedVariable session("XDG_SESSION_TYPE", "wayland");
    ScreenGrab grab;
    EXPECT_TRUE(test::awaitTask(grab.freeze()).isEmpty());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace talvo
