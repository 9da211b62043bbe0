#pragma once

#include "core/platform/vaultstore.h"

#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

struct stat;

namespace talvo {

// A vault store in one owner-only file, "secrets.json" ({"secrets": {name: value}}) in
// `folder`, replaced whole at every change. It refuses a folder or file that is a link,
// belongs to another user or is open to others. Nothing in the application falls back to
// it: whoever needs a store without a keyring makes one and chooses its folder.
class FileVault final : public VaultStore
{
public:
    explicit FileVault(QString folder);

    const QString &folder() const { return m_folder; }
    QString file() const;

    QCoro::Task<QStringList> names() override;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> save(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;
    // "<inode> <size> <seconds>.<nanoseconds>" of the file, or "none" without one.
    QCoro::Task<Stamp> stamp() override;

private:
    QMap<QString, QString> load() const;
    void write(const QMap<QString, QString> &secrets) const;
    // The path's status when it is there, of the right type, ours and private; nothing when absent.
    static std::optional<struct stat> check(const QString &path, bool folder);

    QString m_folder;
    std::mutex m_lock; // one load, change and write at a time
};

} // namespace talvo
