/*
 * Launches a program, gathers its output through signals while a coroutine waits, and turns the
 * result into an answer or an exception. The output limit, the deadline and cancellation all go
 * through one closure, which records the first reason and stops the process group. That reason is
 * read, and thrown, only once the group has finished.
 */
#include "core/platform/limitedcommand.h"

#include "core/platform/error.h"
#include "core/platform/processgroup.h"

#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace talvo {

namespace {

std::chrono::milliseconds deadlineFrom(double seconds)
{
    // Written as a negation so that NaN, like zero and negative values, gives 0 ms.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    // Rounds up, so 0.0004 seconds waits 1 ms and not 0; the cap of 2e9 ms still fits a 32-bit
    // int.
    return std::chrono::milliseconds(qint64(std::ceil(std::min(seconds * 1000.0, 2e9))));
}

QString secondsText(double seconds)
{
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace

// A unit is used only when it divides evenly, so no size is rounded: 1572864 gives "1536 KB" and
// 1537 gives "1537 bytes".
QString LimitedCommand::sizeText(qint64 bytes)
{
    if (bytes > 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
}

QCoro::Task<Shell::Output> LimitedCommand::run(QStringList command, qint64 outputLimit, double timeout,
                                               QMap<QString, QString> environment, CancellationToken cancel)
{
    if (command.isEmpty())
        throw Error(QStringLiteral("There\u2019s no command to run."));
    if (cancel.isCancelled())
        throw Cancelled();
    QStringList variables;
    for (auto variable = environment.cbegin(); variable != environment.cend(); ++variable)
        variables.append(variable.key() + u'=' + variable.value());
    const std::shared_ptr<ProcessGroup> group =
        ProcessGroup::launch(ProcessGroup::Command{command.first(), command.mid(1), variables, QString(), false});
    const QString name = QFileInfo(command.first()).fileName();

    enum class Ending { none, tooLarge, timedOut, cancelled };
    Ending ending = Ending::none;
    Shell::Output output;
    QByteArray errorBytes;
    QTimer deadline;
    QObject run; // every connection below ends with the run
    const auto end = [&ending, group](Ending why) {
        if (ending != Ending::none)
            return;
        // Set before the stop, so output that arrives while the program winds down is ignored and
        // a later reason can't replace this one.
        ending = why;
        group->stop(stopGrace);
    };
    QObject::connect(group.get(), &ProcessGroup::outputRead, &run, [&](const QByteArray &bytes) {
        if (ending != Ending::none)
            return;
        output.out.append(bytes);
        if (output.out.size() > outputLimit) {
            output.out.clear();
            end(Ending::tooLarge);
        }
    });
    QObject::connect(group.get(), &ProcessGroup::errorRead, &run, [&errorBytes](const QByteArray &bytes) {
        // Takes only what still fits: with 65000 bytes held, 536 of the next 1000 are kept, and a
        // full buffer takes none.
        errorBytes.append(bytes.first(std::min(bytes.size(), errorLimit - errorBytes.size())));
    });
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &run, [&end, group] {
        // A program that has exited by itself keeps its result, even if the group is still being
        // waited for.
        if (!group->hasExited())
            end(Ending::timedOut);
    });
    deadline.start(deadlineFrom(timeout));
    cancel.onCancel(&run, [&end] { end(Ending::cancelled); });

    co_await group->waitForFinished();

    switch (ending) {
    case Ending::tooLarge:
        throw Error(QStringLiteral("The output of %1 passed its limit of %2.").arg(name, sizeText(outputLimit)));
    case Ending::timedOut:
        throw Error(QStringLiteral("%1 didn\u2019t finish within %2.").arg(name, secondsText(timeout)));
    case Ending::cancelled:
        throw Cancelled();
    case Ending::none:
        break;
    }
    const ProcessGroup::Termination termination = group->termination();
    output.status = termination.status;
    output.terminatedBySignal = termination.bySignal;
    output.err = QString::fromUtf8(errorBytes);
    co_return output;
}

} // namespace talvo
