#include "ui/design/cappedscroll.h"

#include "ui/design/appearance.h"
#include "ui/design/focushalo.h"
#include "ui/design/metrics.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLayout>
#include <QScrollBar>

namespace talvo {

CappedScroll::CappedScroll(QWidget *content, int cap, QWidget *parent)
    : QScrollArea(parent)
    , m_cap(cap)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    useSlimScrollBars(*this);
    setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A Tab stop only while there is something to scroll: one that moves nothing and shows no ring
    // would look like a lost focus.
    setFocusPolicy(Qt::NoFocus);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus); });
}

void CappedScroll::setCap(int cap)
{
    if (m_cap == cap)
        return;
    m_cap = cap;
    updateGeometry();
}

void CappedScroll::focusInEvent(QFocusEvent *event)
{
    m_ring.focusIn(event->reason());
    showRing();
    QScrollArea::focusInEvent(event);
}

void CappedScroll::focusOutEvent(QFocusEvent *event)
{
    m_ring.focusOut(event->reason());
    showRing();
    QScrollArea::focusOutEvent(event);
}

void CappedScroll::showRing()
{
    const bool on = showsFocusRing();
    // Laid over the area, inside its edges: its content draws over anything drawn on the area.
    if (on && !m_halo && parentWidget())
        m_halo = new FocusHalo(this, QMargins(), Metrics::smallRadius);
    if (m_halo)
        m_halo->setOn(on);
}

bool CappedScroll::eventFilter(QObject *watched, QEvent *event)
{
    // Content that grew inside itself (a sentence shown under a card's options) asks for a new
    // height only of its own layout: the area's size follows it now, not at the next resize,
    // or the new line would lie below the area's lower edge.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

int CappedScroll::contentHeight(int width) const
{
    // Between two contents (a card taken out before the next is set) the area holds none, and a
    // focus moved out of the one taken may lay it out then.
    const QWidget *content = widget();
    if (!content)
        return 0;
    if (content->hasHeightForWidth())
        return content->heightForWidth(width);
    if (const QLayout *layout = content->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return content->sizeHint().height();
}

int CappedScroll::heightForWidth(int width) const { return std::min(m_cap, contentHeight(width)); }

QSize CappedScroll::sizeHint() const
{
    const int width = widget() ? widget()->sizeHint().width() : 0;
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize CappedScroll::minimumSizeHint() const { return {0, std::min(m_cap, fontMetrics().height())}; }

} // namespace talvo
