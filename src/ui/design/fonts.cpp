#include "ui/design/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace talvo {

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont sameAdvanceFace(const QFont &preferred)
{
    // Asked of the glyphs, not of the face's fixed-pitch flag: some monospaced faces carry no
    // such flag, and some desktops map "monospace" to a face that is not monospaced at all.
    const QFontMetricsF metrics(preferred);
    if (metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W'))
        return preferred;
    QFont fallback = preferred;
    fallback.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    fallback.setStyleHint(QFont::TypeWriter);
    return fallback;
}

QFont monospacedFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return sameAdvanceFace(font);
}

} // namespace talvo
