/*
 * Launches an outside command in a process group and suspends the calling coroutine until that
 * group has finished. The public methods differ in credentials, output handling and how a failure
 * is reported, and all of them end in runIn(), which finds the program, wires up the callbacks and
 * waits. A passed limit, the deadline and a cancellation each just stop the group, so one wait
 * covers every ending and the locals set by the callbacks tell afterwards what happened. The
 * helpers above the class methods search PATH, merge environments and bound output.
 */
#include "core/platform/shell.h"

#include "core/platform/error.h"
#include "core/platform/githubapp.h"
#include "core/platform/processgroup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace talvo {

namespace {

// execvp's own fallback when a child has no PATH at all.
const QString fallbackSearchPath = QStringLiteral("/usr/bin:/bin");

// Finds the program the way the child's own PATH would. Empty and relative PATH entries
// are skipped: they would run whatever sits in the working folder.
QString findProgram(const QString &word, const QProcessEnvironment &environment, const QString &directory)
{
    // A word with a slash is a path, resolved against the command's folder (ours when none is
    // given), and PATH is not consulted.
    if (word.contains(QLatin1Char('/'))) {
        const QDir base(directory.isEmpty() ? QDir::currentPath() : directory);
        const QFileInfo info(base.absoluteFilePath(word));
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // The fallback applies when PATH is absent. A PATH that is set but empty yields no folders, so
    // nothing is found.
    const QString searchPath = environment.contains(QStringLiteral("PATH")) ? environment.value(QStringLiteral("PATH"))
                                                                            : fallbackSearchPath;
    QStringList folders;
    for (const QString &folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    // The empty case must be caught here, because findExecutable() given an empty list searches
    // our own process's PATH instead of the child's.
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(word, folders);
}

std::chrono::milliseconds deadlineFrom(double seconds)
{
    // Negated so that NaN lands here along with zero and negative values. A zero interval fires as
    // soon as the event loop runs.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    // QTimer counts in int milliseconds; anything longer is as good as no deadline.
    const double capped = std::min(seconds * 1000.0, 2e9);
    // Rounded up so that a tiny positive timeout does not become zero: 0.0004 s is 0.4 ms and
    // gives 1 ms.
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(capped)));
}

// Walks backwards because output normally ends in a newline, which split() turns into an empty
// last element: "a\nb\n" gives "b". A line of spaces counts as non-empty.
QString lastNonEmptyLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->isEmpty())
            return *line;
    }
    return QString();
}

// The applied changes of an overlay to the shared environment.
QProcessEnvironment changed(const Environment &base, const EnvironmentOverlay &env)
{
    QProcessEnvironment environment;
    for (auto variable = base.cbegin(); variable != base.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    // Applied after the base, so the overlay wins. The test below asks whether the optional holds
    // a value, so an empty text still sets the variable.
    for (auto change = env.cbegin(); change != env.cend(); ++change) {
        if (change.value())
            environment.insert(change.key(), *change.value());
        else
            environment.remove(change.key());
    }
    return environment;
}

// Output kept within a limit: its first half in full, then only the latest bytes of the
// second half's size.
class BoundedOutput
{
public:
    explicit BoundedOutput(qsizetype limit)
        : m_half(limit / 2)
    {
    }

    // Fills the head first and sends the rest to the tail. With a limit of 10 each half is 5:
    // appending 17 bytes puts 5 in the head and 12 in the tail, which is past 10, so the oldest 7
    // go and the last 5 stay.
    void append(const QByteArray &bytes)
    {
        // The head never grows past its half, so this is never negative; once the head is full it
        // is 0 and whole chunks go to the tail.
        const qsizetype toHead = std::min(bytes.size(), m_half - m_head.size());
        m_head.append(bytes.first(toHead));
        if (toHead == bytes.size())
            return;
        m_tail.append(bytes.sliced(toHead));
        // Trimmed in batches, so that a steady stream costs no more than a copy per half.
        if (m_tail.size() > 2 * m_half) {
            m_dropped += m_tail.size() - m_half;
            m_tail.remove(0, m_tail.size() - m_half);
        }
    }

    QByteArray take()
    {
        // append() lets the tail reach two halves between trims, so it is cut to its final size
        // here. With halves of 5, a total of 12 bytes leaves 7 in the tail, and 2 are dropped now.
        if (m_tail.size() > m_half) {
            m_dropped += m_tail.size() - m_half;
            m_tail.remove(0, m_tail.size() - m_half);
        }
        if (m_dropped == 0)
            return m_head + m_tail;
        // The note comes on top of the limit, so a shortened result is slightly longer than the
        // limit itself.
        return m_head + QStringLiteral("\n[\u2026 %1 bytes left out \u2026]\n").arg(m_dropped).toUtf8() + m_tail;
    }

private:
    qsizetype m_half;
    QByteArray m_head;
    QByteArray m_tail;
    // Bytes removed between head and tail. Zero means that head and tail join without a gap.
    qsizetype m_dropped = 0;
};

} // namespace

QString Shell::Output::text() const { return QString::fromUtf8(out).trimmed(); }

QCoro::Task<Shell::Output> Shell::run(QStringList args, std::optional<QString> directory,
                                      std::optional<QByteArray> input, EnvironmentOverlay env, double timeout,
                                      CancellationToken running)
{
    return run(std::move(args), std::move(directory), std::move(input), std::move(env), timeout, Identity::user,
               std::move(running));
}

QCoro::Task<Shell::Output> Shell::run(QStringList args, std::optional<QString> directory,
                                      std::optional<QByteArray> input, EnvironmentOverlay env, double timeout,
                                      Identity identity, CancellationToken running)
{
    if (running.isCancelled())
        throw Cancelled();
    if (identity == Identity::app) {
        // The callback runs the same command with the changes it is handed, as Identity::user, so
        // it cannot enter this branch again. It captures copies, which leaves the arguments intact
        // for each call.
        co_return co_await GitHubApp::runAsApp(args, env, [=](EnvironmentOverlay changes) {
            return run(args, directory, input, std::move(changes), timeout, Identity::user, running);
        });
    }

    const Environment base = co_await sharedEnvironment();
    co_return co_await runIn(std::move(args), std::move(directory), std::move(input), changed(base, env), timeout,
                             std::move(running));
}

QCoro::Task<Shell::Output> Shell::runSharingOutput(QStringList args, std::optional<QString> directory,
                                                   EnvironmentOverlay env, double timeout, CancellationToken running)
{
    if (running.isCancelled())
        throw Cancelled();
    const Environment base = co_await sharedEnvironment();
    co_return co_await runIn(std::move(args), std::move(directory), std::nullopt, changed(base, env), timeout,
                             std::move(running), true);
}

QCoro::Task<Shell::Output> Shell::runIn(QStringList args, std::optional<QString> directory,
                                        std::optional<QByteArray> input, QProcessEnvironment environment,
                                        double timeout, CancellationToken running, bool sharedOutput)
{
    if (args.isEmpty())
        throw Error(QStringLiteral("There\u2019s no command to run."));
    // Asked again because the callers above may have been suspended while awaiting the shared
    // environment, and a cancellation in that time must still launch nothing.
    if (running.isCancelled())
        throw Cancelled();

    const QString folder = directory.value_or(QString());
    const QString program = findProgram(args.first(), environment, folder);
    if (program.isEmpty())
        throw Error(
            QStringLiteral("Couldn\u2019t find the command \u201c%1\u201d: it isn\u2019t installed or isn\u2019t "
                           "on the search path.")
                .arg(args.first()));

    const std::shared_ptr<ProcessGroup> group = ProcessGroup::launch(ProcessGroup::Command{
        program, args.mid(1), environment.toStringList(), folder, input.has_value(), sharedOutput});

    Output output;
    BoundedOutput shared(outputLimit);
    QByteArray errorBytes;
    bool expired = false;
    std::optional<QString> overflow; // which stream went past its limit
    QTimer deadline;
    // Declared after the locals that the callbacks write to, so it is destroyed first and no
    // callback can reach a dead one. The callbacks also hold `group`, their own sender; dropping
    // the connections releases those references, which would otherwise keep the group alive.
    QObject run; // every connection below ends with the run
    QObject::connect(group.get(), &ProcessGroup::outputRead, &run,
                     [&output, &overflow, &shared, sharedOutput, group](const QByteArray &bytes) {
                         if (sharedOutput) {
                             shared.append(bytes);
                             return;
                         }
                         // Once a limit is passed, bytes that still arrive while the group stops
                         // are ignored, and the first stream to overflow is the one reported.
                         if (overflow)
                             return;
                         // Tested before appending, so the kept output never exceeds the limit;
                         // exactly 64 MB is still accepted.
                         if (output.out.size() + bytes.size() > outputLimit) {
                             overflow = QStringLiteral("more than 64 MB of output");
                             group->stop();
                             return;
                         }
                         output.out.append(bytes);
                     });
    QObject::connect(group.get(), &ProcessGroup::errorRead, &run,
                     [&errorBytes, &overflow, group](const QByteArray &bytes) {
                         if (overflow)
                             return;
                         if (errorBytes.size() + bytes.size() > errorLimit) {
                             overflow = QStringLiteral("more than 1 MB of error output");
                             group->stop();
                             return;
                         }
                         errorBytes.append(bytes);
                     });
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &run, [&expired, group] {
        // The deadline can fire after the group has finished but before this coroutine resumes.
        // Such a run must not be reported as timed out.
        if (group->isFinished())
            return;
        expired = true;
        group->stop();
    });
    deadline.start(deadlineFrom(timeout));
    // Cancelling does not throw here: the group stops, the wait below ends and the output so far
    // is returned.
    running.onCancel(&run, [group] { group->stop(); });
    if (input) {
        group->writeInput(*input);
        // Closing gives the child its end of file; a program that reads until then would otherwise
        // wait for the deadline.
        group->closeInput();
    }

    // The one suspension point in this method. The references captured above stay valid across it
    // because the locals live in the coroutine's frame.
    co_await group->waitForFinished();

    if (overflow) {
        throw Error(QStringLiteral("\u201c%1\u201d wrote %2, so it was stopped.")
                        .arg(args.mid(0, 2).join(QLatin1Char(' ')), *overflow));
    }
    const ProcessGroup::Termination termination = group->termination();
    output.status = termination.status;
    output.terminatedBySignal = termination.bySignal;
    output.err = QString::fromUtf8(errorBytes);
    if (sharedOutput)
        output.out = shared.take();
    output.timedOut = expired;
    co_return output;
}

QCoro::Task<QString> Shell::text(QStringList args, std::optional<QString> directory, EnvironmentOverlay env,
                                 CancellationToken running)
{
    return text(std::move(args), std::move(directory), std::move(env), Identity::user, std::move(running));
}

QCoro::Task<QString> Shell::text(QStringList args, std::optional<QString> directory, EnvironmentOverlay env,
                                 Identity identity, CancellationToken running)
{
    // `args` is passed as a copy, not moved, since the error text below still needs it.
    const Output output = co_await run(args, std::move(directory), std::nullopt, std::move(env), textTimeout, identity,
                                       std::move(running));
    // A run ended by a signal carries the signal number as its status, so it fails here too, as
    // does a command stopped at the deadline in that way.
    if (output.status == 0)
        co_return output.text();

    QString detail;
    // For "gh project" the detail is both streams in full, standard output first, instead of one
    // line of standard error. If both are empty, the general fallbacks below still apply.
    if (args.size() >= 2 && args.at(0) == QLatin1String("gh") && args.at(1) == QLatin1String("project")) {
        QStringList parts;
        for (const QString &part : {output.text(), output.err}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        detail = parts.join(QLatin1Char('\n'));
    }
    if (detail.isEmpty())
        detail = lastNonEmptyLine(output.err);
    if (detail.isEmpty())
        detail = QStringLiteral("exit %1").arg(output.status);
    throw Error(QStringLiteral("%1: %2").arg(args.mid(0, 2).join(QLatin1Char(' ')), detail));
}

} // namespace talvo
