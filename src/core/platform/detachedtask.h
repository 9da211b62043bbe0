#pragma once

// Starting a task that nobody awaits. Its exception would otherwise vanish with the task:
// here it is logged as `failurePhrase` followed by its sentence, at level "error".
//
//     runDetached(post(alert), Logger::runner(), QStringLiteral("posting an alert failed: "));

#include <QCoroTask>

#include <QString>

#include <functional>

class QObject;

namespace talvo {

class Logger;

// A cancelled task ends quietly.
void runDetached(QCoro::Task<> task, const Logger &logger, QString failurePhrase);

// Starts the task that `start` makes on the next turn of the event loop, as runDetached does.
// A coroutine runs at once when it is called; this lets the caller finish its own steps first.
// When `context` is given and gone by then, nothing is started.
void runLater(std::function<QCoro::Task<>()> start, const Logger &logger, QString failurePhrase,
              const QObject *context = nullptr);

} // namespace talvo
