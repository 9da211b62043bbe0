#pragma once

// A label of plain text in a font and colour: what the runner, GitHub or the user wrote is
// never read as markup.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace talvo {

QLabel *makePlainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr);

} // namespace talvo
