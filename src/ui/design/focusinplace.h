#pragma once

// Where the keyboard's focus goes when the control that holds it goes away. A control that is
// hidden, disabled or deleted (often by its own press: a card answered, a button busy with its
// action) sends Qt's focus to the window's next Tab stop, which past a page's last stop is the
// window's first control; or, when its window was behind a question or a sheet, to whatever
// Qt finds when the window comes back. The focus stays where the control stood instead: on the
// nearest stop around it, the next in reading order or else the one before, within the
// smallest part of its page that holds another stop (the row's other button, the next card,
// the list the row was in), never a control with the "destructive" property (a Delete, a
// Remove), which only the user moves the focus to. A page with no other stop keeps no focus, rather than ring a
// control elsewhere. A control that comes back (enabled or shown again) while the focus still
// stands where it was put takes it back. The focus brings its ring along: a key's focus rings
// its new place, a click's does not.
//
// Where the focus goes is this file's; whether its new place scrolls into view is
// focusinview.h's, which reads the reason this one gives (a key's focus scrolls, a click's
// stays). Both read focus reasons: a rule about where the focus lands goes here, one about
// what the page shows of it there.

class QWidget;

namespace talvo {

// Follows the focus for the whole application; a second call does nothing. Call once, after
// QApplication.
void keepFocusInPlace();

} // namespace talvo
