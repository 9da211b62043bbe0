/*
 * Draws and measures push buttons through one shared proxy style. A HotButton, a child object of
 * its button, turns the button's events and signals into the target of a fade. When Qt asks for a
 * button, drawControl() gathers its state into a Look and hands that to paint(), while
 * sizeFromContents() measures the same shown title in the same font through sizeFor(), so the box
 * fits the words. paint() and sizeFor() need no button, only the values passed in.
 */
#include "ui/settings/setbuttonstyle.h"

#include "ui/design/focusring.h"
#include "ui/design/hoverfade.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace talvo {

namespace {

// Follows what makes a button hot and eases towards it.
class HotButton : public QObject
{
public:
    explicit HotButton(QAbstractButton *button)
        : QObject(button)
        , m_fade(button)
    {
        // Makes Qt send the HoverEnter and HoverLeave events the filter waits for.
        button->setAttribute(Qt::WA_Hover);
        button->installEventFilter(this);
        // Presses come from the signals, not the filter: a filter runs before the button handles
        // its mouse event, when isDown() would still give the old answer.
        connect(button, &QAbstractButton::pressed, this, [this, button] { follow(button); });
        connect(button, &QAbstractButton::released, this, [this, button] { follow(button); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
        case QEvent::Hide:
            // QWidget's destructor takes the focus and hides after the button's own part has
            // gone: what is left is no longer a button to ask.
            if (const auto *button = qobject_cast<const QAbstractButton *>(watched))
                follow(button);
            break;
        default:
            break;
        }
        // The filter only looks on; the button still receives each event.
        return false;
    }

public:
    qreal value() const { return m_fade.progress(); }

private:
    void follow(const QAbstractButton *button)
    {
        // Visibility counts too, so a button hidden under the pointer or with the focus does not
        // keep a hot target.
        m_fade.setHovering(button->isEnabled() && button->isVisible()
                           && (button->underMouse() || button->isDown() || button->hasFocus()));
    }

    HoverFade m_fade;
};

// A button's title as a widget that reads mnemonics shows it: "&&" is one "&", and a lone "&"
// marks the shortcut's letter without being drawn. The button takes its shortcut from the same
// marks, so a title from outside comes with its "&" doubled.
QString shownTitle(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    // "R&&D" gives "R&D" and "&Save" gives "Save". In "&&&S" the first two marks make one "&" and
    // the third is dropped, giving "&S"; a lone "&" at the very end is dropped as well.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            shown += text.at(i);
        else if (i + 1 < text.size() && text.at(i + 1) == u'&')
            shown += text.at(++i);
    }
    return shown;
}

} // namespace

SetButtonStyle &SetButtonStyle::shared()
{
    static SetButtonStyle *style = new SetButtonStyle; // lives as long as the application
    return *style;
}

QFont SetButtonStyle::font() { return fontFor(FontRole::reading); }

void SetButtonStyle::apply(QAbstractButton *button)
{
    // QWidget::setStyle() takes no ownership, so one style object can serve many buttons and must
    // outlive them.
    button->setStyle(&shared());
    button->setFont(font());
    button->setCursor(Qt::PointingHandCursor);
    if (!button->findChild<HotButton *>(QString(), Qt::FindDirectChildrenOnly))
        new HotButton(button);
}

qreal SetButtonStyle::hotness(const QWidget *button)
{
    const auto *hot = button ? button->findChild<HotButton *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return hot ? hot->value() : 0;
}

void SetButtonStyle::setDestructive(QAbstractButton *button, bool destructive)
{
    button->setProperty("destructive", destructive);
    // Setting a dynamic property repaints nothing by itself, and drawControl() reads this one only
    // when it paints.
    button->update();
}

void SetButtonStyle::paint(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, Look look)
{
    // A delegate's painter goes on to draw other things, so the opacity, pen, brush and font set
    // here must not leak out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!look.enabled) {
        painter->setOpacity(Metrics::setDisabledOpacity);
        // The look is a copy, so this changes nothing for the caller. A disabled button passed
        // with hot = 1 is drawn in its resting colours, and the lowered opacity covers everything
        // up to restore().
        look.hot = 0;
    }
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(easedColor(Palette::white10, Palette::white15, look.hot), 1));
    painter->setBrush(easedColor(Palette::raised, Palette::raisedHot, look.hot));
    painter->drawRoundedRect(box, Metrics::setControlRadius, Metrics::setControlRadius);
    if (look.focused)
        FocusRing::paint(*painter, QRectF(rect), Metrics::setControlRadius + Metrics::focusRingWidth / 2);
    painter->setPen(look.destructive ? Palette::errorText : Palette::text);
    painter->setFont(font);
    // The button is as wide as its title: the title is never cut short.
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize SetButtonStyle::sizeFor(const QString &text, const QFont &font)
{
    // With 14 px of padding, a title 60 px wide gives a button 60 + 2 * 14 = 88 px wide. The
    // height ignores the font.
    return {QFontMetrics(font).horizontalAdvance(text) + Metrics::setControlPadding * 2, Metrics::setControlHeight};
}

void SetButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // CE_PushButton stands for the whole button, which the base style would split into bevel,
    // label and focus frame. Handling it here replaces all of them, so only what paint() draws
    // appears.
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    Look look;
    look.enabled = button->state & State_Enabled;
    const auto *hot = widget ? widget->findChild<HotButton *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (hot)
        look.hot = hot->value();
    else
        look.hot = (button->state & (State_MouseOver | State_Sunken | State_HasFocus)) ? 1 : 0;
    // Focus by itself only makes the button hot; the ring also needs the state flag that says the
    // focus was last moved by keyboard.
    look.focused = (button->state & State_HasFocus) && (button->state & State_KeyboardFocusChange);
    look.destructive = widget && widget->property("destructive").toBool();
    paint(painter, button->rect, shownTitle(button->text), widget ? widget->font() : font(), look);
}

QSize SetButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // With no title to measure, the offered width stands and only the height is imposed. Otherwise
    // the offered size is ignored.
    if (!button)
        return {size.width(), Metrics::setControlHeight};
    return sizeFor(shownTitle(button->text), widget ? widget->font() : font());
}

} // namespace talvo
