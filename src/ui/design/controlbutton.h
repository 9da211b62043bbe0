#pragma once

// The base of the design system's buttons (pills, text buttons, tabs): it takes the focus
// from Tab, answers Space and Return, draws the focus ring from Palette, and tells assistive
// technology its name, role and state as they are now. A disabled control takes no focus and
// answers nothing: Qt passes it over.

#include "ui/design/focusring.h"

#include <QAbstractButton>
#include <QAccessible>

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

protected:
    explicit ControlButton(QWidget *parent);

    // Tells assistive technology that spokenName reads differently now.
    void spokenNameChanged();
    // The ring just inside `box`, its corners `radius` round, while the control has focus.
    void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius) const;

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::optional<bool> m_expanded;
    FocusRing m_ring;
};

} // namespace talvo
