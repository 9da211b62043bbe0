/*
 * Checks the scroll position that puts a control in the middle of the visible area, held between 0
 * and the bar's maximum.
 */
#include "core/settings/spotlightscroll.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// A page 2000 px tall in a 400 px area: the bar reaches 0 … 1600.
TEST(SpotlightScroll, CentresTheControlWithinReach)
{
    const struct
    {
        const char *name;
        int top;
        int height;
        int viewport;
        int maximum;
        // Top plus half the height less half the viewport: 981 + 20 - 200 = 801. Past the ends it
        // is clamped, so 1760 becomes 1600.
        int target;
    } cases[] = {
        {"near the top stays at the top", 40, 40, 400, 1600, 0},
        {"in the middle is centred", 980, 40, 400, 1600, 800},
        {"an odd height rounds down", 981, 41, 400, 1600, 801},
        {"at the end stops at the bar's end", 1940, 40, 400, 1600, 1600},
        {"a page that fits never scrolls", 200, 40, 400, 0, 0},
        {"a bar not laid out yet reaches nothing", 200, 40, 400, -1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spotlightScrollTarget(c.top, c.height, c.viewport, c.maximum), c.target) << c.name;
}

} // namespace
} // namespace talvo
