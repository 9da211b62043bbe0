#include "ui/design/paneframe.h"

#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/overlayscrollbar.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

PaneFrame::PaneFrame(const QString &heading, int gap, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAccessibleName(heading);
    // No bar of its own comes and goes to lay the column out at another width: while the
    // pane overflows, a slim bar over its edge says there is more below.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new OverlayScrollBar(*this);
    // No stop of Tab's own, where no ring could show: Tab goes to the controls, and the area
    // scrolls to each. The page turned to takes the keys itself, read by its heading's name.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_outer = new QVBoxLayout(content);
    m_outer->setContentsMargins(insets);
    m_outer->setSpacing(0);
    // At most the column's width, centred by the margins beside it (set as the pane resizes): a
    // column in a box layout keeps its children's height for their width, which stretches
    // beside it would not.
    auto *column = new QWidget(content);
    column->setMaximumWidth(columnWidth);
    content->installEventFilter(this);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_heading = makePlainLabel(heading, systemFont(headingSize, QFont::DemiBold), Palette::text, column);
    m_heading->setWordWrap(true);
    m_heading->setContentsMargins(0, 0, 0, gap);
    markAsHeading(m_heading);
    m_column->addWidget(m_heading);
    m_outer->addWidget(column);
    m_outer->addStretch(1);
    setWidget(content);
}

bool PaneFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::Resize) {
        const int width = widget()->width();
        const int left = std::max(insets.left(), (width - columnWidth) / 2);
        const int right = std::max(insets.right(), width - left - columnWidth);
        if (m_outer->contentsMargins().left() != left || m_outer->contentsMargins().right() != right)
            m_outer->setContentsMargins(left, insets.top(), right, insets.bottom());
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace talvo
