/*
 * Paints a rounded fill behind a label's words, which QLabel then draws on top.
 */
#include "ui/settings/setcode.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"

#include <QPainter>

namespace talvo {

SetCode::SetCode(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    makeSetText(this, fontFor(FontRole::inlineCode), Palette::coral);
    setContentsMargins(Metrics::setCodeInsets);
    setText(text);
}

void SetCode::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end with the inner scope, because QLabel::paintEvent opens its own on
        // the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white08);
        painter.drawRoundedRect(QRectF(rect()), Metrics::setCodeRadius, Metrics::setCodeRadius);
    }
    QLabel::paintEvent(event);
}

} // namespace talvo
