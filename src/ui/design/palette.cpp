/*
 * Turns the shared colours into a Qt palette, gives a name its avatar colour and builds the
 * gradient that fades clipped text. The avatar colour runs from nameHash through its three lowest
 * bits into a fixed table, so it depends on the name alone. None of the functions keeps state
 * between calls.
 */
#include "ui/design/palette.h"

#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

namespace talvo {

namespace {

// Eight entries match the `& 7` in colorForName: another count needs another way to pick.
// Reordering them gives existing names other colours.
constexpr std::uint32_t nameColors[] = {0x3A5A8C, 0x7A4A8C, 0x2F7A6A, 0x8C5A3A, 0x8C3A52, 0x5A6A2F, 0x3A7A8C, 0x6A4A3A};

} // namespace

QPalette Palette::applicationPalette()
{
    QPalette palette;
    // Active and Inactive share their colours, so controls look the same when their window loses
    // the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, card);
        palette.setColor(group, QPalette::AlternateBase, raised);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, raised);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, QColor(Qt::white));
        palette.setColor(group, QPalette::PlaceholderText, textTertiary);
        palette.setColor(group, QPalette::Highlight, blue);
        palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        palette.setColor(group, QPalette::Link, link);
        palette.setColor(group, QPalette::ToolTipBase, raised);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Light, white12);
        palette.setColor(group, QPalette::Midlight, white08);
        palette.setColor(group, QPalette::Mid, white10);
        palette.setColor(group, QPalette::Dark, window);
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    // Roles not set for Disabled, such as Highlight, keep what the default-constructed palette
    // holds.
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, card);
    palette.setColor(QPalette::Disabled, QPalette::Button, raised);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, textTertiary);
    // Disabled text reads dimmed, never engraved: the styles draw its shadow in this colour.
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

std::uint32_t nameHash(const QString &name)
{
    std::uint32_t hash = 5381;
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = name[i].unicode();
        // A surrogate pair counts as one code point; a lone surrogate is hashed as it stands. The
        // bound on `i + 1` comes first, so a high surrogate at the end reads nothing past it.
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && name[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        // Unsigned arithmetic wraps, so long names are fine. "A" gives 5381 * 33 ^ 65 = 177636,
        // whose low three bits pick entry 4.
        hash = (hash * 33) ^ static_cast<std::uint32_t>(scalar);
    }
    return hash;
}

QColor colorForName(const QString &name)
{
    const std::uint32_t value = nameColors[nameHash(name) & 7];
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QLinearGradient edgeFadeMask(const QRectF &frame)
{
    // Pad spread keeps everything left of the start opaque. A frame 12 px wide begins halfway into
    // the fade.
    QLinearGradient fade(frame.right() - edgeFadeWidth, 0, frame.right(), 0);
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    fade.setSpread(QGradient::PadSpread);
    return fade;
}

} // namespace talvo
