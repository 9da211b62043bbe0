#include "core/platform/desktopopen.h"

#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/limitedcommand.h"
#include "core/platform/logger.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace talvo {

namespace {

// A browser that xdg-open runs in its place keeps it running: by then the page is taken.
constexpr double takenAfter = 20;
constexpr qint64 outputLimit = 64 * 1024;

} // namespace

QCoro::Task<bool> openOnDesktop(QUrl url)
{
    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    if (setsid.isEmpty())
        co_return false;
    QMap<QString, QString> environment;
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    for (const QString &name : ours.keys())
        environment.insert(name, ours.value(name));
    // setsid -w waits for xdg-open in its new session and ends with its status (127 when there
    // is none); the address goes in as an argument, never into the script's text.
    const QStringList command{setsid,
                              QStringLiteral("-w"),
                              QStringLiteral("/bin/sh"),
                              QStringLiteral("-c"),
                              QStringLiteral("exec xdg-open \"$1\" </dev/null >/dev/null 2>&1"),
                              QStringLiteral("xdg-open"),
                              url.toString(QUrl::FullyEncoded)};
    try {
        const Shell::Output output = co_await LimitedCommand::run(command, outputLimit, takenAfter, environment);
        if (output.status == 0 && !output.terminatedBySignal)
            co_return true;
        Logger::runner().log(u"notice",
                             QStringLiteral("xdg-open took no address: it ended with %1")
                                 .arg(output.terminatedBySignal ? QStringLiteral("signal %1").arg(output.status)
                                                                : QString::number(output.status)));
        co_return false;
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &error) {
        // Still running at the deadline: a browser runs in its place.
        Logger::runner().log(u"notice", QStringLiteral("xdg-open is still running: ") + problemSentence(error));
        co_return true;
    }
}

namespace {

QCoro::Task<> tellUnlessOpened(QUrl url, QPointer<const QObject> context, bool hadContext,
                               std::function<void()> nothingTook)
{
    const bool took = co_await openOnDesktop(std::move(url));
    if (!took && (context || !hadContext))
        nothingTook();
}

} // namespace

void openOnDesktop(const QUrl &url, const QObject *context, std::function<void()> nothingTook)
{
    runDetached(tellUnlessOpened(url, QPointer<const QObject>(context), context != nullptr, std::move(nothingTook)),
                Logger::runner(), QStringLiteral("opening an address failed: "));
}

} // namespace talvo
