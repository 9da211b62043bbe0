#include "ui/design/focushalo.h"

#include "ui/design/focusring.h"
#include "ui/design/metrics.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace talvo {

FocusHalo::FocusHalo(QWidget *target, QMargins room, qreal radius)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_room(room)
    , m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
    // It may stand in a widget around the target's parent: it goes with the target.
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
}

void FocusHalo::setOn(bool on)
{
    m_on = on;
    follow();
}

bool FocusHalo::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        follow();
        break;
    case QEvent::ParentChange:
        m_carried = false;
        follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *FocusHalo::host() const
{
    QWidget *parent = m_target->parentWidget();
    for (QWidget *around = parent; around; around = around->parentWidget()) {
        const QRect grown = QRect(m_target->mapTo(around, QPoint()), m_target->size()).marginsAdded(m_room);
        if (around->rect().contains(grown))
            return around;
        // A scrolling area's view clips what it shows: the ring stays with the content.
        if (around->isWindow() || qobject_cast<QAbstractScrollArea *>(around->parentWidget()))
            break;
    }
    return parent;
}

void FocusHalo::carry(QWidget *host)
{
    if (host == parentWidget() && m_carried)
        return;
    m_carried = true;
    for (const QPointer<QWidget> &carrier : std::as_const(m_carriers))
        if (carrier)
            carrier->removeEventFilter(this);
    m_carriers.clear();
    for (QWidget *carrier = m_target->parentWidget(); carrier && carrier != host; carrier = carrier->parentWidget()) {
        carrier->installEventFilter(this);
        m_carriers.append(carrier);
    }
    if (parentWidget() != host)
        setParent(host);
}

void FocusHalo::follow()
{
    const bool shown = m_on && m_target && m_target->isVisible() && m_target->parentWidget();
    if (shown) {
        QWidget *around = host();
        carry(around);
        const QRect grown = QRect(m_target->mapTo(around, QPoint()), m_target->size()).marginsAdded(m_room);
        setGeometry(grown.intersected(around->rect()));
        raise();
    }
    setVisible(shown);
}

void FocusHalo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FocusRing::paint(painter, QRectF(rect()), ringRadius());
}

qreal FocusHalo::ringRadius() const
{
    // Round with the target's corners where the room allows; a rounder corner would cut across
    // the target's own corner, where its first word stands. The ring's inner edge keeps a pixel
    // clear of that corner, its soft edge included.
    constexpr qreal clear = 1;
    const qreal across = std::min(m_room.left(), m_room.right()) - Metrics::focusRingWidth - clear;
    const qreal down = std::min(m_room.top(), m_room.bottom()) - Metrics::focusRingWidth - clear;
    const qreal wanted = m_radius + m_room.left();
    if (across <= 0 || down <= 0)
        return wanted; // drawn over the target's edge: its words keep their own insets
    // The inner edge's corner of radius r passes `clear` inside the target's corner where
    // (r - a)² + (r - b)² = (r - clear)², a and b the gaps beside and above that corner.
    const qreal inner = across + down + std::sqrt(2 * across * down) + clear;
    return std::min(wanted, Metrics::focusRingWidth + inner);
}

} // namespace talvo
