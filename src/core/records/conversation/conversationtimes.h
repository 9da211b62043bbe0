#pragma once

// When conversations were active. The clock times and ages they show are in timetext.h.

#include "core/records/timetext.h"

namespace talvo {

struct RunnerConversation;

// When a conversation was last active: `lastActivity`, else `created`, else the distant past.
QDateTime activityDate(const RunnerConversation &conversation);

} // namespace talvo
