#pragma once

// Whatever takes the keyboard's focus inside a scrolling area shows: each area around it, the
// innermost first, scrolls until the control is in view, so that Tab reaches a control below
// the fold on any page, in any list whose rows carry widgets.

class QWidget;

namespace talvo {

// Follows the focus for the whole application; a second call does nothing. Call once, after
// QApplication.
void keepFocusInView();

// Scrolls every area around `widget`, the innermost first, until it shows: its top first when
// it is taller than the view.
void scrollIntoView(QWidget &widget);

} // namespace talvo
