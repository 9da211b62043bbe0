/*
 * Maps a trail step to its crumb text and decides whether the rename in progress belongs to the
 * page on show. Both functions work from their arguments alone, and absent titles fall back to a
 * general word or to the name stored in the step. The rename is matched by id, with a shown job
 * taking precedence over a shown conversation.
 */
#include "core/app/titlebarrules.h"

#include "core/app/sidebarsections.h"

#include <QCoreApplication>

namespace talvo {

namespace {

QString titleBarTr(const char *text) { return QCoreApplication::translate("TitleBar", text); }

constexpr int taskNameLimit = 60;
constexpr int conversationNameLimit = 100;

} // namespace

QString crumbTitle(const WindowStep &step, const std::optional<QString> &jobTitle,
                   const std::optional<QString> &conversationTitle, const std::optional<QString> &sphereName)
{
    switch (step.kind) {
    case WindowStep::Kind::group:
        return step.group.label();
    case WindowStep::Kind::archived:
        return titleBarTr("Archived");
    case WindowStep::Kind::job:
        return jobTitle.value_or(titleBarTr("Task"));
    case WindowStep::Kind::session:
        return titleBarTr("Session");
    case WindowStep::Kind::talk:
        return conversationTitle.value_or(titleBarTr("Talvo"));
    case WindowStep::Kind::settings:
        return title(step.page);
    case WindowStep::Kind::sphereSettings:
        // The step's own name serves until the settings page has supplied a current one.
        return titleBarTr("%1 settings").arg(sphereName.value_or(step.name));
    case WindowStep::Kind::knowledge:
        return titleBarTr("Knowledge");
    }
    return {};
}

std::optional<RenameTarget> renameTarget(const std::optional<ChatState::Renaming> &renaming,
                                         const std::optional<QString> &shownJob,
                                         const std::optional<QString> &shownConversation)
{
    if (!renaming || !renaming->inBar)
        return std::nullopt;
    // A shown job settles the matter: if the rename is for something else, the conversation is not
    // tried.
    if (shownJob) {
        // The rename carries the sidebar row's id, so the job id is converted before comparing.
        // The target returned holds the plain job id.
        if (renaming->id != SidebarSections::JobRow::idOf(*shownJob))
            return std::nullopt;
        return RenameTarget{RenameTarget::Kind::task, *shownJob, titleBarTr("Task name"), taskNameLimit};
    }
    if (shownConversation && renaming->id == *shownConversation)
        return RenameTarget{RenameTarget::Kind::conversation, *shownConversation, titleBarTr("Conversation name"),
                            conversationNameLimit};
    return std::nullopt;
}

} // namespace talvo
