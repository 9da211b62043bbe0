#pragma once

// Pasting text whole. Qt reads a clipboard's text with its own UTF-8 decoding, which takes a
// U+FEFF that opens it for a byte-order mark and drops it; in a name or a secret's value it is
// a character like any other, and what was copied is what lands.

#include <QString>

class QLineEdit;
class QMimeData;

namespace talvo {

// The text that `data` offers, every character kept.
QString pastedText(const QMimeData *data);

// From now on the paste key and the context menu's Paste paste into `edit` with
// pastedText(). Call it before any other filter of the field's keys is installed, so that
// those see the key first.
void keepWholePastes(QLineEdit *edit);

} // namespace talvo
