/*
 * Filters the events of a view and its descendant widgets, so that a left press on one of them
 * calls the action while enabled.
 */
#include "ui/design/tapforkeys.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

namespace talvo {

TapForKeys::TapForKeys(QWidget *view, std::function<void()> action)
    : QObject(view)
    , m_action(std::move(action))
{
    watch(view);
}

void TapForKeys::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool TapForKeys::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Widgets added later join in here, with their own children. Watching one twice does not
        // call the action twice, as Qt keeps a filter once per object.
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
        if (m_enabled && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_action)
            m_action();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace talvo
