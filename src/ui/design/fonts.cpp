#include "ui/design/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

namespace talvo {

namespace {

// Fonts made once for each size and weight, while the face they are made from holds. A copy
// shares the kept font's engine, which the font database is asked for once: a font made anew
// looks its face up again on the first metrics or text of each paint, thirty times a second
// where something moves.
template<typename Key>
class KeptFonts
{
public:
    template<typename Make>
    QFont get(const QFont &from, const Key &key, Make make)
    {
        if (from != m_from || from.resolveMask() != m_from.resolveMask()) {
            m_fonts.clear();
            m_from = from;
        }
        auto found = m_fonts.constFind(key);
        if (found == m_fonts.cend())
            found = m_fonts.insert(key, make());
        return *found;
    }

private:
    QFont m_from;
    QHash<Key, QFont> m_fonts;
};

// Never destroyed: a font outliving the application at exit would release its engine into a
// font cache already gone.
template<typename Key>
KeptFonts<Key> &keptFonts()
{
    static auto *fonts = new KeptFonts<Key>;
    return *fonts;
}

} // namespace

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    const QFont application = QGuiApplication::font();
    return keptFonts<std::pair<int, int>>().get(application, {pixelSize, int(weight)}, [&] {
        QFont font = application;
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        return font;
    });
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
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return keptFonts<int>().get(fixed, pixelSize, [&] {
        QFont font = fixed;
        font.setPixelSize(pixelSize);
        return sameAdvanceFace(font);
    });
}

} // namespace talvo
