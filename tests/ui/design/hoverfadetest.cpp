/*
 * Drives a fade through hovering and leaving, and feeds the colour helpers progress values just
 * outside 0 to 1. Both tests change state of the whole process, the reduce motion setting and the
 * Qt message handler, and put it back at their end; their checks are EXPECT, which does not return
 * early, so that step is reached.
 */
#include "ui/design/hoverfade.h"

#include "core/platform/reducemotion.h"

#include "support/awaittask.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(HoverFade, EasesOnScreenAndJumpsWithReduceMotionOrHidden)
{
    struct Case
    {
        const char *name;
        bool reduceMotion, shown;
        bool jumps;
    };
    for (const Case &c : {Case{"on screen", false, true, false}, Case{"reduce motion", true, true, true},
                          Case{"hidden", false, false, true}}) {
        SCOPED_TRACE(c.name);
        ReduceMotion::shared().setOn(c.reduceMotion);
        QWidget widget;
        widget.resize(40, 20);
        if (c.shown)
            widget.show();
        HoverFade fade(&widget);

        fade.setHovering(true);
        EXPECT_TRUE(fade.isHovering());
        // Read right after the call, an eased change still shows its starting value, while a jump
        // has already arrived.
        EXPECT_EQ(fade.progress(), c.jumps ? 1.0 : 0.0);
        EXPECT_TRUE(test::waitUntil([&fade] { return fade.progress() == 1.0; }));

        // Leaving eases back the same way.
        fade.setHovering(false);
        EXPECT_EQ(fade.progress(), c.jumps ? 0.0 : 1.0);
        EXPECT_TRUE(test::waitUntil([&fade] { return fade.progress() == 0.0; }));
    }
    ReduceMotion::shared().setOn(false);
}

TEST(HoverFade, AValueStrayingPastItsEndsGivesAValidColour)
{
    // An eased curve may end a hair below 0 or above 1: the colour stays within its range and
    // Qt has nothing to warn about.
    static int warnings = 0;
    // The counter is static because a lambda passed as a plain function pointer cannot capture;
    // resetting it keeps a repeated run in one process correct.
    warnings = 0;
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtWarningMsg)
                ++warnings;
        });
    const QColor cold(255, 255, 255, 0);
    const QColor hot(255, 255, 255, 40);
    for (const qreal t : {-9.25e-17, -0.01, 1.0 + 1e-12, 1.02}) {
        const QColor eased = easedColor(cold, hot, t);
        const QColor faded = partly(hot, t);
        EXPECT_TRUE(eased.isValid());
        // Unclamped, 1.02 would give an alpha of 40.8 and -0.01 one of -0.4.
        EXPECT_EQ(eased.alpha(), t < 0.5 ? 0 : 40) << t;
        EXPECT_EQ(faded.alpha(), t < 0.5 ? 0 : 40) << t;
    }
    qInstallMessageHandler(before);
    EXPECT_EQ(warnings, 0);
}

} // namespace
} // namespace talvo
