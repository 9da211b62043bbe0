#pragma once

#include "core/platform/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvo {

// A failed file operation: the sentence for the user and the errno that caused it.
class PosixError : public Error
{
public:
    PosixError(int code, QString sentence);

    int code() const noexcept { return m_code; }

private:
    int m_code;
};

struct PrivateFile
{
    QByteArray bytes;
    quint16 mode = 0; // st_mode of the file, type bits included
};

// Reads at most `limit` bytes of a regular file that the user owns. Links are not followed,
// a FIFO or device never blocks the caller, and every failure reads as nothing.
std::optional<PrivateFile> readPrivateFile(const QString &path, qint64 limit);

// The bytes of a file the user named (chosen, pasted, dropped): a regular file of at most
// `limit` bytes, links followed. A FIFO, a device or a folder is refused without waiting on
// it. Throws Error with a sentence that names the file.
QByteArray readChosenFile(const QString &path, qint64 limit);

// Replaces `target` with `data` in one rename, so that a reader sees the old file or the new
// one and never a part, and nobody but the user can read it at any moment (mode 0600).
// A link at `target` is replaced, not followed. The target's folder must exist.
// Throws PosixError; the temporary file never outlives a failure.
void writePrivateFileAtomically(const QByteArray &data, const QString &target);

// Creates the folder and its missing parents owner-only (0700), and narrows it when it was
// there already with wider permissions. Throws PosixError.
void makePrivateFolder(const QString &folder);

} // namespace talvo
