/*
 * Runs the private file functions against the real file system, in a new temporary folder for each
 * test. The writing tests look at content, mode and the folder's listing, after failures as well
 * as successes, since an extra name there is a temporary left behind. The last test turns to
 * reading a file the user chose, with its size limit and its refusal of whatever isn't a regular
 * file.
 */
#include "core/platform/privatefile.h"

#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {
namespace {

class WritePrivateFileTest : public testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QByteArray native(const QString &path) { return QFile::encodeName(path); }

    static mode_t modeOf(const QString &path)
    {
        struct stat status = {};
        // lstat describes a link itself, not what it points to, so a link left in place would fail
        // the S_ISREG checks. EXPECT is used because ASSERT can't return from a function that has
        // a value to give.
        EXPECT_EQ(::lstat(native(path).constData(), &status), 0);
        return status.st_mode;
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Everything in the folder, hidden names included: a leftover temporary shows here.
    QStringList entries() const
    {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_dir{test::TestHome::path() + QStringLiteral("/write-XXXXXX")};
};

TEST_F(WritePrivateFileTest, NewFileIsPrivateWhateverTheUmask)
{
    // 022 and 077 take nothing from 0600, but 0277 also takes the owner's write bit: a file merely
    // created with 0600 would end up as 0400.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        const QString target = path(QStringLiteral("config-%1.json").arg(mask));
        // The umask belongs to the whole process, so it is changed just around the write and put
        // back before the checks.
        const mode_t previous = ::umask(mask);
        writePrivateFileAtomically("{\"a\": 1}", target);
        ::umask(previous);
        EXPECT_EQ(contents(target), "{\"a\": 1}");
        EXPECT_TRUE(S_ISREG(modeOf(target)));
        // 07777 keeps the permission, set-id and sticky bits and drops the file type that st_mode
        // also carries.
        EXPECT_EQ(modeOf(target) & 07777, 0600u);
    }
    // One file for each of the three masks; a fourth entry would be a leftover temporary.
    EXPECT_EQ(entries().size(), 3);
}

TEST_F(WritePrivateFileTest, ReplacesAnOpenFileInOneStepAndTightensItsMode)
{
    const QString target = path(QStringLiteral("config.json"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // Starts wider than the 0600 expected at the end, so a write that carried over the old file's
    // mode would fail the test.
    ASSERT_EQ(::chmod(native(target).constData(), 0644), 0);

    // A reader that opened the old file keeps reading it whole: the file was replaced, not
    // truncated and rewritten in place.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    writePrivateFileAtomically("new", target);
    EXPECT_EQ(old.readAll(), "old contents");
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(modeOf(target) & 07777, 0600u);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("config.json")});
}

TEST_F(WritePrivateFileTest, ReplacesALinkInsteadOfFollowingIt)
{
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    const QString target = path(QStringLiteral("config.json"));
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("untouched");
    file.close();
    // The target is now a link to elsewhere. A write that followed it would change elsewhere and
    // leave the link standing, and the checks below look for both.
    ASSERT_EQ(::symlink(native(elsewhere).constData(), native(target).constData()), 0);

    writePrivateFileAtomically("new", target);
    EXPECT_TRUE(S_ISREG(modeOf(target)));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(elsewhere), "untouched");
}

TEST_F(WritePrivateFileTest, FailuresThrowTheErrnoAndLeaveNoTemporary)
{
    // A missing folder fails at the open.
    try {
        writePrivateFileAtomically("data", path(QStringLiteral("absent/config.json")));
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const PosixError &error) {
        EXPECT_EQ(error.code(), ENOENT);
        // The sentence has to name the path the caller gave, not that of a temporary file.
        EXPECT_TRUE(error.sentence().contains(QStringLiteral("absent/config.json")));
    }

    // A folder in the target's place fails at the rename, after the temporary was written.
    const QString target = path(QStringLiteral("config.json"));
    // Renaming a file onto a folder fails with EISDIR. The inner folder is there so that the end
    // of the test can show the target was left as it was.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    try {
        writePrivateFileAtomically("data", target);
        ADD_FAILURE() << "no error for a folder in the target's place";
    } catch (const PosixError &error) {
        EXPECT_EQ(error.code(), EISDIR);
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("config.json")});
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/inside")));
}

TEST_F(WritePrivateFileTest, AChosenFileIsARegularFileWithinItsLimitAndNothingElseIsWaitedOn)
{
    // 1 << 20 is 1048576 bytes, which the sentence below calls 1 MB. A file of exactly that size
    // is read whole, and one byte more is refused.
    constexpr qint64 limit = 1 << 20;
    const QString exact = path(QStringLiteral("exact.txt"));
    writePrivateFileAtomically(QByteArray(limit, 'a'), exact);
    const QString large = path(QStringLiteral("large.txt"));
    writePrivateFileAtomically(QByteArray(limit + 1, 'b'), large);
    const QString linked = path(QStringLiteral("linked.txt"));
    ASSERT_TRUE(QFile::link(exact, linked));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here: a
    // reader that waited would hang the test instead of failing it.
    const QString fifo = path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(native(fifo).constData(), 0600), 0);
    const QString folder = path(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));

    EXPECT_EQ(readChosenFile(exact, limit), QByteArray(limit, 'a'));
    EXPECT_EQ(readChosenFile(linked, limit), QByteArray(limit, 'a')) << "a link the user chose is followed";
    // The sentences name only the last part of the path, so /dev/zero appears as "zero".
    const struct
    {
        QString path;
        QString sentence;
    } refused[] = {
        {large, QStringLiteral("large.txt is larger than 1 MB.")},
        {fifo, QStringLiteral("pipe isn't a regular file.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("zero isn't a regular file.")},
        {folder, QStringLiteral("folder.txt isn't a regular file.")},
        {path(QStringLiteral("absent.txt")), QStringLiteral("absent.txt can't be read.")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            readChosenFile(c.path, limit);
            // Reached only when the read didn't throw; it records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << "read";
        } catch (const Error &error) {
            EXPECT_EQ(error.sentence(), c.sentence);
        }
    }
}

} // namespace
} // namespace talvo
