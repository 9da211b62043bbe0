/*
 * Turns one recorded GitHub action into an English sentence by comparing its text with the known
 * actions in turn; the first match returns.
 */
#include "core/records/outgoingsentence.h"

#include "core/records/characters.h"
#include "core/records/outgoing.h"

namespace talvo {

QString sentence(const Outgoing &outgoing)
{
    const QString &action = outgoing.action.rawValue;
    // Only an absent branch gets these words; a branch that is present but empty stays empty in
    // the sentence.
    const QString branch = outgoing.branch.value_or(QStringLiteral("its branch"));
    if (action == Outgoing::Action::push) {
        // Only a push shortens its id; the other sentences carry it whole.
        return QStringLiteral("Pushed ") + leadingCharacters(outgoing.id, 7) + QStringLiteral(" to ") + branch
            + QStringLiteral(" in ") + outgoing.repo;
    }
    if (action == Outgoing::Action::pullRequest)
        return QStringLiteral("Opened pull request ") + outgoing.id;
    if (action == Outgoing::Action::pullRequestEdit)
        return QStringLiteral("Updated the description of ") + outgoing.id;
    if (action == Outgoing::Action::comment)
        return QStringLiteral("Commented ") + outgoing.id;
    if (action == Outgoing::Action::checkRun)
        return QStringLiteral("Posted the check ") + outgoing.id;
    if (action == Outgoing::Action::merge) {
        // Merges always go into dev, whatever base the pull request names.
        return QStringLiteral("Squash-merged ") + outgoing.id + QStringLiteral(" into dev and deleted ") + branch;
    }
    if (action == Outgoing::Action::issue)
        return QStringLiteral("Filed issue ") + outgoing.id;
    // An action outside the known ones shows its own text: "deploy" with id "42" gives "deploy
    // 42".
    return action + u' ' + outgoing.id;
}

} // namespace talvo
