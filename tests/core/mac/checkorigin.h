#pragma once

// A bare "origin" for the check tests among the fake tools' files, where the fake gh
// clones "acme/app" from: "main" (with a scheme beside the CI files), pull request 7 one
// commit on, and one more commit that was never pushed.

#include "support/faketools.h"

#include <QByteArray>
#include <QString>

namespace talvo::test {

class CheckOrigin
{
public:
    // Starts from no clone and no worktree under the home folder.
    explicit CheckOrigin(const FakeTools &tools);

    // Runs `script` with sh; expects it to succeed and gives its trimmed output.
    static QString sh(const QString &script);
    // git in the working repository that feeds origin.
    QString git(const QString &arguments) const;
    // git in the check's clone of origin.
    static QString cloneGit(const QString &arguments);
    // A git bundle of `commit` under the ref of the Apple check `id`, beyond main.
    QByteArray bundleOf(const QString &id, const QString &commit) const;

    QString main, pullRequest, unpushed;

private:
    QString commit(const QString &file, const QString &extra = {}) const;

    QString m_work;
};

} // namespace talvo::test
