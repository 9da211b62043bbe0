/*
 * Reads and writes files with POSIX calls, so that checks apply to the opened descriptor and not
 * to a path that may change meanwhile. readPrivateFile() reports failure as an empty optional,
 * while the other functions throw an error with a sentence for the user. Writing goes through a
 * temporary file that is synced and then renamed over the target. Descriptor closes what is open
 * on every way out, and release() hands that duty on.
 */
#include "core/platform/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

// Closes a descriptor when it goes out of scope, unless it was already closed.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int result = fd;
        fd = -1;
        return result;
    }
};

// Turns a missing error number into EIO, so a PosixError made with it carries a positive code.
int knownErrno(int code) { return code > 0 ? code : EIO; }

[[noreturn]] void failWrite(int code, const QString &target)
{
    code = knownErrno(code);
    throw PosixError(code, QStringLiteral("Couldn't save %1 (%2).").arg(target, qt_error_string(code)));
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // One call may take only part of the data: if 4 of 10 bytes are written, the next call
        // starts at byte 4 with 6 left.
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Without this, a call that makes no progress would repeat forever. errno is set because
        // the caller reports it.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

bool syncFile(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Makes the rename itself durable; a failure here loses nothing that the rename promised.
void syncFolder(const QByteArray &folder)
{
    Descriptor dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        syncFile(dir.fd);
}

[[noreturn]] void failFolder(const QString &folder, const char *doing)
{
    // Read before the sentence is built, since the calls that build it may change errno.
    const int code = errno > 0 ? errno : EIO;
    throw PosixError(
        code,
        QStringLiteral("Couldn't %1 the folder %2 (%3).").arg(QLatin1StringView(doing), folder, qt_error_string(code)));
}

} // namespace

PosixError::PosixError(int code, QString sentence)
    : Error(std::move(sentence))
    , m_code(code)
{
}

std::optional<PrivateFile> readPrivateFile(const QString &path, qint64 limit)
{
    // Non-blocking so that a FIFO planted in place of the file cannot hold the caller.
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;

    // O_NOFOLLOW has already refused a link as the last part of the path. What remains must be a
    // regular file owned by the user running the process.
    struct stat status = {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())
        return std::nullopt;

    // The limit cuts without an error: with a limit of 4, a file of 10 bytes gives its first 4. A
    // negative limit counts as 0 and gives no bytes.
    QByteArray bytes(static_cast<qsizetype>(std::max<qint64>(limit, 0)), Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(file.fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        total += count;
    }
    bytes.truncate(total);
    // The low 16 bits hold the file type as well as the permissions: a file with mode 0600 gives
    // 0100600.
    return PrivateFile{bytes, static_cast<quint16>(status.st_mode)};
}

QByteArray readChosenFile(const QString &path, qint64 limit)
{
    const QString name = QFileInfo(path).fileName();
    // Whole units of 1048576 bytes, rounded down: a limit of 20971520 is shown as 20.
    const QString tooLarge = name + QStringLiteral(" is larger than %1 MB.").arg(limit >> 20);
    // Non-blocking: opening a FIFO would wait for a writer.
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0)
        throw PosixError(knownErrno(errno), name + QStringLiteral(" can't be read."));
    struct stat status = {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw Error(name + QStringLiteral(" isn't a regular file."));
    if (status.st_size > limit)
        throw Error(tooLarge);
    QFile reader;
    if (!reader.open(file.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw Error(name + QStringLiteral(" can't be read."));
    // The QFile closes the descriptor from here on; keeping it here as well would close it twice.
    // Before a successful open it still has to be closed here.
    file.release();
    // The file may grow after the check: never more than the limit is read.
    QByteArray bytes = reader.read(limit + 1);
    if (bytes.size() > limit)
        throw Error(tooLarge);
    return bytes;
}

void writePrivateFileAtomically(const QByteArray &data, const QString &target)
{
    const QFileInfo info(target);
    // In the target's own folder, because a rename replaces a file in one step only within one
    // file system.
    const QString temporary = info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray temporaryName = QFile::encodeName(temporary);

    // Exclusive: whatever already sits at the temporary name, a link included, is never used.
    Descriptor file{::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0)
        failWrite(errno, target);

    // The error number comes in as an argument, so it is taken before close and unlink can change
    // errno. failWrite() throws, so the code after a call to this doesn't run.
    auto abandon = [&](int code) {
        if (file.fd >= 0)
            ::close(file.release());
        ::unlink(temporaryName.constData());
        failWrite(code, target);
    };

    // The mode is set explicitly: the umask may have taken bits away at creation.
    if (::fchmod(file.fd, 0600) != 0 || !writeAll(file.fd, data) || !syncFile(file.fd))
        abandon(errno);
    // Released first, because Linux frees the descriptor even when close reports an error and a
    // second close could hit another file. EINTR is no failure here: the data is already synced.
    if (::close(file.release()) != 0 && errno != EINTR)
        abandon(errno);
    // Until this succeeds the old target is untouched. A link at the target name is itself
    // replaced, not the file it points to.
    if (::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0)
        abandon(errno);
    syncFolder(QFile::encodeName(info.path()));
}

void makePrivateFolder(const QString &folder)
{
    // Collects missing folders from the inside out but stores the outermost first. If only /a
    // exists, /a/b/c gives /a/b and then /a/b/c, so each mkdir finds its parent.
    QStringList missing;
    for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path);) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString &path : std::as_const(missing)) {
        // EEXIST is accepted because another process may have made the folder since the check.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            failFolder(path, "create");
    }
    // Restricts an existing folder too, but only the last one: parents that were already there
    // keep their mode.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        failFolder(folder, "restrict");
}

} // namespace talvo
