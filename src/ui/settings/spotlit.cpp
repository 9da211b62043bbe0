#include "ui/settings/spotlit.h"

#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/palette.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace talvo {

namespace {

// Room for the ring around the row.
constexpr int ringInset = 4;

} // namespace

Spotlit::Spotlit(SettingsSpotlight spotlight, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_spotlight(spotlight)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(ringInset, 0, ringInset, 0);
    layout->addWidget(content);
}

void Spotlit::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void Spotlit::paintEvent(QPaintEvent *)
{
    if (!m_on)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::blue, Metrics::focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal half = Metrics::focusRingWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), Metrics::boxRadius, Metrics::boxRadius);
}

void scrollToSpotlight(QScrollArea &area, SettingsSpotlight spotlight)
{
    // A page opened just now is laid out on the next turn of the event loop.
    QTimer::singleShot(0, &area, [area = &area, spotlight] {
        QWidget *content = area->widget();
        if (!content)
            return;
        for (Spotlit *row : content->findChildren<Spotlit *>()) {
            if (row->spotlight() != spotlight || !row->isVisibleTo(content))
                continue;
            const int middle = row->mapTo(content, QPoint(0, row->height() / 2)).y();
            QScrollBar *bar = area->verticalScrollBar();
            const int target = std::clamp(middle - area->viewport()->height() / 2, bar->minimum(), bar->maximum());
            auto *animation = new QPropertyAnimation(bar, "value", bar);
            Motion::change().applyTo(*animation);
            animation->setStartValue(bar->value());
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            return;
        }
    });
}

} // namespace talvo
