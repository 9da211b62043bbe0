#include "ui/design/tabsbyposition.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace talvo {

namespace {

// A dialog the page owns (a question, a report) is a window of its own, with its own chain.
bool takesTab(const QWidget *widget, const QWidget &page)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() && !widget->focusProxy()
        && widget->window() == page.window();
}

struct Stop
{
    QWidget *widget;
    QRect box; // in the page
    bool holdsStops = false; // a card that takes focus of its own, around controls that do too
    int rowKey() const { return holdsStops ? box.top() : box.center().y(); }
};

} // namespace

// Widgets whose middle falls within a row's height share it and go from left to right, so that
// a taller button beside a shorter one keeps its place. A stop that holds others comes before
// them, in a row of its own.
QList<QWidget *> tabStopsInReadingOrder(QWidget &page)
{
    QList<Stop> stops;
    for (QWidget *widget : page.findChildren<QWidget *>())
        if (takesTab(widget, page))
            stops.append({widget, QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size())});
    for (Stop &stop : stops)
        stop.holdsStops = std::any_of(stops.cbegin(), stops.cend(), [&](const Stop &other) {
            return other.widget != stop.widget && stop.widget->isAncestorOf(other.widget);
        });
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) { return a.rowKey() < b.rowKey(); });
    QList<QWidget *> ordered;
    for (qsizetype start = 0; start < stops.size();) {
        qsizetype end = start + 1;
        if (!stops.at(start).holdsStops) {
            int bottom = stops.at(start).box.bottom();
            while (end < stops.size() && !stops.at(end).holdsStops && stops.at(end).rowKey() <= bottom) {
                bottom = std::max(bottom, stops.at(end).box.bottom());
                ++end;
            }
        }
        std::stable_sort(stops.begin() + start, stops.begin() + end,
                         [](const Stop &a, const Stop &b) { return a.box.left() < b.box.left(); });
        for (qsizetype i = start; i < end; ++i)
            ordered.append(stops.at(i).widget);
        start = end;
    }
    return ordered;
}

namespace {

constexpr auto keeperName = "talvo_tabsByPosition";

class TabsByPosition : public QObject
{
public:
    explicit TabsByPosition(QWidget &page)
        : QObject(&page)
        , m_page(page)
    {
        setObjectName(QString::fromLatin1(keeperName));
        m_later.setSingleShot(true);
        m_later.setInterval(0);
        connect(&m_later, &QTimer::timeout, this, [this] { orderTabsByPosition(m_page); });
        page.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the layout has placed what changed, once however many changes came together.
        if (watched == &m_page
            && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest
                || event->type() == QEvent::Resize))
            m_later.start();
        return false;
    }

private:
    QWidget &m_page;
    QTimer m_later;
};

} // namespace

void orderTabsByPosition(QWidget &page)
{
    const QList<QWidget *> stops = tabStopsInReadingOrder(page);
    if (stops.isEmpty())
        return;
    // The stops follow the page itself in the chain, wherever they were linked when made. Qt
    // links only widgets that take focus, so the page takes it for as long as the links are made.
    const Qt::FocusPolicy own = page.focusPolicy();
    if (own == Qt::NoFocus)
        page.setFocusPolicy(Qt::TabFocus);
    QWidget *previous = &page;
    for (QWidget *stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    page.setFocusPolicy(own);
}

void keepTabsByPosition(QWidget &page)
{
    // Once per page, however many owners ask.
    if (!page.findChild<QObject *>(QString::fromLatin1(keeperName), Qt::FindDirectChildrenOnly))
        new TabsByPosition(page);
}

} // namespace talvo
