#pragma once

// Symbols and images of our own, drawn from SVG resources. A symbol takes the colour it is
// given; an image keeps its own. A name without a resource draws nothing.

#include <QColor>
#include <QString>

class QPainter;
class QRectF;

namespace talvo {

// A symbol by its name ("checkmark", "chevron.right", "asterisk", …), fitted into `box`.
void paintSymbol(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);

// An image by its asset name ("Claude", "Brands/github"), fitted into `box` with its aspect
// ratio kept.
void paintImage(QPainter &painter, const QRectF &box, const QString &name);

bool hasSymbol(const QString &name);
bool hasImage(const QString &name);

} // namespace talvo
