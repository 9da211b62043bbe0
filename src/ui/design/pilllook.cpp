/*
 * Chooses a pill's text and fill colours for rest and hover, blends between the two, and words the
 * tooltip. All of it is computed from the arguments alone.
 */
#include "ui/design/pilllook.h"

#include "ui/design/palette.h"

#include <QCoreApplication>

namespace talvo {

namespace {

// Each channel moves in a straight line, alpha included: from white08 to white13 the alpha goes
// from 20 to 33, about 26.5 halfway.
QColor mixed(const QColor &from, const QColor &to, qreal progress)
{
    const auto mix = [progress](float a, float b) { return a + (b - a) * float(progress); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

} // namespace

PillLook pillLook(bool primary, bool redText, bool quiet, bool hovering)
{
    if (primary)
        return {Palette::textOnLight, hovering ? Palette::white100 : Palette::text};
    PillLook look;
    if (quiet)
        look = {hovering ? Palette::text : Palette::textTertiary,
                hovering ? Palette::white06 : QColor(Qt::transparent)};
    else
        look = {hovering ? Palette::text : Palette::white80, hovering ? Palette::white13 : Palette::white08};
    // Replaces the text colour at rest and under the pointer alike, so only the fill shows the
    // hover.
    if (redText)
        look.text = Palette::errorText;
    return look;
}

PillLook pillLookBetween(const PillLook &resting, const PillLook &hovering, qreal progress)
{
    // The ends return the exact colours, and progress outside 0 to 1 is held to them.
    if (progress <= 0)
        return resting;
    if (progress >= 1)
        return hovering;
    return {mixed(resting.text, hovering.text, progress), mixed(resting.fill, hovering.fill, progress)};
}

QString pillTooltip(std::optional<qsizetype> index, const std::optional<QString> &detail)
{
    QStringList parts;
    // The index counts from zero: 0 reads "Press 1". With neither part the tooltip is empty.
    if (index)
        parts.append(QCoreApplication::translate("talvo::OptionPill", "Press %1").arg(*index + 1));
    if (detail)
        parts.append(*detail);
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace talvo
