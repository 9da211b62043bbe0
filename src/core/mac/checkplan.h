#pragma once

// The fixed plan of commands a check runs in its worktree: the package's tests, the Mac
// app's tests and the iPhone app's tests, building into a cache shared by all checks.

#include "core/mac/checkvalues.h"

namespace talvo::maccheck {

// The three steps, building into `cacheFolder`.
QList<Command> commands(const QString &cacheFolder);
// The Xcode steps alone, for a check of the Apple kind.
QList<Command> appleCommands(const QString &cacheFolder);
// The steps a check of `kind` runs (absent: a merge check).
QList<Command> plan(const std::optional<MacCheck::Kind> &kind, const QString &cacheFolder);

// An Xcode command that writes its result bundle to `bundle`; any other command unchanged.
Command withResultBundle(const Command &command, const QString &bundle);

// The cache shared by all checks on this computer.
QString cacheFolder();

} // namespace talvo::maccheck
