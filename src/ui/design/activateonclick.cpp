/*
 * Filters two objects: the widget, whose events tell when its native window may have changed, and
 * that native window, whose mouse presses activate the widget's window if it is inactive.
 */
#include "ui/design/activateonclick.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace talvo {

ActivateOnClick::ActivateOnClick(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    followHandle();
}

void ActivateOnClick::followHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    // Null if the old handle is already deleted; a living one must lose the filter before it is
    // forgotten.
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (handle)
        handle->installEventFilter(this);
}

bool ActivateOnClick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The window's handle is made when it is first shown, and again after a new parent.
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            followHandle();
    } else if (watched == m_handle && event->type() == QEvent::MouseButtonPress && !m_window->isActiveWindow()) {
        m_window->activateWindow();
    }
    return false;
}

} // namespace talvo
