#pragma once

// The round symbol buttons of the artifact views (close, zoom out, zoom in): a symbol on a
// faint circle that brightens under the pointer. Tab reaches them; Space and Return click.

#include "ui/design/controlbutton.h"

namespace talvo {

class SymbolButton : public ControlButton
{
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QString &label, int side, bool filled, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
    bool m_filled;
};

} // namespace talvo
