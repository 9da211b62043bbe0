#pragma once

// The folders a check's run writes to. Scratch files live in one private folder per run,
// owned by the user alone, so that nobody else can plant a link among them; folders under
// the home folder are removed without ever following a link.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace talvo::maccheck {

// One run's private folder (0700) under $XDG_RUNTIME_DIR, else under the home folder,
// removed with the object. It holds the scratch home, the results folder and the bundle.
class RunFolder
{
public:
    RunFolder();

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }

    // The home folder the check's commands see.
    QString home() const { return m_folder.filePath(QStringLiteral("home")); }
    // Where the commands leave their result bundles.
    QString results() const { return m_folder.filePath(QStringLiteral("results")); }

    // Writes `bytes` to a new file of the folder, created exclusively with mode 0600, and
    // gives its path. Throws talvo::Error.
    QString writeFile(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_folder;
};

// Removes what is at `path`: a link or file is unlinked, a folder removed with its content
// (links inside are removed, never followed). Whether nothing is left there.
bool removePath(const QString &path);

// Whether anything, a dangling link included, is at `path`.
bool existsAt(const QString &path);

} // namespace talvo::maccheck
