#pragma once

// A line that tells the user what became of their act (a failure's sentence at the foot of a
// group, a card or a page's column) comes into view each time it answers one: each scrolling
// area around it, the innermost first, moves by the least that shows it, keeping the control
// the user pressed in view where both fit, once the page has laid the line out.
//
// The user's act is a press of a control, by the pointer or by a key (Space, Return, Enter),
// in a window that is no menu: a pick from a menu is the act of the control that opened it.
// A line answers the act when it shows after it, or, for a control that is disabled while
// its action runs, when that control is enabled again while the line shows, so that a second
// failure in the same words, or one scrolled away, comes back into view too. A line that
// shows with no act waiting (work the user did not ask for: a poll, a refresh, a page that
// opens with it) leaves the page where it is.

class QWidget;

namespace talvo {

// Watches `line` for as long as it lives; a second call does nothing.
void scrollsIntoViewWhenShown(QWidget &line);

} // namespace talvo
