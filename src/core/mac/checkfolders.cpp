/*
 * Makes a private scratch folder for a run and writes files into it, and tests for or deletes
 * paths elsewhere. The folder's place is picked once, on construction, and a failure there shows
 * only through isValid(). Paths are examined with lstat, so a link is judged as itself and not by
 * its target.
 */
#include "core/mac/checkfolders.h"

#include "core/platform/error.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo::maccheck {

namespace {

QString runFolderTemplate()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base = runtime;
    struct ::stat info;
    // A link is refused here even if it leads to a folder of this user; whatever fails one of
    // these tests falls back to the home folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || ::lstat(QFile::encodeName(base).constData(), &info) != 0
        || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        base = talvoHome() + QStringLiteral("/checks");
        QDir().mkpath(base);
    }
    return base + QStringLiteral("/talvo-check-XXXXXX");
}

Error fileError(const QString &path, int code)
{
    return Error(QStringLiteral("Couldn\u2019t write \u201c%1\u201d: %2.")
                     .arg(path, QString::fromLocal8Bit(std::strerror(code))));
}

} // namespace

RunFolder::RunFolder()
    : m_folder(runFolderTemplate())
{
    // QTemporaryDir makes it 0700 already; say so where it matters.
    if (m_folder.isValid())
        ::chmod(QFile::encodeName(m_folder.path()).constData(), 0700);
}

QString RunFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = m_folder.filePath(name);
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fileError(path, errno);
    qsizetype written = 0;
    // A write may take fewer bytes than asked: of 10, if 4 go out, the next turn sends 6 from
    // offset 4.
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            // Kept before close and unlink, which may overwrite errno.
            const int code = errno;
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            throw fileError(path, code);
        }
        written += step;
    }
    ::close(fd);
    return path;
}

bool existsAt(const QString &path)
{
    struct ::stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool removePath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct ::stat info;
    // A path that is already gone counts as removed; any other lstat failure gives false.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(name.constData()) == 0;
    // QDir removes links inside the folder as entries, without entering them.
    return QDir(path).removeRecursively();
}

} // namespace talvo::maccheck
