#include "ui/window/sidebar/sidebarview.h"

#include "core/app/chatstate.h"
#include "ui/design/palette.h"
#include "ui/window/sidebar/windowdragarea.h"

#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

SidebarView::SidebarView(ChatState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *drag = new WindowDragArea;
    drag->setFixedHeight(int(m_state.chrome().bar));
    layout->addWidget(drag);
    layout->addStretch(1);
    connect(&state, &ChatState::chromeChanged, drag, [this, drag] { drag->setFixedHeight(int(m_state.chrome().bar)); });
}

void SidebarView::setSidebarWidth(int width) { setFixedWidth(width); }

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::card);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Palette::white06);
}

} // namespace talvo
