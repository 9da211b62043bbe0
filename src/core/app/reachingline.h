#pragma once

// What the status line and the tray's summary say while the runner does not answer: first
// that Talvo is reaching it, or why it can't, so that the counts read as the last ones known
// (the answers kept from the last run, or those from before the runner went away).

#include "core/feed/feedstate.h"

#include <QString>

namespace talvo {

// While the kept answers stand in for the runner's, or the runner can't be reached.
bool isReaching(const FeedState::RunnerArea &runner);

// `line` as it stands while the runner answers; otherwise "Connecting to the runner…" or the
// feed's offline sentence, then `line` (which may be empty).
QString reachingLine(const FeedState::RunnerArea &runner, const QString &line);

} // namespace talvo
