#pragma once

#include "core/platform/cancellation.h"
#include "core/platform/shell.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace talvo {

// Runs one program by its path, with exactly the environment given, and bounds how long it
// runs and how much it prints: for asking a tool whose answer is small and quick.
class LimitedCommand
{
public:
    // Standard error is kept up to this size; the rest is dropped.
    static constexpr qsizetype errorLimit = 64 * 1024;
    // Between SIGTERM and SIGKILL for a program that is stopped.
    static constexpr std::chrono::milliseconds stopGrace{1000};

    // `command` is the program's path and its arguments. Throws talvo::Error when the program
    // cannot start, when its standard output passes `outputLimit` bytes, or when it has not
    // ended `timeout` seconds after launch (the sentences name the limits given); Cancelled
    // when `cancel` fires. Every way out ends the program's whole process group. A non-zero
    // exit is an answer, not an error.
    static QCoro::Task<Shell::Output> run(QStringList command, qint64 outputLimit, double timeout,
                                          QMap<QString, QString> environment, CancellationToken cancel = {});

    // "1 MB", "64 KB", "100 bytes".
    static QString sizeText(qint64 bytes);
};

} // namespace talvo
