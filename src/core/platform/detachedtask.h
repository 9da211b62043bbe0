#pragma once

// Starting a task that nobody awaits. Its exception would otherwise vanish with the task:
// here it is logged as `failurePhrase` followed by its sentence, at level "error".
//
//     runDetached(post(alert), Logger::runner(), QStringLiteral("posting an alert failed: "));

#include <QCoroTask>

#include <QString>

namespace talvo {

class Logger;

// A cancelled task ends quietly.
void runDetached(QCoro::Task<> task, const Logger &logger, QString failurePhrase);

} // namespace talvo
