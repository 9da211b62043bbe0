#pragma once

// A line that tells the user what became of their act (a failure's sentence at the foot of a
// group, a card or a page's column) is scrolled into view when it appears: each scrolling area
// around it, the innermost first, moves by the least that shows it, once, after the page has
// laid it out. A line that shows with its page, or only changes its words while it shows,
// leaves the page where it is.

class QWidget;

namespace talvo {

// Watches `line` for as long as it lives; a second call does nothing.
void scrollsIntoViewWhenShown(QWidget &line);

} // namespace talvo
