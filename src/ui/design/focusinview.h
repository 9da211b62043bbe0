#pragma once

// Lists whose rows carry widgets make them a screen ahead of what shows, so Tab can reach a
// control out of sight. A list kept here scrolls until the control that takes the focus shows.

class QAbstractScrollArea;

namespace talvo {

void keepFocusInView(QAbstractScrollArea *area);

} // namespace talvo
