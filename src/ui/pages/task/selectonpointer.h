#pragma once

// Text the user may select, made selectable once the pointer first comes over it. A selectable
// label lays its text out through a text document, several times the work of a plain label
// each time a layout asks its height; a task page holds many such labels while the pointer is
// over one at a time.

class QLabel;

namespace talvo {

void selectOnPointer(QLabel *label);

} // namespace talvo
