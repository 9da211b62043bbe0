/*
 * Stores named secrets as one JSON file and reads it afresh for every request, with no copy kept
 * in memory. Each public operation takes m_lock and then works through load() and write(), which
 * don't lock themselves; stamp() only looks at the file's status and takes no lock. check() stands
 * before each access and throws on a path of the wrong kind, owner or mode, while an absent folder
 * or file simply means an empty vault.
 */
#include "core/platform/filevault.h"

#include "core/platform/error.h"
#include "core/platform/privatefile.h"
#include "core/platform/utf8text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

// Far beyond what any vault holds; a bigger file is not a vault.
constexpr qint64 fileLimit = 64 << 20;

} // namespace

FileVault::FileVault(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder)))
{
}

QString FileVault::file() const { return m_folder + QStringLiteral("/secrets.json"); }

std::optional<struct stat> FileVault::check(const QString &path, bool folder)
{
    struct stat status
    { };
    // lstat() doesn't follow links, so a link shows up as one and fails both type checks below.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        const int code = errno;
        // Only a missing path counts as absent. Other errors throw, so that a vault that can't be
        // reached isn't taken for an empty one.
        if (code == ENOENT)
            return std::nullopt;
        throw Error(QStringLiteral("Can't read the vault at %1 (errno %2).").arg(path).arg(code));
    }
    if (folder && !S_ISDIR(status.st_mode))
        throw Error(QStringLiteral("The vault's %1 isn't a folder.").arg(path));
    if (!folder && !S_ISREG(status.st_mode))
        throw Error(QStringLiteral("The vault's %1 isn't a file.").arg(path));
    if (status.st_uid != ::geteuid())
        throw Error(
            QStringLiteral("The vault's %1 belongs to another user: only the runner's user may own it.").arg(path));
    // 077 picks out the bits of group and others: a file of mode 644 leaves 044 and is refused,
    // one of mode 600 leaves 0 and passes.
    if ((status.st_mode & 077) != 0) {
        throw Error(QStringLiteral("Others may read the vault's %1 (mode %2): run chmod %3 on it.")
                        .arg(path, QString::number(status.st_mode & 0777, 8),
                             folder ? QStringLiteral("700") : QStringLiteral("600")));
    }
    return status;
}

QMap<QString, QString> FileVault::load() const
{
    // The folder is checked first, and the file only when the folder exists.
    if (!check(m_folder, true) || !check(file(), false))
        return {};
    const QString path = file();
    const std::optional<PrivateFile> read = readPrivateFile(path, fileLimit);
    // No bytes, text that isn't JSON and a document without a "secrets" object all end in the
    // throw below. Returning an empty map instead would let the next save() replace a damaged
    // vault with a nearly empty one.
    const QJsonDocument document = read ? QJsonDocument::fromJson(escapingByteOrderMarks(read->bytes))
                                        : QJsonDocument();
    const QJsonValue secrets = document.object().value(QStringLiteral("secrets"));
    if (!secrets.isObject())
        throw Error(QStringLiteral("Can't read the vault at %1.").arg(path));
    QMap<QString, QString> map;
    const QJsonObject object = secrets.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            throw Error(QStringLiteral("Can't read the vault at %1.").arg(path));
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

void FileVault::write(const QMap<QString, QString> &secrets) const
{
    // mkpath() makes only the parents. The vault's own folder comes from mkdir() with mode 0700,
    // so it is never open to others, not even briefly.
    const QString parent = QFileInfo(m_folder).path();
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("Can't make the vault's folder %1.").arg(parent));
    if (::mkdir(QFile::encodeName(m_folder).constData(), 0700) != 0) {
        const int code = errno;
        // A folder that already exists is fine here; its type, owner and mode are judged by the
        // check below.
        if (code != EEXIST)
            throw Error(QStringLiteral("Can't make the vault's folder %1 (errno %2).").arg(m_folder).arg(code));
    }
    check(m_folder, true);

    QJsonObject object;
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        object.insert(it.key(), it.value());
    // QJsonObject keeps its keys sorted.
    const QByteArray bytes = escapingByteOrderMarks(
        QJsonDocument(QJsonObject{{QStringLiteral("secrets"), object}}).toJson(QJsonDocument::Indented));
    try {
        writePrivateFileAtomically(bytes, file());
    } catch (const PosixError &error) {
        throw Error(QStringLiteral("Can't save the vault at %1 (errno %2).").arg(file()).arg(error.code()));
    }
}

QCoro::Task<QStringList> FileVault::names()
{
    // The coroutine never suspends while it holds the lock, so the mutex is released on the thread
    // that took it. A co_await added to this body would break that.
    const std::lock_guard lock(m_lock);
    co_return load().keys();
}

QCoro::Task<std::optional<QString>> FileVault::read(QString name)
{
    const std::lock_guard lock(m_lock);
    const QMap<QString, QString> secrets = load();
    const auto found = secrets.constFind(name);
    if (found == secrets.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> FileVault::save(QString name, QString value)
{
    const std::lock_guard lock(m_lock);
    // Loading and writing happen under one lock; otherwise two saves could start from the same map
    // and the later write would lose the other's change.
    QMap<QString, QString> secrets = load();
    secrets.insert(name, value);
    write(secrets);
    co_return;
}

QCoro::Task<> FileVault::remove(QString name)
{
    const std::lock_guard lock(m_lock);
    QMap<QString, QString> secrets = load();
    // Removing a name that isn't there writes nothing, so the file and its stamp stay as they are.
    if (secrets.remove(name) > 0)
        write(secrets);
    co_return;
}

QCoro::Task<VaultStore::Stamp> FileVault::stamp()
{
    if (!check(m_folder, true))
        co_return Stamp{QStringLiteral("none"), {}};
    const std::optional<struct stat> status = check(file(), false);
    if (!status)
        co_return Stamp{QStringLiteral("none"), {}};
    // The nanoseconds aren't padded: inode 131, 120 bytes, 1700000000 s and 5 ns give "131 120
    // 1700000000.5". The stamp is for comparing with another one, not for reading as a decimal
    // time.
    co_return Stamp{QStringLiteral("%1 %2 %3.%4")
                        .arg(quint64(status->st_ino))
                        .arg(qint64(status->st_size))
                        .arg(qint64(status->st_mtim.tv_sec))
                        .arg(qint64(status->st_mtim.tv_nsec)),
                    {}};
}

} // namespace talvo
