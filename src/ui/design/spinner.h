#pragma once

// The small indeterminate spinner of pending controls, drawn from the shared clock's time.

#include <QColor>

class QPainter;
class QRectF;

namespace talvo {

void paintSpinner(QPainter &painter, const QRectF &box, const QColor &color, qint64 nowMs);

} // namespace talvo
