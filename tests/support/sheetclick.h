#pragma once

// A sheet or dialog clicked while another window is active, as a desktop with no window
// manager (or one that leaves the focus where it was) delivers it.

#include <QPoint>

#include <gtest/gtest.h>

class QWidget;

namespace talvo::test {

// Shows another window and makes it active, clicks `sheet` at `at` through the sheet's own
// window, then presses Escape where the window system sends keys: to the focus window. The
// sheet took the click when it became the active window and the Escape closed it.
testing::AssertionResult takesAClickWhateverWindowWasActive(QWidget *sheet, QPoint at = QPoint(6, 6));

} // namespace talvo::test
