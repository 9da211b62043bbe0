#pragma once

// Whatever takes the keyboard's focus inside a scrolling area shows: each area around it, the
// innermost first, scrolls until the control is in view, so that Tab reaches a control below
// the fold on any page, in any list whose rows carry widgets.
//
// Who moved the focus decides: the keyboard (Tab, Shift+Tab, a shortcut) and a control that
// hands the focus on as the user acts on it scroll; a click, a window coming back to the
// front and a refresh that hands the focus back quietly leave the page where it is.
//
// What the page shows of the focus is this file's; where the focus goes when its control is
// hidden, disabled or deleted is focusinplace.h's, which hands it on with the reason that
// keeps the rule above. Both read focus reasons: a rule about scrolling goes here, one about
// where the focus lands there.

class QWidget;

namespace talvo {

// Follows the focus for the whole application; a second call does nothing. Call once, after
// QApplication.
void keepFocusInView();

// Gives `widget` the focus that a refresh took off the control it stands for (a control made
// again, or enabled again once its work ended): the ring shows as it did, and the page stays
// where the user left it, whether or not that shows the control.
void handFocusQuietly(QWidget &widget);

// A control inside `row` that takes the focus brings the whole row into view when the view
// can hold it: the words beside and under the control show with it.
void scrollsAsOneRow(QWidget &row);

// Scrolls every area around `widget`, the innermost first, by the least that shows it (with
// its row when it has one that fits): its top first when it is taller than the view. Where
// `alongside` fits in the view together with it, the two show.
void scrollIntoView(QWidget &widget, const QWidget *alongside = nullptr);

} // namespace talvo
