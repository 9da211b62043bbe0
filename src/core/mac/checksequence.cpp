/*
 * Runs one check as a coroutine: it checks out the code, builds the environment, runs the commands
 * in order, removes the checkout and returns the report. A checkout or vault error ends the run
 * early with a report of one failed step. Each step loads the runtime memory from the file and,
 * when it had installed runtimes to choose from, saves what it learned before the next step
 * starts. Gathered collects the outcomes and turns them into the bounded report at the end.
 */
#include "core/mac/checksequence.h"

#include "core/mac/checkexecution.h"
#include "core/mac/checkfolders.h"
#include "core/mac/checkout.h"
#include "core/mac/checkplan.h"
#include "core/mac/checkreport.h"
#include "core/mac/checkruntimes.h"
#include "core/mac/checktexts.h"
#include "core/platform/error.h"
#include "core/platform/gitenvironment.h"
#include "core/platform/leaks.h"
#include "core/platform/logger.h"
#include "core/platform/paths.h"
#include "core/platform/vault.h"

#include <QDir>

#include <algorithm>

namespace talvo::maccheck {

namespace {

// The report names the stage that failed as its only step, with zero seconds, so that it has a
// failed step although no command ran.
MacCheck::Report earlyReport(const QString &stepName, const QString &problem)
{
    MacCheck::Report report;
    report.passed = false;
    report.steps = {MacCheck::Step{stepName, false, 0, {}, {}, {}, {}}};
    report.problem = problem;
    return report;
}

MacCheck::Report checkoutReport(const MacCheck &check, const QString &sentence)
{
    if (check.kind == MacCheck::Kind::apple)
        return earlyReport(QStringLiteral("Check out the commit"),
                           QStringLiteral("Couldn\u2019t check out the commit: ") + sentence);
    return earlyReport(QStringLiteral("Check out the pull request"),
                       QStringLiteral("Couldn\u2019t check out the pull request: ") + sentence);
}

MacCheck::Report vaultReport(const QString &sentence)
{
    return earlyReport(QStringLiteral("Read the vault"), QStringLiteral("Couldn\u2019t read the vault: ") + sentence);
}

EnvironmentOverlay environmentFor(const Environment &base, const Leaks &leaks, const QString &home)
{
    // Stays empty when there are no leaks to look for, so checkEnvironment gets no test at all.
    // Otherwise the lambda holds its own copy of `leaks`.
    std::function<bool(const QString &)> holdsSecret;
    if (!leaks.isEmpty())
        holdsSecret = [leaks](const QString &value) { return !leaks.find(value).isEmpty(); };
    EnvironmentOverlay changes = checkEnvironment(base, holdsSecret, talvoHome());
    changes.insert(QStringLiteral("TALVO_HOME"), home);
    // xcodebuild passes variables that start with TEST_RUNNER_ to the test process without that
    // prefix, so the tests see the same TALVO_HOME as the tool itself.
    changes.insert(QStringLiteral("TEST_RUNNER_TALVO_HOME"), home);
    return changes;
}

// The step with its paths read relative to the worktree.
MacCheck::Step relative(MacCheck::Step step, const QString &worktree)
{
    // Both lists are optional, and one that is absent stays absent instead of becoming an empty
    // list.
    if (step.failing) {
        for (MacCheck::FailingTest &test : *step.failing)
            test.message = relativePaths(test.message, worktree);
    }
    if (step.buildErrors) {
        for (QString &line : *step.buildErrors)
            line = relativePaths(line, worktree);
    }
    return step;
}

void logStep(const MacCheck &check, const MacCheck::Step &step)
{
    Logger::jobs().log(u"notice",
                       QStringLiteral("check %1: %2 %3 in %4s")
                           .arg(check.id, step.name, step.passed ? QStringLiteral("passed") : QStringLiteral("failed"))
                           .arg(step.seconds));
}

// Everything a run gathers from its steps.
struct Gathered
{
    QList<MacCheck::Step> steps;
    QList<QString> failures;
    QList<QString> problems;
    QList<QString> logs;

    void add(const Command &command, const StepOutcome &outcome, const QString &worktree)
    {
        const MacCheck::Step step = relative(outcome.step, worktree);
        steps.append(step);
        for (const MacCheck::FailingTest &test : step.failing.value_or(QList<MacCheck::FailingTest>{})) {
            // A test that fails in two steps is listed once here, while each step keeps its own
            // entry with its message.
            if (!failures.contains(test.test))
                failures.append(test.test);
        }
        if (outcome.problem)
            problems.append(*outcome.problem);
        // The command's name heads each note, since the notes of all steps are joined into one
        // log.
        if (outcome.note)
            logs.append(command.name + QStringLiteral(":\n") + relativePaths(*outcome.note, worktree));
    }

    MacCheck::Report report() const
    {
        // With no steps at all this is true; boundedReport is what keeps an empty run from
        // passing.
        const bool passed = std::all_of(steps.cbegin(), steps.cend(), [](const MacCheck::Step &s) { return s.passed; });
        std::optional<QString> log, problem;
        if (!logs.isEmpty())
            log = logs.join(QStringLiteral("\n\n"));
        if (!problems.isEmpty())
            problem = problems.join(QLatin1Char(' '));
        return boundedReport(passed, steps, failures, log, problem);
    }
};

// The command a step runs, and the one its rerun runs after the Mac's own trouble.
struct Choice
{
    Command command;
    std::optional<Command> retry;
    std::optional<Runtime> preferred;
    std::optional<Runtime> fallback;
};

// Without a preferred runtime the command runs as it was given. That is the case for steps off the
// simulator, whose list of installed runtimes is empty.
Choice choose(const Command &command, const RuntimeMemory &memory, const QList<Runtime> &installed)
{
    Choice choice{command, std::nullopt, preferred(memory, installed), std::nullopt};
    // The fallback is searched for below the preferred runtime, so it can only be filled in after
    // that one is known.
    choice.fallback = fallback(memory, choice.preferred, installed);
    if (choice.preferred)
        choice.command = onRuntime(command, *choice.preferred);
    // Built from the original command, so the two differ only in destination and runtime. It stays
    // empty when no older runtime will do.
    if (choice.fallback)
        choice.retry = onRuntime(command, *choice.fallback);
    return choice;
}

QCoro::Task<StepOutcome> runOneStep(const MacCheck &check, const Command &command, StepPlace place,
                                    const QString &memoryFile)
{
    QList<Runtime> installed;
    // Asking simctl takes two calls, so it is done only for steps that use the simulator.
    if (command.usesSimulator())
        installed = co_await installedRuntimes();
    // Read anew for each step, so a runtime that hung in one step is already avoided by the next.
    RuntimeMemory memory = loadRuntimeMemory(memoryFile);
    const Choice choice = choose(command, memory, installed);
    // Copies for the recovery lambda, which then holds its own strings and no references to the
    // parameters.
    const QString id = check.id, name = command.name;
    // Named, not temporaries of the co_await expression: GCC mishandles those.
    const AttemptRun attempt = [place](int number, Command attempted) {
        return runAttempt(place, number, std::move(attempted));
    };
    const Recovery recover = [id, name]() { return recoverFromTrouble(id, name); };
    StepOutcome outcome = co_await runStep(choice.command, choice.retry, attempt, recover);
    // Without a list no runtime was chosen, so there is nothing to learn and the file is left
    // alone.
    if (!installed.isEmpty()) {
        learn(memory, outcome, choice.preferred, choice.fallback);
        saveRuntimeMemory(memory, memoryFile);
    }
    co_return outcome;
}

} // namespace

QCoro::Task<MacCheck::Report> run(MacCheck check, std::optional<QList<Command>> commands,
                                  std::optional<QByteArray> bundle)
{
    // Lives in the coroutine's frame until the run ends, as the steps use its home and results
    // folders.
    const RunFolder scratch;
    QString worktree;
    std::optional<QString> checkoutFailure;
    try {
        worktree = co_await checkOut(check, std::move(bundle), scratch);
    } catch (const Error &error) {
        checkoutFailure = error.sentence();
    }
    if (checkoutFailure)
        co_return checkoutReport(check, *checkoutFailure);

    const Environment base = co_await Shell::sharedEnvironment();
    Leaks leaks;
    // A coroutine can't co_await inside a catch handler, so the sentence is kept and the checkout
    // is removed after the handler.
    std::optional<QString> vaultFailure;
    try {
        leaks = co_await Vault::shared().leaksForAgent();
    } catch (const Error &error) {
        vaultFailure = error.sentence();
    }
    if (vaultFailure) {
        co_await removeCheckout(check);
        co_return vaultReport(*vaultFailure);
    }
    // Needs the leaks, so the vault has to be read before any step can get its environment.
    const EnvironmentOverlay environment = environmentFor(base, leaks, scratch.home());
    QDir().mkpath(scratch.home());
    QDir().mkpath(scratch.results());

    // A list that was passed in wins even when it is empty; the plan is used only when none was
    // passed.
    const QList<Command> toRun = commands ? *commands : plan(check.kind, cacheFolder());
    const QString memoryFile = runtimeMemoryFile();
    Gathered gathered;
    // A failed step doesn't end the loop, so the report covers the later steps too.
    for (qsizetype position = 0; position < toRun.size(); ++position) {
        // The reference stays valid across the co_await because `toRun` lives in the frame and
        // isn't changed.
        const Command &command = toRun.at(position);
        const StepPlace place{scratch.results(), position, worktree, environment};
        const StepOutcome outcome = co_await runOneStep(check, command, place, memoryFile);
        gathered.add(command, outcome, worktree);
        // Logs the step as gathered, with its paths already relative; `add` has just appended it,
        // so the list isn't empty.
        logStep(check, gathered.steps.last());
    }
    co_await removeCheckout(check);
    co_return gathered.report();
}

} // namespace talvo::maccheck
