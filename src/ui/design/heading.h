#pragma once

// Labels for assistive technology, whatever class they are: a heading is read as a heading
// named by its text; a label whose text the mouse selects is read as text. Neither says it takes
// the focus unless Tab stops on it: a click gives it the keys only to copy what it selected.

class QLabel;

namespace talvo {

void markAsHeading(QLabel *label);
void markAsSelectableText(QLabel *label);

} // namespace talvo
