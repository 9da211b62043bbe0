/*
 * Wraps a real QLineEdit, which holds the text and the focus, in a box that itself paints only the
 * outline and the glass. Pointer events on the box and focus events filtered from the edit all end
 * in follow(), which sets the target the outline's fade eases towards. Typing leaves through
 * edited(), which is tied to textEdited and so stays quiet when setText() changes the text.
 */
#include "ui/settings/searchfield.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace talvo {

namespace {

constexpr int fieldHeight = 40;
constexpr int padding = 14;
constexpr int glassSize = 14;
constexpr int glassGap = 10;
constexpr qreal radius = 12;

} // namespace

SearchField::SearchField(const QString &prompt, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    // The glass is painted in the room left of the field.
    layout->setContentsMargins(padding + glassSize + glassGap, 0, padding, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(prompt);
    m_edit->setPlaceholderText(prompt);
    // Said after the name in place of the placeholder, which only repeats it.
    m_edit->setAccessibleDescription(tr("Shows only what matches as you type"));
    m_edit->setFont(systemFont(14));
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QPalette colours = m_edit->palette();
    // Clears the edit's own background so that it does not cover what lies behind the box.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_edit->setPalette(colours);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &SearchField::edited);
}

QString SearchField::text() const { return m_edit->text(); }

void SearchField::setText(const QString &text)
{
    // Setting equal text would still move the cursor to the end and drop the selection and the
    // undo history, so text the user has just typed can be handed back harmlessly.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void SearchField::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    follow();
}

void SearchField::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    follow();
}

void SearchField::mousePressEvent(QMouseEvent *event)
{
    // The padding and the glass belong to the field too.
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already moved the focus when it sends either event, so hasFocus() in follow() reads
    // the new state.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        follow();
    return QWidget::eventFilter(watched, event);
}

void SearchField::follow() { m_bright.setHovering(m_hovering || m_edit->hasFocus()); }

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_bright.mix(Palette::white10, Palette::white20), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen straddles its path: half a pixel inwards it fills whole pixels, and the radius
    // shrinks to 11.5 to match.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    // The glass starts at y = (40 - 14) / 2 = 13 and spans x 14 to 28; the layout's left margin of
    // 38 leaves 10 px before the edit.
    const QRectF glass(padding, (fieldHeight - glassSize) / 2.0, glassSize, glassSize);
    paintSymbol(painter, glass, QStringLiteral("magnifyingglass"), Palette::textTertiary);
}

} // namespace talvo
