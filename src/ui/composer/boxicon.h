#pragma once

// The 32 px symbol button of the message box and the usage gauge: a 16 px symbol that
// brightens on a faint square under the pointer. Tab reaches it; Space or Return clicks it.

#include <QAbstractButton>
#include <QColor>

class QPainter;

namespace talvo {

// The face of a box button: the faint square under the pointer, the symbol, the focus ring.
void paintBoxIconFace(QPainter &painter, const QAbstractButton &button, const QString &symbol, const QColor &color,
                      qreal scale = 1, qreal opacity = 1);

class BoxIcon : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int side = 32;
    static constexpr int symbolSize = 16;

    BoxIcon(const QString &symbol, const QColor &color, const QString &label, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);
    // The accessible name; the tooltip too unless one is set apart.
    void setLabel(const QString &label);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintFace(QPainter &painter) { paintBoxIconFace(painter, *this, m_symbol, m_color); }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace talvo
