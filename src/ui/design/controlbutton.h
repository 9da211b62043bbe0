#pragma once

// The base of the design system's buttons (pills, text buttons, tabs): it takes the focus
// from Tab and from a click, as Qt's own buttons do, answers Space and Return, draws the focus ring from Palette, and tells assistive
// technology its name, role and state as they are now. A disabled control takes no focus and
// answers nothing: Qt passes it over. A control disabled while it held the focus (its action
// runs) takes the focus back when it is enabled again, unless the focus moved on meanwhile, so
// that a second Space reaches the control the first one did.

#include "ui/design/focusring.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>

#include <optional>

class QPainter;

namespace talvo {

class ControlButton : public QAbstractButton
{
    Q_OBJECT
public:
    // The name assistive technology reads: the accessible name when one is set, else the
    // text as it is now.
    virtual QString spokenName() const;
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Button; }

    // A disclosure reads as expanded or collapsed; any other control as neither.
    std::optional<bool> expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // Whether the ring shows now: while the control holds the focus that the keyboard or the
    // application moved to it (FocusRing).
    bool showsFocusRing() const { return hasFocus() && m_ring.fromKeyboard(); }

    // Whether the keys are in `area`: the focus is inside it, or a control inside it gave the
    // focus up only because it was disabled (its action runs) and it has not moved since. A host
    // that replaces the area then gives its successor the focus.
    static bool keysWithin(const QWidget *area);

protected:
    explicit ControlButton(QWidget *parent);

    // Tells assistive technology that spokenName reads differently now.
    void spokenNameChanged();
    // The ring just inside `box`, its corners `radius` round, while the control has focus.
    void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) const;

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::optional<bool> m_expanded;
    FocusRing m_ring;
    // Where Qt put the focus when disabling this control took it away, while it may come back.
    struct FocusTaken
    {
        QPointer<QWidget> by;
        bool ring = false;
    };
    std::optional<FocusTaken> m_focusTaken;

    // Where the focus taken from this control is now: a run of controls disabled one after
    // the other (an answer's options) passes it along; none when nothing waits to come back.
    std::optional<QWidget *> takenFocusNow() const;
};

} // namespace talvo
