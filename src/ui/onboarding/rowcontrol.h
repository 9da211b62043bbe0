#pragma once

// The control at the end of a setup row: a green label with a tick ("Connected",
// "Installed") or a button. It is one widget for the row's life: a new control only
// re-texts it, so the focus and the Tab order stay where they were. A copying button says
// "Copied" for a moment after each press.

#include "core/app/firstlaunchrows.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace talvo {

class SetupSymbol;

class RowControl : public QWidget
{
    Q_OBJECT
public:
    explicit RowControl(const SetupControl &control, QWidget *parent = nullptr);

    const SetupControl &control() const { return m_control; }
    void setControl(const SetupControl &control);
    // Disabled while the row's action runs, whatever the control says.
    void setBusy(bool busy);
    // The button says "Copied" for a moment after its text went to the clipboard.
    void showCopied();
    bool showsCopied() const { return m_copied.isActive(); }
    static constexpr int copiedMs = 2000;

    QPushButton *button() const { return m_button; }
    QLabel *label() const { return m_label; }

Q_SIGNALS:
    // The button was pressed.
    void triggered();

private:
    void follow();

    SetupControl m_control;
    bool m_busy = false;
    bool m_focusBack = false;
    QTimer m_copied;
    QWidget *m_tick;
    SetupSymbol *m_symbol;
    QLabel *m_label;
    QPushButton *m_button;
};

} // namespace talvo
