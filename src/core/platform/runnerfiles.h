#pragma once

#include <QString>

#include <optional>

namespace talvo {

// The runner's bearer token from the "api-token" file in `folder`: 32 to 4096 printable
// ASCII bytes after trailing line ends, in a file that only its owner may read or write.
std::optional<QString> readAPIToken(const QString &folder);

// Why the runner's last start failed, from the "last-start-error" file in `folder`: its
// first 2048 bytes as trimmed UTF-8 text, or nothing when that is empty.
std::optional<QString> readLastStartError(const QString &folder);

// Whether `text` has the form of the runner's keyring token: exactly 64 hexadecimal digits.
bool isRunnerToken(const QString &text);

} // namespace talvo
