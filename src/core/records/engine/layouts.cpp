// The engine layouts are declarations only; compiling each header here keeps it whole and
// self-contained, although nothing in the application builds one of them.
#include "core/records/engine/accountstore.h"
#include "core/records/engine/acp.h"
#include "core/records/engine/claudeagent.h"
#include "core/records/engine/codex.h"
#include "core/records/engine/desk.h"
#include "core/records/engine/failures.h"
#include "core/records/engine/handles.h"
#include "core/records/engine/issuesync.h"
#include "core/records/engine/jobstore.h"
#include "core/records/engine/worktreecleanup.h"
