#include "core/app/titlebarrules.h"

#include "core/app/sidebarsections.h"

#include <QCoreApplication>

namespace talvo {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TitleBar", text); }

constexpr int taskNameLimit = 60;
constexpr int conversationNameLimit = 100;

} // namespace

QString crumbTitle(const WindowStep &step, const std::optional<QString> &jobTitle,
                   const std::optional<QString> &conversationTitle)
{
    switch (step.kind) {
    case WindowStep::Kind::group:
        return step.group.label();
    case WindowStep::Kind::archived:
        return tr("Archived");
    case WindowStep::Kind::job:
        return jobTitle.value_or(tr("Task"));
    case WindowStep::Kind::session:
        return tr("Session");
    case WindowStep::Kind::talk:
        return conversationTitle.value_or(tr("Talvo"));
    case WindowStep::Kind::settings:
        return title(step.page);
    case WindowStep::Kind::sphereSettings:
        return tr("%1 settings").arg(step.name);
    case WindowStep::Kind::knowledge:
        return tr("Knowledge");
    }
    return {};
}

std::optional<RenameTarget> renameTarget(const std::optional<ChatState::Renaming> &renaming,
                                         const std::optional<QString> &shownJob,
                                         const std::optional<QString> &shownConversation)
{
    if (!renaming || !renaming->inBar)
        return std::nullopt;
    if (shownJob) {
        if (renaming->id != SidebarSections::JobRow::idOf(*shownJob))
            return std::nullopt;
        return RenameTarget{RenameTarget::Kind::task, *shownJob, tr("Task name"), taskNameLimit};
    }
    if (shownConversation && renaming->id == *shownConversation)
        return RenameTarget{RenameTarget::Kind::conversation, *shownConversation, tr("Conversation name"),
                            conversationNameLimit};
    return std::nullopt;
}

} // namespace talvo
