#include "ui/design/focusinview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>

namespace talvo {

void keepFocusInView(QAbstractScrollArea *area)
{
    // The area's children still give up the focus as QWidget deletes them, when the area is
    // only a QWidget any more: the cast sees that, where a call on the area would not.
    QObject *watched = area;
    QObject::connect(qApp, &QApplication::focusChanged, area, [watched](QWidget *, QWidget *now) {
        auto *area = qobject_cast<QAbstractScrollArea *>(watched);
        if (!area || !now)
            return;
        QWidget *viewport = area->viewport();
        if (!viewport->isAncestorOf(now))
            return;
        const QRect shown(now->mapTo(viewport, QPoint(0, 0)), now->size());
        const QRect view = viewport->rect();
        int by = 0;
        if (shown.top() < view.top())
            by = shown.top() - view.top();
        else if (shown.bottom() > view.bottom())
            by = std::min(shown.bottom() - view.bottom(), shown.top() - view.top()); // its top first
        if (by != 0)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + by);
    });
}

} // namespace talvo
