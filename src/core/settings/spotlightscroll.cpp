#include "core/settings/spotlightscroll.h"

#include <algorithm>

namespace talvo {

int spotlightScrollTarget(int top, int height, int viewport, int maximum)
{
    // A page shorter than its area has nothing to scroll.
    const int reach = std::max(maximum, 0);
    return std::clamp(top + height / 2 - viewport / 2, 0, reach);
}

} // namespace talvo
