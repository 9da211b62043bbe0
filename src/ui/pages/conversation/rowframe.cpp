#include "ui/pages/conversation/rowframe.h"

#include "ui/pages/conversation/conversationpage.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace talvo {

RowFrame::RowFrame(QWidget *content, int above, int below, QWidget *parent)
    : WidgetRow(parent)
    , m_content(content)
    , m_above(above)
    , m_below(below)
{
    content->setParent(this);
    setAutoFillBackground(false);
    // Under the list's viewport (Base) a label would draw in the Text role, not its own.
    setBackgroundRole(QPalette::Window);
}

int RowFrame::contentWidth(int width)
{
    return std::max(0, std::min(ConversationPage::columnWidth, width - 2 * ConversationPage::sideInset));
}

int RowFrame::rowHeight(int width) const
{
    const int inner = contentWidth(width);
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner) : -1;
    return m_above + (height >= 0 ? height : m_content->sizeHint().height()) + m_below;
}

void RowFrame::setRoom(int above, int below)
{
    if (above == m_above && below == m_below)
        return;
    m_above = above;
    m_below = below;
    place();
    // Told once the caller's change is complete, as any other change of height.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool RowFrame::event(QEvent *event)
{
    // The frame has no layout of its own: a content whose hint changed posts its request here.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        if (m_resized)
            m_resized();
        return true;
    }
    return QWidget::event(event);
}

void RowFrame::resizeEvent(QResizeEvent *) { place(); }

void RowFrame::place()
{
    const int inner = contentWidth(width());
    const int height = rowHeight(width()) - m_above - m_below;
    m_content->setGeometry((width() - inner) / 2, m_above, inner, height);
}

} // namespace talvo
