/*
 * Paints the side panel rows and passes their clicks to the action each was given. PanelButton
 * draws the hover fill and the focus ring, then hands the label's box and colour to the virtual
 * paintLabel, which PanelRow extends with a symbol. SettingsRow replaces the painting to add its
 * "on" look, while ArchivedRow is built on ControlButton directly and draws a line, a title and a
 * count. Pointer events drive m_hover, from which painting takes its fills and colours. Setters
 * that change what is shown also call spokenNameChanged and ask for a repaint.
 */
#include "ui/design/panelrows.h"

#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QPainter>

namespace talvo {

namespace {

constexpr qreal panelRowRadius = 6;
// Space on each side of the label, used by the size hints and the painting alike, so the two must
// stay in step.
constexpr int panelInset = 10;

} // namespace

QFont sidebarFont(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

PanelButton::PanelButton(QString title, QColor color, QFont font, int height, std::function<void()> action,
                         QWidget *parent)
    : ControlButton(parent)
    , m_color(color)
    , m_height(height)
{
    setText(std::move(title));
    setFont(std::move(font));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so a row without an action is left unconnected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void PanelButton::setTitle(const QString &title)
{
    // The text is replaced before spokenNameChanged, so the new title is already in place when
    // that runs.
    setText(title);
    spokenNameChanged();
    update();
}

// Wide enough for the whole title: a title of 80 px asks for 100.
QSize PanelButton::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 2 * panelInset, m_height}; }

// The title is left out of the minimum, so a narrow panel shortens it with an ellipsis and is not
// forced wider.
QSize PanelButton::minimumSizeHint() const { return {2 * panelInset, m_height}; }

void PanelButton::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void PanelButton::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void PanelButton::paintLabel(QPainter &painter, const QRectF &box, const QColor &color)
{
    painter.setPen(color);
    // Measured with the painter's own font, so the cut matches what is drawn.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width())));
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // The fill follows the pointer or a press; the label's colour the pointer alone.
    painter.setPen(Qt::NoPen);
    // A press shows the full fill at once, even if the hover has not finished easing in.
    painter.setBrush(isDown() ? Palette::white06 : m_hover.fill(Palette::white06));
    painter.drawRoundedRect(frame, panelRowRadius, panelRowRadius);
    paintFocusRing(painter, frame, panelRowRadius);
    paintLabel(painter, frame.adjusted(panelInset, 0, -panelInset, 0), m_hover.mix(m_color, Palette::text));
}

PanelRow::PanelRow(QString symbol, QString title, std::function<void()> action, QWidget *parent)
    : PanelButton(std::move(title), Palette::white80, sidebarFont(14), 34, std::move(action), parent)
    , m_symbol(std::move(symbol))
{
}

void PanelRow::paintLabel(QPainter &painter, const QRectF &box, const QColor &color)
{
    // The symbol sits in a slot 16 px wide: its 13 px square is centred there, starting 1.5 px in.
    // The title begins 26 px from the box's left, after the slot and a 10 px gap, and is elided to
    // the width that remains.
    QRectF symbol(box.left(), box.center().y() - 6.5, 16, 13);
    paintSymbol(painter, QRectF(symbol.center().x() - 6.5, symbol.top(), 13, 13), m_symbol, color);
    PanelButton::paintLabel(painter, box.adjusted(16 + 10, 0, 0, 0), color);
}

SettingsRow::SettingsRow(SettingsPage page, bool on, std::function<void()> action, QWidget *parent)
    : PanelButton(title(page), Palette::white80, sidebarFont(14), 30, std::move(action), parent)
    , m_page(page)
    , m_on(on)
{
    // The mark lives in m_on, not in the button's checked state: a click runs the action, and the
    // row changes only when setOn is called.
    setCheckable(false);
}

void SettingsRow::setOn(bool on)
{
    // Setting the same state again neither repaints nor reports a changed name.
    if (m_on == on)
        return;
    m_on = on;
    spokenNameChanged();
    update();
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.setPen(Qt::NoPen);
    // While the row is on, its fill and label colour are fixed and the hover has no effect on
    // them.
    painter.setBrush(m_on ? Palette::white10 : m_hover.fill(Palette::white06));
    painter.drawRoundedRect(frame, panelRowRadius, panelRowRadius);
    paintFocusRing(painter, frame, panelRowRadius);
    paintLabel(painter, frame.adjusted(panelInset, 0, -panelInset, 0),
               m_on ? Palette::text : m_hover.mix(Palette::white80, Palette::text));
}

ArchivedRow::ArchivedRow(std::function<void()> action, QWidget *parent)
    : ControlButton(parent)
{
    // A row of 44 px with 4 px above and 2 px below. paintEvent takes the same margins off, and
    // sizeHint repeats the sum as 50, so all three change together.
    setFixedHeight(44 + 4 + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    // Gives the row its text for the initial count of zero; setCount returns early for an
    // unchanged count and would not do it.
    rename();
}

QSize ArchivedRow::sizeHint() const { return {160, 50}; }

void ArchivedRow::rename()
{
    // This text is not what is drawn: paintEvent writes the title and the number separately, at
    // opposite ends of the row.
    setText(m_count == 1 ? tr("Archived, 1 task") : tr("Archived, %1 tasks").arg(m_count));
    spokenNameChanged();
}

void ArchivedRow::setCount(qsizetype count)
{
    if (m_count == count)
        return;
    m_count = count;
    rename();
    update();
}

void ArchivedRow::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    spokenNameChanged();
    update();
}

void ArchivedRow::enterEvent(QEnterEvent *event)
{
    ControlButton::enterEvent(event);
    m_hover.setHovering(true);
}

void ArchivedRow::leaveEvent(QEvent *event)
{
    ControlButton::leaveEvent(event);
    m_hover.setHovering(false);
}

void ArchivedRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line lies along the top of this frame, so it comes 4 px below the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0, 4, 0, -2);
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), 1), Palette::white10);
    paintFocusRing(painter, frame, panelRowRadius);
    // On, the row keeps the colour that a hover ends at; no fill marks it.
    const QColor colour = m_on ? Palette::textSecondary : m_hover.mix(Palette::white40, Palette::textSecondary);
    painter.setPen(colour);
    const QRectF inner = frame.adjusted(panelInset, 0, -panelInset, 0);
    painter.setFont(sidebarFont(14));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, tr("Archived"));
    painter.setFont(sidebarFont(12));
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_count));
}

} // namespace talvo
