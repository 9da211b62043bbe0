#pragma once

#include "core/platform/shell.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace talvo {

// The signed-in GitHub user as author and committer of commits.
struct GitHubIdentity
{
    QString name;
    QString email;
    bool operator==(const GitHubIdentity &) const = default;
};

// GitHub's e-mail domain for users who keep their address private.
inline constexpr char gitHubNoReplyDomain[] = "users.noreply.github.com";

// The changes that make git and gh behave alike on every computer: no prompts (in a
// terminal or a window), none of the user's tokens, credential helpers or background
// maintenance, and gh configured from an empty folder under `talvoHome`. With an
// identity, commits are made under it; without one git falls back to its configuration.
EnvironmentOverlay gitEnvironment(const std::optional<GitHubIdentity> &identity, const QString &talvoHome);

// The changes that keep git from asking anyone anything (no terminal prompt, no password
// window from git or ssh) while it keeps the user's own credentials and helpers.
EnvironmentOverlay noPromptEnvironment();

// The four variables that make `name` and `email` author and committer.
EnvironmentOverlay commitIdentityVariables(const QString &name, const QString &email);

// The signed-in gh user's identity, looked up once per process with "gh api user" (and
// "gh api user/emails" for a private address). Every failure gives nothing and is tried
// again next time; never throws.
QCoro::Task<std::optional<GitHubIdentity>> githubIdentity();

// Reads GitHub's user object: nothing unless it has a non-empty "login".
std::optional<GitHubIdentity> parseGitHubUser(const QByteArray &json);

// Parallel build jobs for a computer with `activeProcessors`: half of them, at least 1.
int swiftBuildJobs(int activeProcessors);

// The changes for the commands of a check: the git and gh changes with the identity
// looked up so far (no lookup is started), the build parallelism in
// "TALVO_SWIFT_BUILD_JOBS", and the removal of every `base` variable whose value
// `holdsSecret` says carries a vault secret. Pass no `holdsSecret` when the vault holds
// none. The caller reads the vault first, so that a vault that can't be read stops the
// check with the vault's own sentence before anything is built.
EnvironmentOverlay checkEnvironment(const QMap<QString, QString> &base,
                                    const std::function<bool(const QString &value)> &holdsSecret,
                                    const QString &talvoHome);

// The clock time of `moment` in the user's current time zone, as en_US writes a short
// time ("3:07 PM").
QString timeFormatter(const QDateTime &moment);

} // namespace talvo
