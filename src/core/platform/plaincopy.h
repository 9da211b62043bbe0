#pragma once

#include <QString>

namespace talvo {

// Replaces the application's whole clipboard with one plain text (text/plain only), so that
// nothing copied earlier stays beside it. Does nothing without a GUI application.
void copyPlainText(const QString &text);

} // namespace talvo
