#pragma once

#include <QHash>
#include <QString>

namespace talvo {

// The agents the runner runs, from agent id to display name.
const QHash<QString, QString> &agentNames();

// The display name of an agent id, or the id itself when the table has none.
QString agentDisplayName(const QString &agent);

} // namespace talvo
