#include "ui/design/focusinview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>

namespace talvo {

namespace {

// How far `shown` must move to come into `view` along one axis, its start first.
int distanceIntoView(int start, int end, int viewStart, int viewEnd)
{
    if (start < viewStart)
        return start - viewStart;
    if (end > viewEnd)
        return std::min(end - viewEnd, start - viewStart);
    return 0;
}

} // namespace

void keepFocusInView()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        if (now)
            scrollIntoView(*now);
    });
}

void scrollIntoView(QWidget &widget)
{
    for (QWidget *around = widget.parentWidget(); around; around = around->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(around);
        if (!area || !area->viewport()->isAncestorOf(&widget))
            continue;
        // A list that scrolls by rows shows its rows itself.
        if (const auto *list = qobject_cast<const QAbstractItemView *>(area))
            if (list->verticalScrollMode() == QAbstractItemView::ScrollPerItem)
                continue;
        QWidget *viewport = area->viewport();
        const QRect shown(widget.mapTo(viewport, QPoint(0, 0)), widget.size());
        const QRect view = viewport->rect();
        if (const int by = distanceIntoView(shown.top(), shown.bottom(), view.top(), view.bottom()))
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + by);
        if (const int by = distanceIntoView(shown.left(), shown.right(), view.left(), view.right()))
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + by);
    }
}

} // namespace talvo
