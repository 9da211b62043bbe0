#pragma once

// The 32 px symbol button of the message box and the usage gauge: a 16 px symbol that
// brightens on a faint square under the pointer. Tab reaches it; Space or Return clicks it.

#include "ui/design/controlbutton.h"

#include <QColor>

class QPainter;

namespace talvo {

// The face of a box button in `face`, without its ring: the faint square while `lit`, then the
// 16 px symbol at `scale` and `opacity`, faded while not `enabled`.
void paintBoxFace(QPainter &painter, const QRectF &face, const QString &symbol, const QColor &color, bool lit,
                  bool enabled, qreal scale = 1, qreal opacity = 1);

class BoxIcon : public ControlButton
{
    Q_OBJECT
public:
    static constexpr int side = 32;
    static constexpr int symbolSize = 16;
    static constexpr qreal radius = 8; // of the square under the pointer and of the focus ring

    BoxIcon(const QString &symbol, const QColor &color, const QString &label, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);
    // The accessible name, and the tooltip.
    void setLabel(const QString &label);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The face of a box button: the faint square under the pointer, the symbol at `scale`
    // and `opacity` (a shrunk face is no longer lit), and the focus ring.
    void paintFace(QPainter &painter, const QString &symbol, const QColor &color, qreal scale = 1,
                   qreal opacity = 1) const;
    void paintFace(QPainter &painter) const { paintFace(painter, m_symbol, m_color); }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace talvo
