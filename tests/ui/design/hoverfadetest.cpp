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
        EXPECT_EQ(fade.progress(), c.jumps ? 1.0 : 0.0);
        EXPECT_TRUE(test::waitUntil([&fade] { return fade.progress() == 1.0; }, std::chrono::seconds(5)));

        // Leaving eases back the same way.
        fade.setHovering(false);
        EXPECT_EQ(fade.progress(), c.jumps ? 0.0 : 1.0);
        EXPECT_TRUE(test::waitUntil([&fade] { return fade.progress() == 0.0; }, std::chrono::seconds(5)));
    }
    ReduceMotion::shared().setOn(false);
}

} // namespace
} // namespace talvo
