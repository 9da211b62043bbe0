/*
 * Lays a slim vertical scroll bar over the right edge of a scroll area and keeps it in step with
 * the area's own bar. Values pass both ways between the two; range, steps and place are copied by
 * follow when the range changes or the area is resized or shown.
 */
#include "ui/design/overlayscrollbar.h"

#include "ui/design/appearance.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace talvo {

namespace {

constexpr int barWidth = 10;

} // namespace

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea &area)
    : QScrollBar(Qt::Vertical, &area)
    , m_area(area)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Scroll"));
    useSlimScrollBar(*this);
    QScrollBar *own = area.verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, &OverlayScrollBar::follow);
    connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    // The two connections don't chase each other: setting a bar to the value it already has emits
    // nothing.
    connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    area.installEventFilter(this);
    follow();
}

bool OverlayScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        follow();
    return QScrollBar::eventFilter(watched, event);
}

void OverlayScrollBar::follow()
{
    const QScrollBar *own = m_area.verticalScrollBar();
    // The range comes before the value, because setValue bounds the value to the range in force.
    setRange(own->minimum(), own->maximum());
    setPageStep(own->pageStep());
    setSingleStep(own->singleStep());
    setValue(own->value());
    setGeometry(m_area.width() - barWidth, 0, barWidth, m_area.height());
    // With equal ends there is nothing to scroll, so the bar hides.
    setVisible(own->maximum() > own->minimum());
    raise();
}

} // namespace talvo
