#pragma once

// The colours of pills and capsule buttons, and the pill's keyboard tooltip.

#include <QColor>
#include <QString>

#include <optional>

namespace talvo {

struct PillLook
{
    QColor text;
    QColor fill;

    bool operator==(const PillLook &) const = default;
};

// The rules apply in this order: primary ignores red text and quiet; red text changes only
// the text colour; quiet is clear until hovered; plain keeps a faint fill.
PillLook pillLook(bool primary, bool redText, bool quiet, bool hovering);

// The look part of the way from resting to hovering (0 to 1).
PillLook pillLookBetween(const PillLook &resting, const PillLook &hovering, qreal progress);

// "Press <index + 1>" and the detail, joined with " · "; empty with neither.
QString pillTooltip(std::optional<qsizetype> index, const std::optional<QString> &detail);

} // namespace talvo
