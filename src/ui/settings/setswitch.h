#pragma once

// A settings switch: a 32 × 18 capsule whose thumb slides on its own 0.2 s curve, and jumps
// while reduce motion is on. It is a checkable button named by its title (not drawn: the row's
// label shows the words) and is drawn at 0.3 opacity while disabled.
//
// It is controlled: a click or Space emits requested() with the wished state and leaves the
// switch as it is, until the owner, having acted, calls the silent setOn(). In bound mode,
// for a setting that cannot fail, it flips itself and emits toggled().

#include "ui/design/controlbutton.h"

#include <QVariantAnimation>

namespace talvo {

class SetSwitch : public ControlButton
{
    Q_OBJECT
public:
    static constexpr QSize size{32, 18};

    explicit SetSwitch(const QString &title, QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Emits nothing.
    void setOn(bool on);
    bool isBound() const { return m_bound; }
    void setBound(bool bound) { m_bound = bound; }
    // Where the thumb is drawn now: 0 off … 1 on.
    qreal position() const { return m_position; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QSize sizeHint() const override { return size; }

Q_SIGNALS:
    void requested(bool on);

protected:
    void nextCheckState() override;
    void checkStateSet() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void slide();

    bool m_bound = false;
    bool m_aim = false; // where the thumb goes
    qreal m_position = 0;
    QVariantAnimation m_slide;
};

} // namespace talvo
