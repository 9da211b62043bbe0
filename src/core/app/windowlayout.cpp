/*
 * Computes widths, positions and trimmed copies from the arguments alone, leaving the trail and
 * sets it is given unchanged.
 */
#include "core/app/windowlayout.h"

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

constexpr qreal bandReach = 60;
constexpr qreal bandStiffness = 0.55;

// Zero at the limit and approaching bandReach far beyond it; `beyond` must not be negative. At 100
// past, 100 * 0.55 / 60 is about 0.917 and the result about 28.7, so a width of 572 shows as
// 500.7.
qreal past(qreal beyond) { return (1 - 1 / (beyond * bandStiffness / bandReach + 1)) * bandReach; }

} // namespace

qreal rubberBand(qreal width)
{
    if (width > sidebarMaxWidth)
        return sidebarMaxWidth + past(width - sidebarMaxWidth);
    if (width < sidebarMinWidth)
        return sidebarMinWidth - past(sidebarMinWidth - width);
    return width;
}

int settleWidth(qreal width)
{
    return static_cast<int>(std::clamp(std::round(width), sidebarMinWidth, sidebarMaxWidth));
}

PrunedTrail pruneTrail(const WindowTrail &trail, const QSet<QString> &listed,
                       const std::function<bool(const QString &id)> &isListed)
{
    PrunedTrail pruned{trail, {}, false};
    for (qsizetype at = 0; at < trail.steps.size(); ++at) {
        const WindowStep &step = trail.steps.at(at);
        if (!step.isJobOrSession())
            continue;
        if (isListed(step.id)) {
            pruned.listed.insert(step.id);
        } else if (listed.contains(step.id)) {
            // With the gone job at step 2, steps 0 and 1 stay; at step 0, keep(-1) empties the
            // trail.
            pruned.trail.keep(at - 1);
            pruned.cut = true;
            break;
        }
    }
    return pruned;
}

QSet<QString> keepListedSeen(const QSet<QString> &seen, const std::function<bool(const QString &id)> &isListed)
{
    // Mostly nothing or one row goes: find those first, and copy the set only when some do.
    static const QString jobRow = QStringLiteral("runner/");
    QList<QString> gone;
    for (const QString &id : seen) {
        // The job id in place, without a copy: `id` outlives the question.
        if (id.startsWith(jobRow)
            && !isListed(QString::fromRawData(id.constData() + jobRow.size(), id.size() - jobRow.size())))
            gone.append(id);
    }
    // QSet shares its data until it is changed, so with `gone` empty this copies no rows.
    QSet<QString> kept = seen;
    for (const QString &id : std::as_const(gone))
        kept.remove(id);
    return kept;
}

// For bounds of 900 and content of 380, the free 520 gives 200 above and 320 below.
qreal eyeLevelPlace(qreal bounds, qreal content) { return std::max<qreal>(bounds - content, 0) / 2.6; }

} // namespace talvo
