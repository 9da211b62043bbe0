#include "ui/settings/setbuttonstyle.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleOptionButton>

namespace talvo {

namespace {

constexpr int height = 28;
constexpr int sidePadding = Metrics::settingsButtonPadding;

} // namespace

SetButtonStyle &SetButtonStyle::shared()
{
    static SetButtonStyle *style = new SetButtonStyle; // lives as long as the application
    return *style;
}

void SetButtonStyle::apply(QAbstractButton *button)
{
    button->setStyle(&shared());
    button->setFont(fontFor(FontRole::control));
    button->setCursor(Qt::PointingHandCursor);
}

void SetButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = button->state & State_Enabled;
    const bool down = button->state & State_Sunken;
    const bool hovered = button->state & State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(button->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Palette::white08;
    if (enabled && down)
        fill = Palette::white15;
    else if (enabled && hovered)
        fill = Palette::white12;
    painter->setPen(QPen(Palette::white10, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, Metrics::buttonRadius, Metrics::buttonRadius);
    painter->setPen(enabled ? Palette::text : Palette::textTertiary);
    painter->setFont(widget ? widget->font() : fontFor(FontRole::control));
    painter->drawText(button->rect, Qt::AlignCenter, button->text);
    painter->restore();
}

QSize SetButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QFontMetrics metrics(widget ? widget->font() : fontFor(FontRole::control));
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const int textWidth = button ? metrics.horizontalAdvance(button->text) : size.width();
    return {textWidth + sidePadding * 2, height};
}

} // namespace talvo
