#pragma once

// The box a settings select and field sit in: 32 px high, a faint fill and a 1 px edge that
// brightens, eased, while the control is hot.

#include "ui/design/hoverfade.h"

#include <QWidget>

class QPainter;

namespace talvo {

class FieldFrame : public QWidget
{
    Q_OBJECT
public:
    explicit FieldFrame(QWidget *parent = nullptr);

    bool isHot() const;
    void setHot(bool hot);

    // The box in `rect`, `hot` of the way (0 … 1) from its resting edge to its bright one.
    static void paint(QPainter &painter, const QRectF &rect, qreal hot);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HoverFade m_hot{this};
};

} // namespace talvo
