#pragma once

// Starting a task that nobody awaits. Its exception would otherwise vanish with the task:
// here it is logged as `failurePhrase` followed by its sentence, at level "error".
//
//     runDetached(post(alert), Logger::runner(), QStringLiteral("posting an alert failed: "));

#include <QCoroTask>

#include <QString>

#include <chrono>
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

// Runs an event loop until `task` ends or `limit` has passed, and answers whether it ended;
// its failure is logged as runDetached does. For the last steps at quit, when the main loop
// no longer runs: the thread keeps serving events while it waits, and never longer than
// `limit`. A task still running then goes on, detached.
bool finishWithin(QCoro::Task<> task, std::chrono::milliseconds limit, const Logger &logger, QString failurePhrase);

} // namespace talvo
