#include "ui/design/focushalo.h"

#include "ui/design/focusring.h"

#include <QEvent>
#include <QPainter>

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
}

void FocusHalo::setOn(bool on)
{
    m_on = on;
    follow();
}

bool FocusHalo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        case QEvent::ParentChange:
            setParent(m_target->parentWidget());
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusHalo::follow()
{
    const bool shown = m_on && m_target && m_target->isVisible() && parentWidget();
    if (shown) {
        // Where the parent leaves no room around the target, the ring is drawn over the target's
        // edge rather than cut off by the parent's.
        setGeometry(m_target->geometry().marginsAdded(m_room).intersected(parentWidget()->rect()));
        raise();
    }
    setVisible(shown);
}

void FocusHalo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FocusRing::paint(painter, QRectF(rect()), m_radius + m_room.left());
}

} // namespace talvo
