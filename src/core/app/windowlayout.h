#pragma once

// The pure rules of the main window's layout: the sidebar's soft width limits, the trail's
// upkeep when jobs go, and where the home column sits.

#include "core/app/windowtrail.h"

#include <QSet>
#include <QString>

#include <functional>

namespace talvo {

inline constexpr qreal sidebarMinWidth = 252;
inline constexpr qreal sidebarMaxWidth = 472;
inline constexpr qreal sidebarDefaultWidth = 290;

// The live width of a dragged sidebar: past a limit the edge moves ever more slowly, never
// more than 60 past it.
qreal rubberBand(qreal width);
// The width a drag settles at: whole, halves away from zero, within the limits.
int settleWidth(qreal width);

// The trail cut before its first job or session step whose job was listed once and is gone
// now. `listed` holds the trail's jobs seen listed so far; a job never listed (one still
// loading, opened from a notification) stays. Asks `isListed` only about the trail's jobs.
struct PrunedTrail
{
    WindowTrail trail;
    QSet<QString> listed; // of the jobs the trail still holds
    bool cut = false;
};
PrunedTrail pruneTrail(const WindowTrail &trail, const QSet<QString> &listed,
                       const std::function<bool(const QString &id)> &isListed);

// The seen row ids without the jobs' rows whose job is no longer listed; other rows stay.
QSet<QString> keepListedSeen(const QSet<QString> &seen, const std::function<bool(const QString &id)> &isListed);

// The top of a block `content` high set at eye level in `bounds` of height: the free height
// is split 1 : 1.6 above and below; none when the block is taller.
qreal eyeLevelPlace(qreal bounds, qreal content);

} // namespace talvo
