/*
 * Reports state changes of a view's top-level window by filtering that window's events; follow
 * moves the filter when the view has come under another window.
 */
#include "ui/design/onscreen.h"

#include <QEvent>

namespace talvo {

bool isOnScreen(const QWidget *view) { return view->isVisible() && !view->window()->isMinimized(); }

OnScreenWatch::OnScreenWatch(QWidget *view, std::function<void()> changed)
    : QObject(view)
    , m_view(view)
    , m_changed(std::move(changed))
{
}

void OnScreenWatch::follow()
{
    QWidget *window = m_view->window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window != m_view)
        window->installEventFilter(this);
}

bool OnScreenWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        m_changed();
    // False lets the window go on to handle the event itself.
    return false;
}

} // namespace talvo
