#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace talvo {

// Where the runner on this computer keeps its files, and where Talvo keeps its own.
// Folders are absolute paths without a trailing slash; nothing here creates a folder.

// The user's data folder (XDG_DATA_HOME, else ~/.local/share) with "Talvo" appended.
// Throws talvo::Error when the system names no such folder: a relative fallback would
// silently put private files into whatever the working folder happens to be.
QString appSupportFolder();

// appSupportFolder() + "/Runner": the runner's own folder with its token file.
QString runnerFolder();

// The user's cache folder with "Talvo" appended; throws when the system names none.
QString cacheFolder();

// runnerFolder() + "/attachments/mac", computed once per process.
const QString &macAttachmentsFolder();

// The product's home folder, computed once per process: TALVO_HOME when it is set and
// not empty, else appSupportFolder(). TALVO_HOME moves only this folder.
const QString &talvoHome();

// http://127.0.0.1:7777, the address of a runner on this computer.
const QUrl &localRunnerURL();

namespace detail {
// The home folder rule for a given value of TALVO_HOME (nothing when it is unset).
QString talvoHomeFrom(const std::optional<QString> &variable);
} // namespace detail

} // namespace talvo
