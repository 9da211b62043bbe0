#pragma once

// A press that lands in a window other than the active one makes that window active first, so
// that what the press gives the focus to keeps it: a sheet or dialog opened over another window
// takes the click that lands in it, also where nothing activates a window on a click (no window
// manager, or one that leaves the focus where it was). The press itself goes on untouched.

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace talvo {

class ActivateOnClick : public QObject
{
    Q_OBJECT
public:
    // Follows `window`, a top-level widget, and goes with it.
    explicit ActivateOnClick(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followHandle();

    QWidget *m_window;
    QPointer<QWindow> m_handle;
};

} // namespace talvo
