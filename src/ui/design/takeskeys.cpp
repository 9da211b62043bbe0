#include "ui/design/takeskeys.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace talvo {

TakesKeys::TakesKeys(QWidget *page)
    : QObject(page)
    , m_page(page)
{
    // Not a Tab stop: the page draws no ring, and Tab goes on to its controls.
    if (page->focusPolicy() == Qt::NoFocus)
        page->setFocusPolicy(Qt::ClickFocus);
    page->installEventFilter(this);
}

bool TakesKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Show) {
        QTimer::singleShot(0, m_page, [page = QPointer<QWidget>(m_page)] {
            if (page && page->isVisible())
                page->setFocus(Qt::OtherFocusReason);
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace talvo
