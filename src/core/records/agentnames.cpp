/*
 * Keeps one fixed table of agent names, which both functions read.
 */
#include "core/records/agentnames.h"

namespace talvo {

const QHash<QString, QString> &agentNames()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QHash<QString, QString> names{
        {QStringLiteral("claude"), QStringLiteral("Claude Code")},
        {QStringLiteral("codex"), QStringLiteral("Codex")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
    };
    return names;
}

QString agentDisplayName(const QString &agent) { return agentNames().value(agent, agent); }

} // namespace talvo
