#pragma once

// The capsule above the thread that counts what waits for the user (decisions, permission
// requests, notices) and jumps to the first of it, also on Ctrl+J.

#include "ui/design/controlbutton.h"

class QShortcut;

namespace talvo {

class WaitingBar : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int height = 34;

    // `shortcutScope`: the page whose keys take Ctrl+J while the bar shows.
    WaitingBar(QWidget *shortcutScope, QWidget *parent = nullptr);

    void setCount(qsizetype count);
    qsizetype count() const { return m_count; }
    QShortcut *shortcut() const { return m_shortcut; }
    static QString hint();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qsizetype m_count = 0;
    QShortcut *m_shortcut;
};

} // namespace talvo
