#pragma once

#include "core/platform/cancellation.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvo {

// Changes to a command's environment: a value sets the variable (the empty text
// included), no value removes it.
using EnvironmentOverlay = QMap<QString, std::optional<QString>>;

// The one way the application runs an outside command and waits for it, without
// blocking the event loop. Each command runs in a process group of its own
// (ProcessGroup), so that a deadline or a cancellation ends everything it started.
class Shell
{
public:
    struct Output
    {
        qint32 status = 0;          // the exit code, or the signal number when a signal ended it
        QByteArray out;             // standard output, unchanged
        QString err;                // standard error as UTF-8, bad bytes replaced, untrimmed
        bool timedOut = false;      // the deadline passed before the run had finished
        bool terminatedBySignal = false;

        // Standard output as UTF-8 (bad bytes replaced) without surrounding white space.
        QString text() const;
        bool operator==(const Output &) const = default;
    };

    static constexpr double textTimeout = 600;

    // Runs `args` (the first word names the program, looked up on the child's PATH) in
    // `directory` (none: ours), with `input` on standard input (none: end of file at
    // once), the application's environment changed by `env`, and ends its group when
    // `timeout` seconds have passed or `running` is cancelled; either way the output
    // comes back. A non-zero exit is an answer, not an error. Throws talvo::Error only
    // when the command cannot be run.
    static QCoro::Task<Output> run(QStringList args, std::optional<QString> directory,
                                   std::optional<QByteArray> input, EnvironmentOverlay env, double timeout,
                                   CancellationToken running = {});

    // Runs with no input and a 600-second deadline and gives the trimmed standard output.
    // A non-zero exit throws talvo::Error "<first two words>: <detail>", the detail being
    // the last line of standard error, or "exit <status>" when there is none.
    static QCoro::Task<QString> text(QStringList args, std::optional<QString> directory, EnvironmentOverlay env,
                                     CancellationToken running = {});
};

} // namespace talvo
