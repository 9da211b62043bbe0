/*
 * Uses the file-backed secret store in a temporary folder and inspects from outside what it leaves
 * there, down to the bytes and the mode bits. One test follows saves and removals through names(),
 * read() and stamp(). The other spoils the folder or the file in one way at a time and compares
 * the sentence of the refusal, undoing each fault before the next so that only one can be the
 * cause.
 */
#include "core/platform/filevault.h"

#include "core/platform/error.h"

#include "support/awaittask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace talvo {
namespace {

using test::awaitTask;

QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.sentence();
    }
    // Not a sentence the store would give, so a call that unexpectedly succeeds fails the
    // comparison with a readable text.
    return QStringLiteral("<no failure>");
}

class FileVaultTest : public testing::Test
{
protected:
    QString folder() const { return top.filePath(QStringLiteral("vault")); }
    QString file() const { return folder() + QStringLiteral("/secrets.json"); }

    QTemporaryDir top;
    // Has to stay below top: members are initialised in the order of declaration, and this one
    // asks top for its path.
    FileVault store{top.filePath(QStringLiteral("vault"))};
};

TEST_F(FileVaultTest, KeepsSecretsInOnePrivateSortedFile)
{
    EXPECT_TRUE(awaitTask(store.names()).isEmpty());
    // A vault that was never saved to is empty, not an error, and has a fixed stamp.
    EXPECT_EQ(awaitTask(store.stamp()).text, QStringLiteral("none"));

    awaitTask(store.save(QStringLiteral("zeta"), QStringLiteral("last-value")));
    const QString first = awaitTask(store.stamp()).text;
    awaitTask(store.save(QStringLiteral("alpha"), QStringLiteral("first \"quoted\"")));
    EXPECT_NE(awaitTask(store.stamp()).text, first);

    QFile saved(file());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // zeta was saved first, yet alpha stands first: the names are sorted, so the bytes don't
    // depend on the order of the saves.
    EXPECT_EQ(saved.readAll(),
              QByteArray("{\n    \"secrets\": {\n        \"alpha\": \"first \\\"quoted\\\"\",\n        \"zeta\": "
                         "\"last-value\"\n    }\n}\n"));
    // The struct keyword is needed, since stat alone names the function.
    struct stat status
    { };
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &status), 0);
    // The mask drops the file type: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    EXPECT_EQ(awaitTask(store.read(QStringLiteral("alpha"))), QStringLiteral("first \"quoted\""));
    awaitTask(store.remove(QStringLiteral("alpha")));
    // Removing a name that isn't there is no failure.
    awaitTask(store.remove(QStringLiteral("never-there")));
    EXPECT_EQ(awaitTask(store.names()), QStringList{QStringLiteral("zeta")});

    // A temporary left by an interrupted write is never read.
    QFile stray(folder() + QStringLiteral("/.secrets-5A1C2B9E-0000-4000-8000-000000000000.json"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(R"({"secrets":{"stray":"stray-value"}})");
    stray.close();
    EXPECT_EQ(awaitTask(store.names()), QStringList{QStringLiteral("zeta")});
}

TEST_F(FileVaultTest, RefusesWhatIsNotPrivateOrNotItsOwn)
{
    awaitTask(store.save(QStringLiteral("a"), QStringLiteral("first-value")));
    const auto names = [this] { awaitTask(store.names()); };

    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    EXPECT_EQ(failureOf(names),
              QStringLiteral("Others may read the vault's %1 (mode 755): run chmod 700 on it.").arg(folder()));
    // Saving is refused with the same sentence as reading, so a folder open to others gets no
    // further secrets.
    EXPECT_EQ(failureOf([this] { awaitTask(store.save(QStringLiteral("b"), QStringLiteral("second-value"))); }),
              failureOf(names));
    // Made private again, or the folder's refusal would hide the one for the file.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0700), 0);

    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
    EXPECT_EQ(failureOf(names),
              QStringLiteral("Others may read the vault's %1 (mode 644): run chmod 600 on it.").arg(file()));

    QFile::remove(file());
    QFile target(top.filePath(QStringLiteral("elsewhere.json")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(R"({"secrets":{}})");
    target.close();
    // The link leads to a well-formed vault, so it is the link itself that is refused and not the
    // content behind it.
    ASSERT_TRUE(QFile::link(target.fileName(), file()));
    EXPECT_EQ(failureOf(names), QStringLiteral("The vault's %1 isn't a file.").arg(file()));

    // Removes the link and leaves its target alone.
    QFile::remove(file());
    QFile empty(file());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("{}");
    empty.close();
    // Mode 600 gets the file past the privacy check, so the refusal comes from the content, an
    // object without "secrets".
    empty.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(failureOf(names), QStringLiteral("Can't read the vault at %1.").arg(file()));
}

} // namespace
} // namespace talvo
