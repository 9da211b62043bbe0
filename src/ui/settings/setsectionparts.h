#pragma once

// Small pieces the runner-backed sections share: a message row in the muted grey, and the
// kit's button with an accessible name of its own.

#include <QString>

class QPushButton;
class QWidget;

namespace talvo {

class SetRow;

// A row with no control whose label is a message ("No routines yet") in the muted grey.
SetRow *makeMessageRow(const QString &message, QWidget *parent = nullptr);
// A button in the kit's style; `destructive` draws it in red.
QPushButton *makeSetButton(const QString &text, const QString &accessibleName, bool destructive,
                           QWidget *parent = nullptr);

} // namespace talvo
