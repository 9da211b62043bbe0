#pragma once

// The main window's actions filled in over the feed's parts and, with one, the application
// front: what the window and the pages it makes do besides reading the feed.

#include "ui/window/windowactions.h"

namespace talvo {

class IslandModel;
class RunnerFeed;

// Without a front (a window tested alone) the acts that need one are left out.
WindowActions windowActions(RunnerFeed &feed, IslandModel *island);

} // namespace talvo
