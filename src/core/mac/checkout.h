#pragma once

// Bringing a check's commit into a folder of its own: one clone per repository under the
// home folder, the pull request's head (or the commits the runner sent as a git bundle)
// fetched into it, and a detached worktree for the check.

#include "core/records/maccheck.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace talvo::maccheck {

class RunFolder;

// Whether the record names a check this computer can run: a well-formed id, commit,
// repository and base branch, and a pull request number that fits its kind.
bool canRun(const MacCheck &check);

// The clone of the check's repository.
QString cloneFolder(const MacCheck &check);

// The check's worktree.
QString checkoutFolder(const MacCheck &check);

// Checks the commit out into checkoutFolder() and gives that folder. `bundle` holds the
// commits of a check of the Apple kind, written to a file of `scratch` to be fetched.
// Throws talvo::Error.
QCoro::Task<QString> checkOut(MacCheck check, std::optional<QByteArray> bundle, const RunFolder &scratch);

// Fetches the commits of a check of the Apple kind into `repository`, after refreshing
// the base branch.
QCoro::Task<> fetchRunnerCommits(MacCheck check, std::optional<QByteArray> bundle, QString repository,
                                 const RunFolder &scratch);

// "git -C <repository> <arguments>": its trimmed output; a failure throws git's sentence.
QCoro::Task<QString> git(QStringList arguments, QString repository);

// Removes the check's worktree and the ref of its runner's commits. Never fails.
QCoro::Task<> removeCheckout(MacCheck check);

} // namespace talvo::maccheck
