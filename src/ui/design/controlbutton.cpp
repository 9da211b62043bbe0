#include "ui/design/controlbutton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocumentFragment>

#include <algorithm>
#include <utility>

namespace talvo {

namespace {

// What assistive technology reads of a control, asked afresh each time, so that it never
// holds a copy made when the control was built.
class ControlAccessible : public QAccessibleWidget
{
public:
    explicit ControlAccessible(ControlButton *control)
        : QAccessibleWidget(control)
    {
    }

    QAccessible::Role role() const override { return control()->accessibleRole(); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return control()->spokenName();
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Description)
            return text;
        // A description taken from the tooltip is read as its words: the tooltip is rich text,
        // with outside words escaped in it.
        if (control()->accessibleDescription().isEmpty() && (text.contains(u'<') || text.contains(u'&')))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        // A tooltip that only repeats the name is not said a second time.
        if (text == control()->spokenName())
            return {};
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const ControlButton *button = control();
        // Qt passes over a disabled control, so it is not focusable either.
        state.focusable = button->isEnabled() && button->focusPolicy() != Qt::NoFocus;
        if (button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
            state.selected = button->isChecked() && role() == QAccessible::PageTab;
        }
        state.pressed = button->isDown();
        if (const std::optional<bool> expanded = button->expanded()) {
            state.expandable = true;
            state.expanded = *expanded;
            state.collapsed = !*expanded;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (control()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (control()->isEnabled())
                control()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    ControlButton *control() const { return static_cast<ControlButton *>(widget()); }
};

QAccessibleInterface *controlAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(ControlButton::staticMetaObject.className()))
        return nullptr;
    return new ControlAccessible(static_cast<ControlButton *>(object));
}

} // namespace

ControlButton::ControlButton(QWidget *parent)
    : QAbstractButton(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QString ControlButton::spokenName() const
{
    const QString name = accessibleName();
    return name.isEmpty() ? text() : name;
}

void ControlButton::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ControlButton::spokenNameChanged()
{
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ControlButton::paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) const
{
    if (showsFocusRing())
        FocusRing::paint(painter, box, radius);
}

void ControlButton::focusInEvent(QFocusEvent *event)
{
    m_ring.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void ControlButton::focusOutEvent(QFocusEvent *event)
{
    // Qt has already moved the focus on when it tells a control being disabled.
    const bool away = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (!isEnabled() && !away)
        m_focusTaken = FocusTaken{QApplication::focusWidget(), m_ring.fromKeyboard()};
    m_ring.focusOut(event->reason());
    QAbstractButton::focusOutEvent(event);
}

std::optional<QWidget *> ControlButton::takenFocusNow() const
{
    if (!m_focusTaken)
        return std::nullopt;
    QWidget *now = m_focusTaken->by;
    // Each control of the run passed the focus to the next; the run is short.
    for (int hops = 0; hops < 64; ++hops) {
        const auto *next = qobject_cast<const ControlButton *>(now);
        if (!next || next->isEnabled() || !next->m_focusTaken)
            break;
        now = next->m_focusTaken->by;
    }
    return now;
}

void ControlButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || !isEnabled() || !m_focusTaken)
        return;
    const std::optional<QWidget *> now = takenFocusNow();
    const bool ring = std::exchange(m_focusTaken, std::nullopt)->ring;
    // Back only while the focus stays where Qt put it: the user may have moved it since.
    if (isVisible() && QApplication::focusWidget() == *now)
        setFocus(ring ? Qt::OtherFocusReason : Qt::MouseFocusReason);
}

bool ControlButton::keysWithin(const QWidget *area)
{
    if (!area)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == area || area->isAncestorOf(focus)))
        return true;
    const QList<ControlButton *> controls = area->findChildren<ControlButton *>();
    return std::any_of(controls.cbegin(), controls.cend(), [focus](const ControlButton *control) {
        return !control->isEnabled() && control->takenFocusNow() == focus;
    });
}

void ControlButton::keyPressEvent(QKeyEvent *event)
{
    // Space is QAbstractButton's own (a press, then a click on release). Return and Enter
    // click at once, as in a dialog; with a modifier they belong to someone else.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (enter && held == Qt::KeyboardModifiers()) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace talvo
