#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace talvo {

// Facts about a running process and a file, read from /proc and stat. Each gives nothing
// when the process or file is gone or cannot be read.

// The program file a process runs: /proc/<pid>/exe, less the " (deleted)" that the kernel
// adds once the file was replaced.
std::optional<QString> processProgram(qint64 pid);

// When a process started: its start in clock ticks after boot (/proc/<pid>/stat) plus the
// boot time (/proc/stat "btime").
std::optional<QDateTime> processStartTime(qint64 pid);

// When a file's status last changed (st_ctim): a replaced or re-linked program changes it.
std::optional<QDateTime> changeTime(const QString &path);

} // namespace talvo
