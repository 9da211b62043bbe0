#include "ui/design/appearance.h"

#include "ui/design/palette.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace talvo {

void applyAppearance()
{
    // Fusion draws its controls from the palette, so they follow the dark colours.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(Palette::applicationPalette());
    QFont font = QApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
}

} // namespace talvo
