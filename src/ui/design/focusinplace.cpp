#include "ui/design/focusinplace.h"

#include "ui/design/tabsbyposition.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

namespace talvo {

namespace {

bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason
        || reason == Qt::OtherFocusReason;
}

// The moves Qt makes on its own when the focus widget goes: on to the next stop, or, as a
// window comes back or a popup closes, to a stop it finds for the window.
bool qtsOwnMove(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ActiveWindowFocusReason
        || reason == Qt::PopupFocusReason;
}

// One of the widgets a stacked layout shows in turn: a page of the window or of its sidebar.
bool isPage(const QWidget &widget)
{
    const QWidget *parent = widget.parentWidget();
    return parent && qobject_cast<const QStackedLayout *>(parent->layout());
}

bool takesTab(const QWidget &widget)
{
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isVisible() && widget.isEnabled();
}

// A control that destroys something (a Delete, a Remove) takes the focus only from the user:
// a Space meant for the control that went must not land on it.
bool mayTakeFocusItself(const QWidget &widget) { return !widget.property("destructive").toBool(); }

// Where the focus stood last in one window.
struct Spot
{
    QPointer<QWidget> window;
    QPointer<QWidget> widget;
    QList<QPointer<QWidget>> around; // its parents, the innermost first, up to its page
    QRect box; // in the window
    bool keyboard = false;
    // The widget still stood when the focus left it: it went after the focus did (a card that
    // hides its Stop once the focus moves on), not the focus because it went.
    bool stoodAtLeaving = false;

    // Whether the widget went: deleted, hidden or disabled.
    bool left() const { return !widget || !widget->isVisible() || !widget->isEnabled(); }
};

Spot spotOf(QWidget &widget, bool keyboard)
{
    Spot spot{
        widget.window(), &widget, {}, QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()), keyboard};
    for (QWidget *around = widget.parentWidget(); around; around = around->parentWidget()) {
        spot.around.append(around);
        if (around->isWindow() || isPage(*around))
            break;
    }
    return spot;
}

// The stop nearest to where the spot's widget stood, in the smallest part around it that holds
// one: the first at or after its place in reading order, else the last before it.
QWidget *nearestStop(const Spot &spot)
{
    for (const QPointer<QWidget> &area : spot.around) {
        if (!area || !area->isVisible() || !spot.window || !(area == spot.window || spot.window->isAncestorOf(area)))
            continue;
        QList<QWidget *> stops = tabStopsInReadingOrder(*area);
        stops.removeIf([](const QWidget *stop) { return !mayTakeFocusItself(*stop); });
        if (!area->isWindow() && takesTab(*area))
            stops.prepend(area); // a list whose row held an editor
        if (stops.isEmpty())
            continue;
        const QRect was(area->mapFrom(spot.window, spot.box.topLeft()), spot.box.size());
        for (QWidget *stop : std::as_const(stops)) {
            const QRect box(stop->mapTo(area, QPoint(0, 0)), stop->size());
            const int middle = box.center().y();
            if (middle > was.bottom() || (middle >= was.top() && box.left() >= was.left()))
                return stop;
        }
        return stops.last();
    }
    return nullptr;
}

class FocusKeeper : public QObject
{
public:
    explicit FocusKeeper(QObject *parent)
        : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            // The focus widget deleted, its window still in front: the focus went nowhere.
            if (old && !now && old->window()->isActiveWindow())
                if (const Spot *spot = spotIn(old->window()); spot && spot->widget == old)
                    putBack(*spot, nullptr);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Nothing is asked of the receiver itself: a filter of the whole application also sees
        // objects of libraries built without type information (the web engine's items).
        switch (event->type()) {
        case QEvent::FocusIn:
            if (QWidget *focused = QApplication::focusWidget(); focused && static_cast<QObject *>(focused) == watched)
                focusIn(*focused, static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusOut:
            // Seen before the widget's own handlers, which may hide it now that the focus left.
            for (Spot &spot : m_spots)
                if (spot.widget && static_cast<QObject *>(spot.widget.data()) == watched)
                    spot.stoodAtLeaving = !spot.left();
            break;
        case QEvent::EnabledChange:
        case QEvent::Show:
            if (m_held.from && static_cast<QObject *>(m_held.from.data()) == watched)
                QMetaObject::invokeMethod(this, &FocusKeeper::giveBack, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A control that went, and the stop that holds the focus for it meanwhile.
    struct Held
    {
        QPointer<QWidget> from;
        QPointer<QWidget> to;
        bool keyboard = false;
    };

    const Spot *spotIn(const QWidget *window) const
    {
        for (const Spot &spot : m_spots)
            if (spot.window == window)
                return &spot;
        return nullptr;
    }

    void focusIn(QWidget &focused, Qt::FocusReason reason)
    {
        QWidget *window = focused.window();
        const Spot *spot = spotIn(window);
        if (spot && spot->widget != &focused && spot->left() && !spot->stoodAtLeaving && qtsOwnMove(reason)) {
            putBack(*spot, &focused);
            return;
        }
        // A window or a popup gives back the focus as it was.
        const bool keyboard = byKeyboard(reason)
            || ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) && spot
                && spot->widget == &focused && spot->keyboard);
        forget(window);
        m_spots.append(spotOf(focused, keyboard));
    }

    void forget(const QWidget *window)
    {
        m_spots.removeIf([window](const Spot &spot) { return !spot.window || spot.window == window; });
    }

    // Once what went with the control has gone too (its card deleted, its page laid out again)
    // and what replaced it shows, and only if nothing moved the focus since Qt did. That takes
    // two turns: a layout shows a widget added to it one turn after the change that added it
    // (the title bar's ⋮ back after a rename), which came after Qt's move.
    void putBack(Spot spot, QWidget *now)
    {
        forget(spot.window);
        const auto stillMoved = [spot, now = QPointer<QWidget>(now), hadFocus = now != nullptr] {
            const QWidget *focused = QApplication::focusWidget();
            if (!spot.window || !spot.window->isActiveWindow() || focused != now.data() || (!now && hadFocus))
                return false;
            // Focus cleared on purpose from a control that stays is left so.
            return hadFocus || spot.left();
        };
        QMetaObject::invokeMethod(
            this,
            [this, spot, stillMoved] {
                if (!stillMoved())
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, spot, stillMoved] {
                        if (stillMoved())
                            place(spot, QApplication::focusWidget());
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    void place(const Spot &spot, QWidget *focused)
    {
        QWidget *stop = spot.widget && takesTab(*spot.widget) ? spot.widget.data() : nearestStop(spot);
        if (!stop) {
            // The page stays and has no stop left: better no focus than a ring elsewhere.
            const QWidget *page = spot.around.isEmpty() ? nullptr : spot.around.last().data();
            if (focused && page && page->isVisible() && !page->isWindow() && !page->isAncestorOf(focused))
                focused->clearFocus();
            return;
        }
        if (stop != spot.widget)
            m_held = {spot.widget, stop, spot.keyboard};
        if (stop != focused)
            stop->setFocus(reasonFor(spot.keyboard));
    }

    void giveBack()
    {
        const Held held = std::exchange(m_held, {});
        if (held.from && held.to && takesTab(*held.from) && held.from->window()->focusWidget() == held.to)
            held.from->setFocus(reasonFor(held.keyboard));
        else if (held.from && !takesTab(*held.from))
            m_held = held; // shown but still disabled, or the other way round
    }

    // A click's focus moves on without a ring and without scrolling the page.
    static Qt::FocusReason reasonFor(bool keyboard) { return keyboard ? Qt::OtherFocusReason : Qt::MouseFocusReason; }

    QList<Spot> m_spots;
    Held m_held;
};

} // namespace

void keepFocusInPlace()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    qApp->installEventFilter(new FocusKeeper(qApp));
}

} // namespace talvo
