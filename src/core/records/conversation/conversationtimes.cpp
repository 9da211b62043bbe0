/*
 * Picks the date that stands for a conversation's activity, even when it has none.
 */
#include "core/records/conversation/conversationtimes.h"

#include "core/records/api/conversation.h"

namespace talvo {

QDateTime activityDate(const RunnerConversation &conversation)
{
    return conversation.lastActivity.value_or(conversation.created.value_or(distantPast()));
}

} // namespace talvo
