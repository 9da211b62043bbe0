// Checking a check's commit out with real git: a bare "origin" among the fakes' files,
// cloned by the fake gh (support/fakebin), and real git bundles.
#include "core/mac/checkout.h"
#include "core/mac/checkfolders.h"
#include "core/platform/error.h"
#include "core/platform/paths.h"
#include "core/platform/shell.h"

#include "checkorigin.h"

#include "support/awaittask.h"
#include "support/faketools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace talvo::maccheck {
namespace {

using test::awaitTask;

// Forty lower-case hex digits, the form canRun() asks of a head. No repository here has this
// commit, so it serves where git isn't run.
const QString head40 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// The branch begins with two dots, which would be refused in a base. The cases that still run show
// that the branch plays no part in canRun().
MacCheck check(const char *id, const char *repo, qint64 pr, const char *base, QString head,
               std::optional<MacCheck::Kind> kind = std::nullopt)
{
    MacCheck made;
    made.id = QString::fromUtf8(id);
    made.repo = QString::fromUtf8(repo);
    made.pr = pr;
    made.base = QString::fromUtf8(base);
    made.head = std::move(head);
    made.branch = QStringLiteral("..never checked");
    made.kind = kind;
    return made;
}

// Each refused case spoils one field of a check that would otherwise run, so a failure points to
// one rule. Id, repository, base and head end up in paths or git arguments, which is why their
// form is strict: for example, the id has exactly eight characters, and seven or nine are refused.
TEST(CheckRecord, RunsOnlyWellFormedChecks)
{
    const auto apple = MacCheck::Kind::apple;
    const auto merge = MacCheck::Kind::merge;
    struct Case
    {
        const char *name;
        MacCheck check;
        bool runs;
    };
    const Case cases[] = {
        {"a merge check", check("abcd1234", "acme/app", 7, "main", head40), true},
        {"an apple check of no pull request", check("abcd1234", "acme/app", 0, "main", head40, apple), true},
        {"a merge check of no pull request", check("abcd1234", "acme/app", 0, "main", head40, merge), false},
        {"no kind needs a pull request", check("abcd1234", "acme/app", 0, "main", head40), false},
        {"seven characters", check("abcd123", "acme/app", 7, "main", head40), false},
        {"nine characters", check("abcd12345", "acme/app", 7, "main", head40), false},
        {"an upper-case id", check("Abcd1234", "acme/app", 7, "main", head40), false},
        {"upper-case hex", check("abcd1234", "acme/app", 7, "main", head40.toUpper()), false},
        {"a short head", check("abcd1234", "acme/app", 7, "main", head40.left(39)), false},
        {"two dots in a name", check("abcd1234", "acme/a..pp", 7, "main", head40), false},
        {"a dotted name", check("abcd1234", "acme/my.app_2-x", 7, "release/1.2", head40), true},
        {"no owner", check("abcd1234", "app", 7, "main", head40), false},
        {"a deeper path", check("abcd1234", "acme/app/x", 7, "main", head40), false},
        {"two dots in the base", check("abcd1234", "acme/app", 7, "release/..", head40), false},
        {"a base that is an option", check("abcd1234", "acme/app", 7, "-main", head40), false},
        {"a base from a dot", check("abcd1234", "acme/app", 7, ".main", head40), false},
        {"a base with a blank", check("abcd1234", "acme/app", 7, "main x", head40), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canRun(c.check), c.runs) << c.name;
}

// The members depend on their order: `origin` is built from `tools`, and the three references are
// bound to fields of `origin`. Moving one up would use an object before it exists.
class CheckCheckout : public testing::Test
{
protected:
    QString sh(const QString &script) { return test::CheckOrigin::sh(script); }
    QString cloneGit(const QString &arguments) { return test::CheckOrigin::cloneGit(arguments); }
    QByteArray bundleOf(const QString &id, const QString &commit) { return origin.bundleOf(id, commit); }
    // Turns the outcome into text, so that success and failure can be compared in the same way.
    // Only talvo's Error is caught; any other exception fails the test.
    QString failure(const MacCheck &check, std::optional<QByteArray> bundle)
    {
        try {
            awaitTask(checkOut(check, std::move(bundle), scratch));
        } catch (const Error &error) {
            return error.sentence();
        }
        return QStringLiteral("checked out");
    }

    test::FakeTools tools;
    test::CheckOrigin origin{tools};
    RunFolder scratch;
    const QString &main = origin.main, &pullRequest = origin.pullRequest, &unpushed = origin.unpushed;
};

// Follows one worktree through its whole life: made, made again over a changed leftover, and
// removed. The clone beneath it stays throughout.
TEST_F(CheckCheckout, ChecksOutAPullRequestIntoItsOwnWorktree)
{
    const MacCheck merge = check("abcd1234", "acme/app", 7, "main", pullRequest);
    const QString folder = awaitTask(checkOut(merge, std::nullopt, scratch));
    EXPECT_EQ(folder, checkoutFolder(merge));
    EXPECT_EQ(sh(QStringLiteral("git -C '%1' rev-parse HEAD").arg(folder)), pullRequest);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/feature")));
    // The commit has this scheme under .github/ci, so finding it inside the Xcode project shows
    // that the checkout put it there.
    EXPECT_TRUE(
        QFileInfo::exists(folder + QStringLiteral("/apps/Talvo.xcodeproj/xcshareddata/xcschemes/Talvo.xcscheme")));
    // The push address is a placeholder and no repository, so a plain push to origin from this
    // clone has nowhere to go.
    EXPECT_EQ(cloneGit(QStringLiteral("config remote.origin.pushurl")),
              QStringLiteral("talvo-publishes-only-through-the-notch"));

    // A worktree left by an interrupted run goes first; the clone is reused.
    QFile leftover(folder + QStringLiteral("/feature"));
    // Appending makes the file "featurechanged". Reading "feature" after the second checkout
    // proves that the old worktree was replaced and not just kept.
    leftover.open(QIODevice::WriteOnly | QIODevice::Append);
    leftover.write("changed");
    leftover.close();
    EXPECT_EQ(awaitTask(checkOut(merge, std::nullopt, scratch)), folder);
    QFile fresh(folder + QStringLiteral("/feature"));
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(fresh.readAll(), QByteArray("feature"));
    // One gh call for two checkouts: the second found the clone.
    EXPECT_EQ(tools.calls(QStringLiteral("gh")).size(), 1);

    awaitTask(removeCheckout(merge));
    EXPECT_FALSE(existsAt(folder));
    // The one entry left is the clone's own folder. Git's record of the worktree has to go along
    // with the folder, or git would still count it as checked out.
    EXPECT_EQ(cloneGit(QStringLiteral("worktree list --porcelain")).count(QStringLiteral("worktree ")), 1);
}

TEST_F(CheckCheckout, RefusesACommitThePullRequestNoLongerHas)
{
    // `unpushed` comes after the pull request's head and was not pushed, so a fetch from origin
    // can't bring it.
    const MacCheck moved = check("abcd1234", "acme/app", 7, "main", unpushed);
    EXPECT_EQ(failure(moved, std::nullopt),
              QStringLiteral("Commit %1 isn\u2019t on pull request #7 any more.").arg(unpushed.left(12)));
    EXPECT_FALSE(existsAt(checkoutFolder(moved)));
    // A base of "-main" would reach git as an option. The check is refused by its form, and the gh
    // count below is still the one clone of the first attempt.
    EXPECT_EQ(failure(check("abcd1234", "acme/app", 7, "-main", unpushed), std::nullopt),
              QStringLiteral("That isn\u2019t a check Talvo can run."));
    EXPECT_EQ(tools.calls(QStringLiteral("gh")).size(), 1);
}

// Origin doesn't have this commit and there is no pull request to fetch, so the bundle is the one
// way it can arrive.
TEST_F(CheckCheckout, ChecksOutTheCommitsTheRunnerSent)
{
    const MacCheck apple = check("k3k3k3k3", "acme/app", 0, "main", unpushed, MacCheck::Kind::apple);
    const QByteArray bundle = bundleOf(apple.id, unpushed);
    const QString folder = awaitTask(checkOut(apple, bundle, scratch));
    EXPECT_EQ(sh(QStringLiteral("git -C '%1' rev-parse HEAD").arg(folder)), unpushed);
    EXPECT_TRUE(QDir(scratch.path()).isEmpty()); // the bundle never outlives its fetch
    // The bundle leaves out main's history, so the clone must have origin's main for the commits
    // to attach to.
    EXPECT_EQ(cloneGit(QStringLiteral("rev-parse refs/remotes/origin/main")), main);

    awaitTask(removeCheckout(apple));
    EXPECT_FALSE(existsAt(folder));
    // The fetched commits are held by a ref under refs/talvo/. Removing the checkout must drop it
    // too, or such refs would pile up in the reused clone.
    EXPECT_EQ(cloneGit(QStringLiteral("for-each-ref refs/talvo/")), QString());
}

// No bundle and an empty bundle are different cases. std::nullopt means that nothing was sent and
// is refused at once, even with a clone at hand; an empty QByteArray skips to looking the commit
// up in the clone.
TEST_F(CheckCheckout, AnAppleCheckNeedsItsCommitsFromTheRunner)
{
    const MacCheck known = check("k3k3k3k3", "acme/app", 0, "main", main, MacCheck::Kind::apple);
    const MacCheck unknown = check("k3k3k3k4", "acme/app", 0, "main", unpushed, MacCheck::Kind::apple);
    EXPECT_EQ(failure(unknown, std::nullopt), QStringLiteral("the runner sent no commits."));
    EXPECT_TRUE(existsAt(talvoHome() + QStringLiteral("/repos/acme/app/.git"))); // the fresh clone stays
    EXPECT_EQ(failure(unknown, QByteArray()),
              QStringLiteral("Commit %1 didn\u2019t come from the runner.").arg(unpushed.left(12)));
    // An empty bundle passes when the commit is in the clone already.
    EXPECT_EQ(failure(known, QByteArray()), QStringLiteral("checked out"));
    // Just the start is compared, because the rest is git's own message. The scratch folder must
    // be empty after this failure as well.
    EXPECT_TRUE(failure(unknown, QByteArray("not a bundle")).startsWith(QStringLiteral("git fetch: ")));
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
    EXPECT_EQ(tools.calls(QStringLiteral("gh")).size(), 1);
}

// The folder exists but has no .git in it, so its presence alone must not pass for a clone. The
// recorded call shows that gh clones into that same path.
TEST_F(CheckCheckout, AFolderWithoutGitIsClonedAgain)
{
    const QString clone = talvoHome() + QStringLiteral("/repos/acme/app");
    QDir().mkpath(clone);
    const MacCheck merge = check("abcd1234", "acme/app", 7, "main", pullRequest);
    EXPECT_EQ(failure(merge, std::nullopt), QStringLiteral("checked out"));
    EXPECT_EQ(tools.calls(QStringLiteral("gh")), QStringList{QStringLiteral("repo clone acme/app ") + clone});
}

TEST_F(CheckCheckout, RemovingAWorktreeNeverFollowsALink)
{
    const MacCheck merge = check("abcd1234", "acme/app", 7, "main", pullRequest);
    const QString kept = tools.folder() + QStringLiteral("/kept");
    QDir().mkpath(kept + QStringLiteral("/inside"));
    // QFile::link() doesn't make missing parent folders, and no checkout has run yet to create
    // this one.
    QDir().mkpath(talvoHome() + QStringLiteral("/checks"));
    // The link stands where the worktree would be. A removal that went through it would delete
    // `inside`, which the last line looks for.
    ASSERT_TRUE(QFile::link(kept, checkoutFolder(merge)));
    awaitTask(removeCheckout(merge));
    EXPECT_FALSE(existsAt(checkoutFolder(merge)));
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/inside")));
}

} // namespace
} // namespace talvo::maccheck
