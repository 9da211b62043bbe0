#include "ui/design/focusinview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace talvo {

namespace {

constexpr char rowMark[] = "talvoScrollsAsOneRow";

// Set while a refresh hands the focus back: the watch leaves the page alone.
bool &handingQuietly()
{
    static bool quietly = false;
    return quietly;
}

// How far `shown` must move to come into `view` along one axis, its start first.
int distanceIntoView(int start, int end, int viewStart, int viewEnd)
{
    if (start < viewStart)
        return start - viewStart;
    if (end > viewEnd)
        return std::min(end - viewEnd, start - viewStart);
    return 0;
}

// The widget's place in the viewport, grown to its row's where the row fits in the view.
QRect placeToShow(QWidget &widget, QWidget *viewport)
{
    const QRect own(widget.mapTo(viewport, QPoint(0, 0)), widget.size());
    for (QWidget *around = &widget; around && around != viewport; around = around->parentWidget()) {
        if (!around->property(rowMark).toBool())
            continue;
        const QRect row(around->mapTo(viewport, QPoint(0, 0)), around->size());
        return row.height() <= viewport->height() && row.width() <= viewport->width() ? row.united(own) : own;
    }
    return own;
}

// Watches every widget's focus: the keyboard's, or one a control hands on, scrolls the
// control into view; a click, a window coming back to the front, or a focus handed back
// quietly leaves the page where it is.
class FocusWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Nothing is asked of the receiver itself, not even isWidgetType(): a filter of the whole
        // application also sees objects of libraries built without run-time type information
        // (the web engine's items), and a call on one fails the sanitizer's vptr check. The
        // widget that takes the focus is the application's focus widget as its event comes.
        if (event->type() != QEvent::FocusIn || handingQuietly())
            return false;
        QWidget *focused = QApplication::focusWidget();
        if (!focused || static_cast<QObject *>(focused) != watched)
            return false;
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            scrollIntoView(*focused);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void keepFocusInView()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    qApp->installEventFilter(new FocusWatch(qApp));
}

void handFocusQuietly(QWidget &widget)
{
    const bool before = std::exchange(handingQuietly(), true);
    widget.setFocus(Qt::OtherFocusReason);
    handingQuietly() = before;
}

void scrollsAsOneRow(QWidget &row) { row.setProperty(rowMark, true); }

void scrollIntoView(QWidget &widget, const QWidget *alongside)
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
        QRect shown = placeToShow(widget, viewport);
        const QRect view = viewport->rect();
        if (alongside && viewport->isAncestorOf(alongside)) {
            const QRect both = shown.united(QRect(alongside->mapTo(viewport, QPoint(0, 0)), alongside->size()));
            if (both.height() <= view.height())
                shown.setCoords(shown.left(), both.top(), shown.right(), both.bottom());
            if (both.width() <= view.width())
                shown.setCoords(both.left(), shown.top(), both.right(), shown.bottom());
        }
        if (const int by = distanceIntoView(shown.top(), shown.bottom(), view.top(), view.bottom()))
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + by);
        if (const int by = distanceIntoView(shown.left(), shown.right(), view.left(), view.right()))
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + by);
    }
}

} // namespace talvo
