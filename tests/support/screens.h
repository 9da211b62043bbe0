#pragma once

// Screenshots of views for a person to look at: every test run renders them into
// build/screens/<name>.png, compared with nothing.

#include <QString>

class QWidget;

namespace talvo::test {

// Lays `widget` out at its current size (or its size hint when it has none yet), paints it
// at twice the pixel density on the dark window colour and saves it. Returns the file.
QString saveScreen(QWidget *widget, const QString &name);

} // namespace talvo::test
