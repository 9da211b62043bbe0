#pragma once

// The tray menu's lines kept current: the status and the counts from the application front
// (without one, the feed's own counts), and the update on offer.

namespace talvo {

class IslandController;
class RunnerFeed;
class TalvoTray;

// Sets the lines now and again on each change, while `tray` lives.
void followTrayLines(TalvoTray &tray, RunnerFeed &feed, IslandController *island);

} // namespace talvo
