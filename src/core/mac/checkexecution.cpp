/*
 * Runs a check's step and turns its one or two attempts into a StepOutcome. runStep drives the
 * order through the attempt and recovery functions it is given, and verdict decides after the
 * first attempt whether a second is due. runAttempt does the work of one attempt: it clears the
 * bundle path, runs the command through execute, and gathers output, time and, for a failed
 * xcodebuild, the result summary. Errors from starting tools become values along the way, so a
 * verdict can be read from them.
 */
#include "core/mac/checkexecution.h"

#include "core/mac/checkfolders.h"
#include "core/mac/checkoutput.h"
#include "core/mac/checkplan.h"
#include "core/mac/checktexts.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"

#include <QElapsedTimer>

namespace talvo::maccheck {

namespace {

constexpr double summaryTimeout = 120;
constexpr double recoveryTimeout = 120;

QStringList summaryCommand(const QString &bundle)
{
    return {QStringLiteral("xcrun"),
            QStringLiteral("xcresulttool"),
            QStringLiteral("get"),
            QStringLiteral("test-results"),
            QStringLiteral("summary"),
            QStringLiteral("--path"),
            bundle};
}

QStringList shutdownSimulators()
{
    return {QStringLiteral("xcrun"), QStringLiteral("simctl"), QStringLiteral("shutdown"), QStringLiteral("all")};
}

QString troubleLine(const QString &checkId, const QString &stepName)
{
    return QStringLiteral("check %1: %2 hit the Mac\u2019s own trouble; running it again").arg(checkId, stepName);
}

// `command` is the step as planned and gives the name; `last` is what actually ran last, which
// differs when a retry command was used, and gives the runtime.
StepOutcome outcomeOf(const Command &command, const Command &last, const Verdict &verdict, const Attempt &attempt,
                      qint64 seconds, bool retried)
{
    StepOutcome outcome;
    outcome.step.name = command.name;
    outcome.step.passed = verdict.kind == Verdict::Kind::passed;
    outcome.step.seconds = seconds;
    if (retried)
        outcome.step.retried = true;
    if (last.runtime)
        outcome.step.runtime = last.runtime->label();
    switch (verdict.kind) {
    case Verdict::Kind::passed:
        break;
    case Verdict::Kind::failed:
        // Failing tests take precedence: the note is searched for compiler errors only when no
        // test is named, and buildErrors stays unset when none is found.
        if (!verdict.tests.isEmpty()) {
            outcome.step.failing = verdict.tests;
        } else if (verdict.note) {
            const QList<QString> errors = buildErrorLines(*verdict.note);
            if (!errors.isEmpty())
                outcome.step.buildErrors = errors;
        }
        outcome.note = verdict.note;
        break;
    case Verdict::Kind::couldNotRun:
        outcome.problem = verdict.problem;
        outcome.note = verdict.note;
        break;
    // Reached only after the second attempt, since runStep answers trouble in the first one by
    // running again.
    case Verdict::Kind::trouble:
        outcome.problem = repeatedTroubleSentence(command, last, verdict.trouble, attempt);
        if (attempt.timedOut)
            outcome.note = stoppedNote(command, attempt.output);
        outcome.troubled = true;
        break;
    }
    return outcome;
}

} // namespace

QCoro::Task<Execution> execute(QStringList args, QString folder, EnvironmentOverlay env, double timeout)
{
    try {
        const Shell::Output output =
            co_await Shell::runSharingOutput(std::move(args), std::move(folder), std::move(env), timeout);
        // A command that ran into its deadline also returns here, marked by timedOut rather than
        // by an error.
        co_return Execution{output.status, QString::fromUtf8(output.out), output.timedOut};
    } catch (const Error &error) {
        // The tool is missing or can't start; reading takes 127 as a tool that didn't start.
        co_return Execution{127, error.sentence(), false};
    }
}

QString bundlePath(const StepPlace &place, int number)
{
    // Position 2 with attempt 1 gives "3-1.xcresult", so the two attempts of a step don't share a
    // bundle.
    return QStringLiteral("%1/%2-%3.xcresult").arg(place.results).arg(place.position + 1).arg(number);
}

QCoro::Task<Attempt> runAttempt(StepPlace place, int number, Command command)
{
    const QString bundle = bundlePath(place, number);
    // Whatever is found there afterwards belongs to this attempt.
    removePath(bundle);
    QElapsedTimer clock;
    clock.start();
    const Command bundled = withResultBundle(command, bundle);
    const Execution run = co_await execute(bundled.arguments, place.worktree, place.environment, command.timeout);
    Attempt attempt;
    attempt.status = run.status;
    attempt.output = run.output;
    attempt.timedOut = run.timedOut;
    // Whole seconds, rounded down: 1999 ms counts as 1. Taken before the summary is read, so that
    // time isn't charged to the step.
    attempt.seconds = clock.elapsed() / 1000;
    // A timed-out run is included whatever its status; a run that passed needs no summary.
    if ((run.status != 0 || run.timedOut) && command.runs(u"xcodebuild"))
        attempt.summary = co_await resultSummary(bundle);
    attempt.bundled = existsAt(bundle);
    co_return attempt;
}

QCoro::Task<std::optional<QByteArray>> resultSummary(QString bundle)
{
    if (!existsAt(bundle))
        co_return std::nullopt;
    // The summary is an extra: a tool that fails, times out or can't start gives nullopt, and the
    // attempt is judged without it.
    try {
        const Shell::Output output =
            co_await Shell::run(summaryCommand(bundle), std::nullopt, std::nullopt, {}, summaryTimeout);
        if (output.status == 0 && !output.timedOut)
            co_return output.out;
    } catch (const Error &) {
    }
    co_return std::nullopt;
}

QCoro::Task<> recoverFromTrouble(QString checkId, QString stepName)
{
    Logger::jobs().log(u"notice", troubleLine(checkId, stepName));
    // A failed shutdown is ignored, so the second attempt still takes place.
    try {
        co_await Shell::run(shutdownSimulators(), std::nullopt, std::nullopt, {}, recoveryTimeout);
    } catch (const Error &) {
    }
}

QCoro::Task<StepOutcome> runStep(Command command, std::optional<Command> retry, AttemptRun attempt, Recovery recover)
{
    Attempt first = co_await attempt(1, command);
    Verdict reading = verdict(first, command);
    // A pass, a failure and a command that could not run are all final; only trouble leads to a
    // second attempt.
    if (reading.kind != Verdict::Kind::trouble)
        co_return outcomeOf(command, command, reading, first, first.seconds, false);

    co_await recover();
    const Command second = retry.value_or(command);
    const Attempt again = co_await attempt(2, second);
    // Read against the command that really ran, which may be the retry.
    reading = verdict(again, second);
    // The time covers both attempts but not the recovery between them: 40 s and 35 s give 75.
    // Trouble again is reported as the outcome, with no third attempt.
    co_return outcomeOf(command, second, reading, again, first.seconds + again.seconds, true);
}

QList<QString> buildErrorLines(const QString &note)
{
    QList<QString> found;
    for (const QString &line : note.split(u'\n', Qt::SkipEmptyParts)) {
        // With compiler errors A, A, B the result is A, B: a line counts as a repeat only when it
        // is identical.
        if (isCompilerError(line) && !found.contains(line))
            found.append(line);
    }
    return found;
}

} // namespace talvo::maccheck
