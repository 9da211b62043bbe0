#pragma once

// The main window's pages wired to the application: Home's composer and deck, the
// conversation page, the task pages and the session panes. Each message box gets its
// composer's parts whole (ui/shell/composers.h), made once per box.

namespace talvo {

class ChatWindow;
class IslandController;
class RunnerFeed;
class Settings;

// Without a controller only the session panes are wired: the other pages act through it.
void wireWindowPages(ChatWindow &window, RunnerFeed &feed, Settings &settings, IslandController *island);

} // namespace talvo
