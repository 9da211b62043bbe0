/*
 * Builds real git repositories on disk for tests: a bare origin and a working repository that
 * pushes to it, with three commits in a line whose hashes are kept as strings. The constructor's
 * order matters, since each push sends what HEAD is at that moment. The git calls go through one
 * shell helper, which records a failed expectation on a non-zero exit but still returns the
 * output.
 */
#include "checkorigin.h"

#include "core/platform/paths.h"
#include "core/platform/shell.h"

#include "support/awaittask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace talvo::test {

CheckOrigin::CheckOrigin(const FakeTools &tools)
    : m_work(tools.folder() + QStringLiteral("/work"))
{
    // A clone found under the home folder is reused by a checkout, so one from an earlier test
    // would point at another origin.
    QDir(talvoHome() + QStringLiteral("/repos")).removeRecursively();
    QDir(talvoHome() + QStringLiteral("/checks")).removeRecursively();
    const QString origin = tools.folder() + QStringLiteral("/origins/acme/app.git");
    sh(QStringLiteral("git init --quiet --bare -b main '%1' && git init --quiet -b main '%2'").arg(origin, m_work));
    git(QStringLiteral("remote add origin '%1'").arg(origin));
    main = commit(QStringLiteral("README"), QStringLiteral(".github/ci/Talvo.xcscheme"));
    git(QStringLiteral("push --quiet origin main"));
    // Goes to the pull request's ref alone, so origin's main stays one commit behind.
    pullRequest = commit(QStringLiteral("feature"));
    git(QStringLiteral("push --quiet origin HEAD:refs/pull/7/head"));
    unpushed = commit(QStringLiteral("later"));
}

QString CheckOrigin::sh(const QString &script)
{
    const Shell::Output output =
        awaitTask(Shell::run({QStringLiteral("sh"), QStringLiteral("-c"), script}, std::nullopt, std::nullopt, {}, 60));
    EXPECT_EQ(output.status, 0) << script.toStdString() << ": " << output.err.toStdString();
    return output.text();
}

QString CheckOrigin::git(const QString &arguments) const
{
    return sh(QStringLiteral("git -C '%1' -c user.name=T -c user.email=t@example.com %2").arg(m_work, arguments));
}

QString CheckOrigin::cloneGit(const QString &arguments)
{
    return sh(QStringLiteral("git -C '%1' %2").arg(talvoHome() + QStringLiteral("/repos/acme/app"), arguments));
}

QString CheckOrigin::commit(const QString &file, const QString &extra) const
{
    for (const QString &name : {file, extra}) {
        if (name.isEmpty())
            continue;
        QDir().mkpath(QFileInfo(m_work + u'/' + name).path());
        QFile out(m_work + u'/' + name);
        out.open(QIODevice::WriteOnly);
        // The file holds its own name, so "feature" contains "feature" and a test can tell a
        // changed copy by reading it.
        out.write(name.toUtf8());
    }
    git(QStringLiteral("add -A"));
    git(QStringLiteral("commit --quiet -m '%1'").arg(file));
    return git(QStringLiteral("rev-parse HEAD"));
}

QByteArray CheckOrigin::bundleOf(const QString &id, const QString &commit) const
{
    const QString file = m_work + QStringLiteral("/../made.bundle");
    // A bundle carries refs, so the commit needs one before it can be packed.
    git(QStringLiteral("update-ref refs/talvo/apple-check-%1 %2").arg(id, commit));
    // `^main` leaves out main's history: a bundle of `unpushed` holds two commits and fits only a
    // repository that has main already.
    git(QStringLiteral("bundle create --quiet '%1' refs/talvo/apple-check-%2 ^%3").arg(file, id, main));
    QFile made(file);
    made.open(QIODevice::ReadOnly);
    return made.readAll();
}

} // namespace talvo::test
