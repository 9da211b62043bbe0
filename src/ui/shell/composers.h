#pragma once

// The composers wired to the application: each message box (Home's, the conversation's, a
// task page's and a session pane's note box) gets its parts whole from here, made once per box.

#include "ui/composer/composerparts.h"

namespace talvo {

class IslandModel;
class Settings;

// The parts of a box, its draft kept in `drafts`. The main composer's boxes (`mainTray`: Home
// and the conversation) share the controller's tray; a job's note box keeps a tray of its own,
// so that what is attached on Home never goes to a job. Without a controller the box only
// keeps its draft.
ComposerParts composerParts(IslandModel *model, Settings &drafts, bool mainTray);

} // namespace talvo
