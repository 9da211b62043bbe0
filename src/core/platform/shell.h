#pragma once

#include "core/platform/cancellation.h"

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace talvo {

// Changes to a command's environment: a value sets the variable (the empty text
// included), no value removes it.
using EnvironmentOverlay = QMap<QString, std::optional<QString>>;

// A whole environment: variable name to value.
using Environment = QMap<QString, QString>;

// The one way the application runs an outside command and waits for it, without
// blocking the event loop. Each command runs in a process group of its own
// (ProcessGroup), so that a deadline or a cancellation ends everything it started.
// Every command starts from the agents' shared environment, never from ours.
class Shell
{
public:
    // Whose credentials a command runs with: the user's own, or the GitHub App's
    // installation when a GitHub App client is set and has a token for the command.
    enum class Identity { user, app };

    struct Output
    {
        qint32 status = 0; // the exit code, or the signal number when a signal ended it
        QByteArray out; // standard output, unchanged
        QString err; // standard error as UTF-8, bad bytes replaced, untrimmed
        bool timedOut = false; // the deadline passed before the run had finished
        bool terminatedBySignal = false;

        // Standard output as UTF-8 (bad bytes replaced) without surrounding white space.
        QString text() const;
        bool operator==(const Output &) const = default;
    };

    static constexpr double textTimeout = 600;
    // Past these, the group is ended and the run fails with a sentence.
    static constexpr qsizetype outputLimit = 64 << 20;
    static constexpr qsizetype errorLimit = 1 << 20;
    // How long the login shell may take to tell its PATH.
    static constexpr double loginShellTimeout = 10;

    // Runs `args` (the first word names the program, looked up on the child's PATH) in
    // `directory` (none: ours), with `input` on standard input (none: end of file at
    // once), the shared agent environment changed by `env`, and ends its group when
    // `timeout` seconds have passed or `running` is cancelled; either way the output
    // comes back. A non-zero exit is an answer, not an error. Throws talvo::Error when
    // the command cannot be run or writes past a limit, and Cancelled (launching
    // nothing) when `running` was cancelled before the start.
    static QCoro::Task<Output> run(QStringList args, std::optional<QString> directory, std::optional<QByteArray> input,
                                   EnvironmentOverlay env, double timeout, CancellationToken running = {});
    static QCoro::Task<Output> run(QStringList args, std::optional<QString> directory, std::optional<QByteArray> input,
                                   EnvironmentOverlay env, double timeout, Identity identity,
                                   CancellationToken running = {});

    // Runs like run(), with no input and standard error sent into the output pipe, so that
    // `out` holds both in the order they were written and `err` stays empty. Never fails
    // for its size: past outputLimit, the first and the last halves of the limit are kept,
    // with a line between them saying how much was left out.
    static QCoro::Task<Output> runSharingOutput(QStringList args, std::optional<QString> directory,
                                                EnvironmentOverlay env, double timeout, CancellationToken running = {});

    // Runs with no input and a 600-second deadline and gives the trimmed standard output.
    // A non-zero exit throws talvo::Error "<first two words>: <detail>", the detail being
    // the last line of standard error, or "exit <status>" when there is none.
    static QCoro::Task<QString> text(QStringList args, std::optional<QString> directory, EnvironmentOverlay env,
                                     CancellationToken running = {});
    static QCoro::Task<QString> text(QStringList args, std::optional<QString> directory, EnvironmentOverlay env,
                                     Identity identity, CancellationToken running = {});

    // The agents' environment, built afresh: ours without agent markers and credentials,
    // with the PATH of the user's login shell (asked with a 10-second deadline) completed
    // with the tool folders. Never fails.
    // `loginShell` replaces the user database's entry and `timeout` the login shell's deadline (tests).
    static QCoro::Task<Environment> agentEnvironment(std::optional<QString> loginShell = std::nullopt,
                                                     double timeout = loginShellTimeout);
    // The process-wide copy every command starts from, built once on first use; callers
    // that arrive while it is built share that one build.
    static QCoro::Task<Environment> sharedEnvironment();
    // Builds afresh and replaces the shared copy, unless a newer refresh or copy came while it
    // built; commands keep the old one meanwhile.
    static QCoro::Task<> refreshSharedEnvironment();
    // Puts `environment` in place of the shared copy (tests seed it with their own).
    static void setSharedEnvironment(Environment environment);

    // The pieces of agentEnvironment(), pure.
    static Environment scrubbed(Environment environment);
    // The PATH line after the last `marker` in a login shell's output, if any.
    static std::optional<QString> loginShellPath(const QByteArray &output, const QByteArray &marker);
    // `path`'s absolute components, in order (duplicates kept), then each of `added` that
    // isn't among them and `isFolder` says exists. Empty when nothing is left.
    static QString completedPath(const QString &path, const QStringList &added,
                                 const std::function<bool(const QString &)> &isFolder);

private:
    static QCoro::Task<Output> runIn(QStringList args, std::optional<QString> directory,
                                     std::optional<QByteArray> input, QProcessEnvironment environment, double timeout,
                                     CancellationToken running, bool sharedOutput = false);
};

} // namespace talvo
