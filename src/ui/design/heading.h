#pragma once

// Headings for assistive technology: a label marked here is read as a heading named by its
// text, whatever class it is.

class QLabel;

namespace talvo {

void markAsHeading(QLabel *label);

} // namespace talvo
