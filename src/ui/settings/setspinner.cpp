/*
 * Paints the spinner at whatever time the shared clock reads at each repaint, so it keeps no frame
 * of its own, and holds its clock subscription active only between a show event and a hide event.
 */
#include "ui/settings/setspinner.h"

#include "ui/design/palette.h"
#include "ui/design/spinner.h"

#include <QPainter>

namespace talvo {

SetSpinner::SetSpinner(QWidget *parent)
    : QWidget(parent)
    , m_clock(this)
{
    setFixedSize(sizeHint());
    setAccessibleName(tr("Loading"));
}

void SetSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpinner(painter, QRectF(rect()), Palette::textSecondary, AnimationClock::shared().now());
}

void SetSpinner::showEvent(QShowEvent *event)
{
    m_clock.setActive(true);
    QWidget::showEvent(event);
}

void SetSpinner::hideEvent(QHideEvent *event)
{
    m_clock.setActive(false);
    QWidget::hideEvent(event);
}

} // namespace talvo
