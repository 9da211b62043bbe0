#pragma once

// Screenshots of views for a person to look at: every test run renders them into
// build/screens/<name>.png. Each one is also a check of the layout a user would see there.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace talvo::test {

// Lays `widget` out at its current size (or its size hint when it has none yet), paints it
// at twice the pixel density on the dark window colour and saves it. Returns the file.
// Every fault layoutFaults() finds on it fails the running test.
QString saveScreen(QWidget *widget, const QString &name);

// What a user would see wrong in the laid-out `root`, one sentence a fault, naming each
// widget by class, object name, accessible name and rectangle (in `root`'s coordinates):
// - a visible child reaching out of its parent's rectangle, unless the parent scrolls it;
// - visible siblings of one layout overlapping;
// - a label whose text does not fit it, or text drawn with "…" in place of what the widget holds;
// - a control that takes Tab focus without an accessible name.
// The views that do one of these on purpose are named in screens.cpp.
QStringList layoutFaults(QWidget *root);

// The texts the visible widgets of `root` draw, one a widget in the order of its widget tree
// (the lines of a label run together); a widget that draws its text through a picture of its
// own (a faded label) gives its `text` property.
QStringList shownTexts(QWidget *root);

// Whether each of `texts` is within one of the texts `root` shows; says which are not, and
// what it shows instead.
testing::AssertionResult shows(QWidget *root, const QStringList &texts);

} // namespace talvo::test
