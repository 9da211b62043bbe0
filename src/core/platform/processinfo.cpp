/*
 * Answers questions about a process from /proc and about a file from stat, reading afresh on each
 * call and caching nothing. The start time joins two sources, the process's own stat line and the
 * system's boot time, and needs both. A step that fails ends the call with an empty optional, so
 * callers must check before using a result.
 */
#include "core/platform/processinfo.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A read that fails after the open gives an empty array, not nullopt; both callers then find
    // nothing to parse and return nullopt themselves.
    return file.read(64 * 1024);
}

std::optional<qint64> bootTime()
{
    const std::optional<QByteArray> stat = readSmallFile(QStringLiteral("/proc/stat"));
    if (!stat)
        return std::nullopt;
    for (const QByteArray &line : stat->split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return seconds;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> processProgram(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    // readlink neither terminates the path nor reports truncation, so a length that fills the
    // whole buffer is refused as possibly cut off.
    if (length <= 0 || length >= target.size())
        return std::nullopt;
    target.truncate(length);
    QString program = QString::fromLocal8Bit(target);
    const QLatin1String deleted(" (deleted)");
    if (program.endsWith(deleted))
        program.chop(deleted.size());
    return program;
}

std::optional<QDateTime> processStartTime(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<QByteArray> stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const std::optional<qint64> boot = bootTime();
    if (!stat || !boot)
        return std::nullopt;
    // The name in parentheses may hold blanks and parentheses: count fields after the last ")".
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // simplified() drops the blank after the parenthesis; without that, split would put an empty
    // entry first and shift every index by one.
    const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
    // Field 22 overall; the fields after the name start at field 3.
    constexpr qsizetype startField = 22 - 3;
    if (fields.size() <= startField)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields.at(startField).toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return std::nullopt;
    // With boot at 1000 s, 250 ticks and 100 ticks per second this gives 1000000 + 2500 = 1002500
    // ms; multiplying before dividing keeps the fraction of a second.
    const qint64 milliseconds = *boot * 1000 + ticks * 1000 / perSecond;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

std::optional<QDateTime> changeTime(const QString &path)
{
    struct stat status
    { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    const qint64 milliseconds = qint64(status.st_ctim.tv_sec) * 1000 + status.st_ctim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

} // namespace talvo
