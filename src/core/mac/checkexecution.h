#pragma once

// Running one step of a check: each command under its deadline with its output kept in
// memory, the result bundle's summary of a failed Xcode run, and a second and last run
// when what failed was the Mac itself rather than the code under test.

#include "core/mac/checkvalues.h"
#include "core/platform/shell.h"

#include <QCoroTask>

#include <functional>

namespace talvo::maccheck {

// What one command run came to.
struct Execution
{
    qint32 status = 0; // 127 when the command could not start
    QString output; // standard output and error as written, UTF-8 with bad bytes replaced
    bool timedOut = false;

    bool operator==(const Execution &) const = default;
};

// Runs `args` in `folder` with the shared agent environment changed by `env`. At the
// deadline the command's process group gets SIGTERM, and SIGKILL three seconds later.
// Output past 64 MiB keeps its head and tail. Never throws.
QCoro::Task<Execution> execute(QStringList args, QString folder, EnvironmentOverlay env, double timeout);

// Where the attempts of one step run: the results folder, the step's place in the plan
// (from 0), the worktree and the check's environment changes.
struct StepPlace
{
    QString results;
    qsizetype position = 0;
    QString worktree;
    EnvironmentOverlay environment;
};

// "<results>/<position + 1>-<number>.xcresult"
QString bundlePath(const StepPlace &place, int number);

// Runs `command` once as attempt `number` (1 or 2) of the step.
QCoro::Task<Attempt> runAttempt(StepPlace place, int number, Command command);

// The test-results summary of the bundle at `bundle`; nothing when there is none.
QCoro::Task<std::optional<QByteArray>> resultSummary(QString bundle);

// Clears what the Mac's own trouble may have left: every booted simulator. The step's own
// process groups are already gone: a group is ended with its leader.
QCoro::Task<> recoverFromTrouble(QString checkId, QString stepName);

using AttemptRun = std::function<QCoro::Task<Attempt>(int number, Command command)>;
using Recovery = std::function<QCoro::Task<>()>;

// Runs the step: once, and only after the Mac's own trouble, recovers and runs `retry`
// (else the command again) a second time.
QCoro::Task<StepOutcome> runStep(Command command, std::optional<Command> retry, AttemptRun attempt, Recovery recover);

// The compiler error lines of a note, each once, in order.
QList<QString> buildErrorLines(const QString &note);

} // namespace talvo::maccheck
