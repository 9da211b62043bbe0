/*
 * Paints one named symbol across a fixed square widget, leaving the lookup, fitting and tinting to
 * paintSymbol.
 */
#include "ui/design/symbolview.h"

#include "ui/design/symbols.h"

#include <QPainter>

namespace talvo {

SymbolView::SymbolView(QString name, QColor colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_colour(colour)
{
    setFixedSize(size, size);
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(rect()), m_name, m_colour);
}

} // namespace talvo
