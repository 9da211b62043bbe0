#pragma once

// What the status line and the tray's summary say while the answers kept from the last run
// stand in for the runner's: first that Talvo is reaching the runner, or why it can't, so
// that the last run's counts read as such.

#include "core/feed/feedstate.h"

#include <QString>

namespace talvo {

// `line` as it stands once the runner has answered; before that "Connecting to the runner…"
// or the feed's offline sentence, then `line` (which may be empty).
QString reachingLine(const FeedState::RunnerArea &runner, const QString &line);

} // namespace talvo
