#pragma once

// Asking before something is destroyed: a window-modal box over `parent`, its words plain text
// (a routine named "<b>x</b>" reads so), whose destructive button never answers Return: Cancel
// is the default and the escape. `confirmed` runs only when the destructive button is pressed.

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace talvo {

QMessageBox *askToConfirm(QWidget *parent, const QString &title, const QString &text, const QString &action,
                          std::function<void()> confirmed);

} // namespace talvo
