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

void SetButtonStyle::paint(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, Look look)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Palette::white08;
    if (look.enabled && look.down)
        fill = Palette::white15;
    else if (look.enabled && look.hovered)
        fill = Palette::white12;
    painter->setPen(QPen(Palette::white10, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, Metrics::buttonRadius, Metrics::buttonRadius);
    if (look.focused) {
        painter->setPen(QPen(Palette::focusRing, Metrics::focusRingWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, Metrics::buttonRadius, Metrics::buttonRadius);
    }
    QColor ink = look.destructive ? Palette::red : Palette::text;
    if (!look.enabled)
        ink = Palette::textTertiary;
    painter->setPen(ink);
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

QSize SetButtonStyle::sizeFor(const QString &text, const QFont &font)
{
    return {QFontMetrics(font).horizontalAdvance(text) + sidePadding * 2, height};
}

void SetButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    Look look;
    look.enabled = button->state & State_Enabled;
    look.down = button->state & State_Sunken;
    look.hovered = button->state & State_MouseOver;
    look.focused = (button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange);
    look.destructive = widget && widget->property("destructive").toBool();
    paint(painter, button->rect, button->text, widget ? widget->font() : fontFor(FontRole::control), look);
}

QSize SetButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button)
        return {size.width(), height};
    return sizeFor(button->text, widget ? widget->font() : fontFor(FontRole::control));
}

} // namespace talvo
