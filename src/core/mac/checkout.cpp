/*
 * Turns a check record into a detached worktree at its commit. checkOut() is the path through it:
 * validate the record, clone the repository if needed, fetch the commits from the pull request or
 * from the runner's bundle, prove the commit is there, clear an earlier worktree and add the new
 * one. Small builders assemble the argument lists, which git(), Publish::fetch or Shell then run.
 * Since the id, branch and repository name end up in paths and arguments, checkOut() calls
 * canRun() before anything else.
 */
#include "core/mac/checkout.h"

#include "core/mac/checkfolders.h"
#include "core/mac/publishfetch.h"
#include "core/platform/error.h"
#include "core/platform/paths.h"
#include "core/platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace talvo::maccheck {

namespace {

constexpr double gitTimeout = 600;

// Matches the whole text.
bool matches(const QString &text, const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

bool isApple(const MacCheck &check) { return check.kind == MacCheck::Kind::apple; }

QString appleRef(const MacCheck &check) { return QStringLiteral("refs/talvo/apple-check-") + check.id; }

Error noCommits() { return Error(QStringLiteral("the runner sent no commits.")); }

QString gitFolder(const QString &clone) { return clone + QStringLiteral("/.git"); }

Error notRunnable() { return Error(QStringLiteral("That isn\u2019t a check Talvo can run.")); }

Error missingCommit(const MacCheck &check)
{
    const QString commit = check.head.left(12);
    if (isApple(check))
        return Error(QStringLiteral("Commit %1 didn\u2019t come from the runner.").arg(commit));
    return Error(QStringLiteral("Commit %1 isn\u2019t on pull request #%2 any more.").arg(commit).arg(check.pr));
}

void makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Couldn\u2019t create the folder \u201c%1\u201d.").arg(folder));
}

QStringList cloneCommand(const MacCheck &check, const QString &clone)
{
    return {QStringLiteral("gh"), QStringLiteral("repo"), QStringLiteral("clone"), check.repo, clone};
}

QStringList pushGuard()
{
    // Only the push address is replaced, by a word that names no repository, so a push to origin
    // fails while fetches go on using the normal address.
    return {QStringLiteral("config"), QStringLiteral("remote.origin.pushurl"),
            QStringLiteral("talvo-publishes-only-through-the-notch")};
}

QStringList pullRequestFetch(const MacCheck &check)
{
    // For pull request 42 this is +refs/pull/42/head:refs/talvo/check-42. The plus sign accepts a
    // head that was force-pushed, and the target ref lies outside the branches.
    return {QStringLiteral("--quiet"), QStringLiteral("origin"),
            QStringLiteral("+refs/pull/%1/head:refs/talvo/check-%1").arg(check.pr)};
}

QStringList baseFetch(const MacCheck &check)
{
    return {QStringLiteral("--quiet"), QStringLiteral("origin"),
            QStringLiteral("+refs/heads/%1:refs/remotes/origin/%1").arg(check.base)};
}

QStringList bundleFetch(const MacCheck &check, const QString &file)
{
    return {QStringLiteral("--quiet"), file, QLatin1Char('+') + appleRef(check) + QLatin1Char(':') + appleRef(check)};
}

QStringList commitProof(const MacCheck &check)
{
    // cat-file -e fails if the object is missing; ^{commit} also rejects a hash that doesn't lead
    // to a commit.
    return {QStringLiteral("cat-file"), QStringLiteral("-e"), check.head + QStringLiteral("^{commit}")};
}

QStringList worktreeAdd(const MacCheck &check, const QString &worktree)
{
    return {QStringLiteral("worktree"),
            QStringLiteral("add"),
            QStringLiteral("--detach"),
            QStringLiteral("--quiet"),
            worktree,
            check.head};
}

QStringList gitIn(const QString &repository, const QStringList &arguments)
{
    return QStringList{QStringLiteral("git"), QStringLiteral("-C"), repository} + arguments;
}

QStringList worktreeRemove(const QString &clone, const QString &worktree)
{
    return gitIn(clone, {QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), worktree});
}

QStringList refRemove(const QString &clone, const MacCheck &check)
{
    return gitIn(clone, {QStringLiteral("update-ref"), QStringLiteral("-d"), appleRef(check)});
}

QString bundleName(const MacCheck &check)
{
    // writeFile() refuses a name that exists, so each bundle gets a fresh UUID.
    return QStringLiteral("talvo-apple-%1-%2.bundle")
        .arg(check.id, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// The scheme the Xcode steps build, when the project keeps it beside the CI files only.
void placeScheme(const QString &worktree)
{
    const QString target = worktree + QStringLiteral("/apps/Talvo.xcodeproj/xcshareddata/xcschemes/Talvo.xcscheme");
    const QString shared = worktree + QStringLiteral("/.github/ci/Talvo.xcscheme");
    if (QFileInfo::exists(target) || !QFileInfo::exists(shared))
        return;
    makeFolder(QFileInfo(target).path());
    if (!QFile::copy(shared, target))
        throw Error(QStringLiteral("Couldn\u2019t copy the scheme to \u201c%1\u201d.").arg(target));
}

QCoro::Task<> runIgnored(QStringList args)
{
    try {
        co_await Shell::run(std::move(args), std::nullopt, std::nullopt, {}, gitTimeout);
    } catch (const Error &) {
    }
}

} // namespace

bool canRun(const MacCheck &check)
{
    if (!matches(check.id, "[a-z0-9]{8}") || !matches(check.head, "[0-9a-f]{40}"))
        return false;
    // An Apple check may carry 0, as its fetch doesn't use the number; other kinds need at least 1
    // because it goes into the fetched ref.
    if (check.pr < (isApple(check) ? 0 : 1))
        return false;
    if (!matches(check.repo, "[A-Za-z0-9-]+/[A-Za-z0-9._-]+") || check.repo.contains(QStringLiteral("..")))
        return false;
    return matches(check.base, "[A-Za-z0-9][A-Za-z0-9._/-]*") && !check.base.contains(QStringLiteral(".."));
}

QString cloneFolder(const MacCheck &check) { return talvoHome() + QStringLiteral("/repos/") + check.repo; }

// canRun() holds ids to exactly eight letters or digits, so this can't collide with the "cache"
// folder that sits beside the checkouts.
QString checkoutFolder(const MacCheck &check) { return talvoHome() + QStringLiteral("/checks/") + check.id; }

QCoro::Task<QString> git(QStringList arguments, QString repository)
{
    co_return co_await Shell::text(gitIn(repository, arguments), std::nullopt, {});
}

// The record and bundle are taken by value because the coroutine can outlive the call's arguments;
// `scratch` is a reference, so the caller has to keep it alive until the task ends.
QCoro::Task<QString> checkOut(MacCheck check, std::optional<QByteArray> bundle, const RunFolder &scratch)
{
    if (!canRun(check))
        throw notRunnable();
    const QString clone = cloneFolder(check);
    if (!existsAt(gitFolder(clone))) {
        makeFolder(QFileInfo(clone).path());
        co_await Shell::text(cloneCommand(check, clone), std::nullopt, {});
        co_await git(pushGuard(), clone);
    }

    if (isApple(check))
        co_await fetchRunnerCommits(check, std::move(bundle), clone, scratch);
    else
        co_await Publish::fetch(pullRequestFetch(check), clone);

    bool present = true;
    try {
        co_await git(commitProof(check), clone);
    } catch (const Error &) {
        present = false;
    }
    if (!present)
        throw missingCommit(check);

    const QString worktree = checkoutFolder(check);
    // For an Apple check this also deletes the ref fetched just above. The add below still works,
    // as it names the commit by hash and deleting a ref leaves the object in the clone.
    if (existsAt(worktree))
        co_await removeCheckout(check);
    makeFolder(QFileInfo(worktree).path());
    co_await git(worktreeAdd(check, worktree), clone);
    placeScheme(worktree);
    co_return worktree;
}

QCoro::Task<> fetchRunnerCommits(MacCheck check, std::optional<QByteArray> bundle, QString repository,
                                 const RunFolder &scratch)
{
    if (!bundle)
        throw noCommits();
    // The base comes first because a bundle can leave out history it builds on, and git refuses it
    // if those commits aren't in the repository.
    co_await Publish::fetch(baseFetch(check), repository);
    // An empty bundle brings nothing new; checkOut() then finds the commit in the clone or reports
    // it missing.
    if (bundle->isEmpty())
        co_return;
    const QString file = scratch.writeFile(bundleName(check), *bundle);
    std::exception_ptr failure;
    try {
        co_await Publish::fetch(bundleFetch(check, file), repository);
    } catch (...) {
        // Held so that the bundle file is deleted on either outcome before the error goes on.
        failure = std::current_exception();
    }
    removePath(file);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> removeCheckout(MacCheck check)
{
    const QString clone = cloneFolder(check);
    const QString worktree = checkoutFolder(check);
    // git goes first so that its own record of the worktree is dropped too; with a stale record, a
    // later add at this path would be refused. removePath() then clears whatever git left, even if
    // the git command failed.
    co_await runIgnored(worktreeRemove(clone, worktree));
    removePath(worktree);
    if (isApple(check))
        co_await runIgnored(refRemove(clone, check));
}

} // namespace talvo::maccheck
