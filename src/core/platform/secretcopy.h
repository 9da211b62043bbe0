#pragma once

#include <QString>

class QClipboard;

namespace talvo {

// Puts a text that carries a secret on `clipboard` (the application's when none is given),
// marked so that clipboard managers keep it out of their history.
void copySecretText(const QString &text, QClipboard *clipboard = nullptr);

} // namespace talvo
