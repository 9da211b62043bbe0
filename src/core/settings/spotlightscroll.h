#pragma once

namespace talvo {

// Where a settings page's scroll bar goes to show a spotlit control: the control's middle at
// the middle of the visible area, as far as the bar reaches (0 … maximum). `top` is the
// control's top within the page's content.
int spotlightScrollTarget(int top, int height, int viewport, int maximum);

} // namespace talvo
