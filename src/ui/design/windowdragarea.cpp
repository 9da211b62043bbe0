/*
 * Turns a left-button drag on the widget into a request for a system window move. The press stores
 * a global point, each move is measured against it, and the release or the handover empties
 * m_pressedAt, so one press asks for a move at most once.
 */
#include "ui/design/windowdragarea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace talvo {

WindowDragArea::WindowDragArea(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void WindowDragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->globalPosition().toPoint();
    event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        m_pressedAt.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if ((event->globalPosition().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the handover, so moves that follow with the button still down don't ask
    // again, even when startMove() returned false.
    m_pressedAt.reset();
    startMove();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressed = m_pressedAt.has_value();
    m_pressedAt.reset();
    if (pressed && event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

bool WindowDragArea::startMove()
{
    // windowHandle() is null until the top-level widget has a native window; that counts as a move
    // not taken.
    QWindow *window = this->window()->windowHandle();
    return window && window->startSystemMove();
}

} // namespace talvo
