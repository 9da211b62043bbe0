#pragma once

// A plain text button without chrome: muted text that brightens under the pointer (a link keeps
// its colour). With a symbol after the title (the "Details" disclosure), the symbol turns by
// `turn` degrees. The words sit inside a little room for the focus ring.

#include "ui/design/controlbutton.h"

#include <QColor>
#include <QVariantAnimation>

namespace talvo {

class TextButton : public ControlButton
{
    Q_OBJECT
public:
    TextButton(const QString &title, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    // A symbol of `size` px after the title, 4 px away.
    void setTrailingSymbol(const QString &name, int size);
    qreal turn() const { return m_turn; }
    // Turns the symbol, with Motion.change unless reduce motion is on or `animated` is false.
    void setTurn(qreal degrees, bool animated);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_symbol;
    int m_symbolSize = 0;
    qreal m_turn = 0;
    QVariantAnimation m_turning;
};

} // namespace talvo
