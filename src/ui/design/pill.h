#pragma once

// The shared base of pills and capsule buttons: no system chrome, the pill colours of
// pillLook, and a hover that eases between them.

#include "ui/design/pilllook.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace talvo {

class Pill : public QAbstractButton
{
    Q_OBJECT
public:
    bool isHovering() const { return m_hovering; }
    // The colours drawn now, part of the way through a hover change.
    PillLook look() const;

protected:
    explicit Pill(QWidget *parent);

    virtual bool isPrimary() const = 0;
    virtual bool hasRedText() const = 0;
    virtual bool isQuiet() const = 0;

    QFont labelFont() const;
    void paintFill(QPainter &painter, const QRectF &shape, qreal radius) const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation m_hover;
};

} // namespace talvo
