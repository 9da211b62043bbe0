/*
 * Turns opening at login on and off through a desktop entry in the user's autostart folder, and
 * reads back which it is. The work sits in plain functions that take a path, and isOn and set run
 * them off the calling thread for this user and program. Both states are written as a full entry
 * that differs only in its Hidden line, which is the line isOnAt looks for.
 */
#include "core/platform/autostartentry.h"

#include "core/platform/error.h"
#include "core/platform/offthread.h"
#include "core/platform/privatefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace talvo::AutostartEntry {

namespace {

constexpr qint64 largestEntry = 64 * 1024;

// An Exec argument as the desktop entry format quotes it.
QString quotedArgument(const QString &word)
{
    // Two rounds of escaping, in this order. A dollar sign first gets one backslash, which the
    // replacement below doubles; a backslash in the path ends up as four. "50%" becomes "50%%".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    // The format reads a backslash once more, and "%" starts a field code.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

} // namespace

QString path()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        throw Error(QStringLiteral("Talvo can't find your configuration folder. Set HOME or XDG_CONFIG_HOME and "
                                   "start Talvo again."));
    return config + QStringLiteral("/autostart/talvo.desktop");
}

QByteArray contents(const QString &executable, bool on)
{
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Talvo\n"
                                   "Comment=Follows your coding agents' runner\n");
    entry += QStringLiteral("Exec=") + quotedArgument(executable) + QStringLiteral(" --at-login\n");
    entry += QStringLiteral("Terminal=false\n");
    entry += QStringLiteral("Hidden=") + (on ? QStringLiteral("false") : QStringLiteral("true")) + QLatin1Char('\n');
    return entry.toUtf8();
}

bool isOnAt(const QString &path)
{
    const std::optional<PrivateFile> file = readPrivateFile(path, largestEntry);
    // No file means it was never turned on.
    if (!file)
        return false;
    bool inEntry = false;
    bool seenEntry = false;
    for (const QByteArray &raw : file->bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Keys count only inside this group, so a Hidden line in another group changes
            // nothing.
            inEntry = line == "[Desktop Entry]";
            seenEntry = seenEntry || inEntry;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || equals < 0)
            continue;
        // Spaces around the equals sign are allowed, but the value must be exactly "true".
        if (line.left(equals).trimmed() == "Hidden" && line.mid(equals + 1).trimmed() == "true")
            return false;
    }
    // A file without the group header isn't an entry and counts as off, even if it isn't empty.
    return seenEntry;
}

void writeAt(const QString &path, const QString &executable, bool on)
{
    const QString folder = QFileInfo(path).absolutePath();
    try {
        // mkpath also succeeds when the folder is already there.
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("%1 can't be made.").arg(folder));
        writePrivateFileAtomically(contents(executable, on), path);
    } catch (const std::exception &error) {
        // Failures of the folder and of the write both end here, so the user reads one sentence
        // that says which change failed and why.
        throw Error(on ? QStringLiteral("Talvo couldn't set itself to open at login: %1").arg(problemSentence(error))
                       : QStringLiteral("Talvo couldn't stop opening at login: %1").arg(problemSentence(error)));
    }
}

QCoro::Task<bool> isOn()
{
    const QString at = path();
    QCoro::Task<bool> reading = runOffThread<bool>([at] { return isOnAt(at); });
    co_return co_await std::move(reading);
}

QCoro::Task<> set(bool on)
{
    // Found before the work leaves this thread; without a configuration folder path() throws and
    // nothing is started.
    const QString at = path();
    const QString executable = QCoreApplication::applicationFilePath();
    QCoro::Task<> writing = runOffThread<void>([at, executable, on] { writeAt(at, executable, on); });
    co_await std::move(writing);
}

} // namespace talvo::AutostartEntry
