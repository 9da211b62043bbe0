#pragma once

// Pasting into a field the two ways a user does: the paste key, or Paste on the field's own
// context menu.

#include <QWidget>

namespace talvo::test {

enum class PasteBy { key, menu };

// A name for a case's trace.
const char *pasteName(PasteBy by);

// Pastes the clipboard into `field`; by menu, a right click opens the field's menu and its
// Paste is chosen. False when that menu offers no Paste to choose.
[[nodiscard]] bool paste(QWidget *field, PasteBy by);

} // namespace talvo::test
