#pragma once

// What the title bar shows for the trail: a crumb's title per step, and the inline rename
// that may stand in place of the last crumb. Pure rules over the values the bar reads.

#include "core/app/chatstate.h"
#include "core/app/windowtrail.h"

#include <QString>

#include <optional>

namespace talvo {

// The crumb of `step`. `jobTitle` is the shown title of the step's job when the feed holds it;
// `conversationTitle` the conversation list's title once the list is served, none before;
// `sphereName` the name the workspace settings page shows now (renamed, gone, another one
// joined), none before it has shown one.
QString crumbTitle(const WindowStep &step, const std::optional<QString> &jobTitle,
                   const std::optional<QString> &conversationTitle, const std::optional<QString> &sphereName);

// The rename field of the bar: what it renames, its label and how many characters it keeps.
struct RenameTarget
{
    enum class Kind { task, conversation };

    Kind kind = Kind::task;
    QString id; // the job's or the conversation's
    QString label;
    int limit = 0;

    bool operator==(const RenameTarget &) const = default;
};

// The rename running in the bar for the page on show: only one started in the bar, for the
// shown task (held by the feed) or else the shown conversation. `shownJob` is the last step's
// job when the feed holds it; `shownConversation` the conversation shown on a talk step.
std::optional<RenameTarget> renameTarget(const std::optional<ChatState::Renaming> &renaming,
                                         const std::optional<QString> &shownJob,
                                         const std::optional<QString> &shownConversation);

} // namespace talvo
