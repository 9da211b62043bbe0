/*
 * Checks the two readers of a runner's folder, readAPIToken and readLastStartError, and the token
 * check isRunnerToken. Each table case is planted in a new temporary folder under the name its
 * reader looks for, then read on a separate thread with a deadline, and the result is compared
 * with the expected text. A reader answers nullopt for a file it refuses as well as for one that
 * is absent or blank. The test on file ownership needs root, because it gives files away.
 */
#include "core/platform/runnerfiles.h"

#include "support/testhome.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Both letter cases occur, so comparing a result with this value also shows that the reader leaves
// the case alone.
const QByteArray hex64 = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";

// What sits at the file's name in the runner's folder.
enum class Kind { file, link, fifo, folder };

struct FileCase
{
    const char *name;
    Kind kind;
    QByteArray bytes;
    // Set exactly by chmod for files and for a link's target; mkfifo and mkdir still apply the
    // umask to it.
    mode_t mode;
    // nullopt where the reader must return nothing.
    std::optional<QString> expected;
};

// A temporary folder under the test home, deleted with its contents when the object goes out of
// scope.
class RunnerFolder
{
public:
    RunnerFolder()
        : m_dir(test::TestHome::path() + QStringLiteral("/runner-XXXXXX"))
    {
    }

    QString path() const { return m_dir.path(); }
    QByteArray file(const char *name) const { return QFile::encodeName(m_dir.filePath(QString::fromLatin1(name))); }

    // Returns void because the ASSERT_ macros need that; a failed one leaves this function, not
    // the calling test.
    void plant(const char *name, const FileCase &c) const
    {
        const QByteArray target = file(name);
        switch (c.kind) {
        case Kind::file:
            write(target, c.bytes, c.mode);
            break;
        case Kind::link: {
            // The link points to a regular file with the case's own bytes and mode, so a refusal
            // is due to the link and not to what it leads to.
            const QByteArray real = file("real-file");
            write(real, c.bytes, c.mode);
            ASSERT_EQ(::symlink(real.constData(), target.constData()), 0);
            break;
        }
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(target.constData(), c.mode), 0);
            break;
        case Kind::folder:
            ASSERT_EQ(::mkdir(target.constData(), c.mode), 0);
            break;
        }
    }

    static void write(const QByteArray &path, const QByteArray &bytes, mode_t mode)
    {
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        // The mode comes last: the umask could strip bits such as those of 0602 at creation, and a
        // file already at 0400 couldn't be opened for writing by an ordinary user.
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
    }

private:
    QTemporaryDir m_dir;
};

// Runs a reader on a thread of its own, so that a reader that hangs (on a FIFO) fails the
// test instead of stopping the whole program.
std::optional<std::optional<QString>> readWithDeadline(std::function<std::optional<QString>()> reader)
{
    // Shared with the thread, which may still be running after the deadline has passed and this
    // function has returned.
    auto promise = std::make_shared<std::promise<std::optional<QString>>>();
    auto result = promise->get_future();
    // Detached, because joining would wait for the very hang this guards against. The future of a
    // plain promise doesn't block when destroyed, unlike one from std::async.
    std::thread([promise, reader] { promise->set_value(reader()); }).detach();
    // The outer nullopt means the deadline passed; an inner one means the reader finished and
    // found nothing to return.
    if (result.wait_for(5s) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

TEST(ReadAPITokenTest, AcceptsOnlyAPrivateFileHoldingOneToken)
{
    // The length limits are 32 and 4096 bytes, and the upper one counts line ends: 4096 bytes plus
    // a newline make 4097 and are refused, although the token alone would fit. Trailing CR and LF
    // are dropped, but a space or tab is not, and so spoils the token. Modes 0600 and 0400 pass; a
    // single bit for the group or others, as in 0640 or 0602, does not.
    const FileCase cases[] = {
        {"64 hex digits and CRLF", Kind::file, hex64 + "\r\n", 0600, QString::fromLatin1(hex64)},
        {"line ends removed one at a time", Kind::file, hex64 + "\n\r\n\n", 0600, QString::fromLatin1(hex64)},
        {"31 printable bytes", Kind::file, QByteArray(31, 'x'), 0600, std::nullopt},
        {"32 printable bytes", Kind::file, QByteArray(32, '~'), 0600, QString(32, u'~')},
        {"4096 bytes", Kind::file, QByteArray(4096, 'a'), 0600, QString(4096, u'a')},
        {"4097 bytes", Kind::file, QByteArray(4097, 'a'), 0600, std::nullopt},
        {"4096 bytes and a newline", Kind::file, QByteArray(4096, 'a') + '\n', 0600, std::nullopt},
        {"read-only for the owner", Kind::file, hex64, 0400, QString::fromLatin1(hex64)},
        {"readable by the group", Kind::file, hex64, 0640, std::nullopt},
        {"writable by others", Kind::file, hex64, 0602, std::nullopt},
        {"only line ends", Kind::file, "\r\n\n", 0600, std::nullopt},
        {"empty", Kind::file, "", 0600, std::nullopt},
        {"inner space", Kind::file, hex64.left(20) + ' ' + hex64.mid(20), 0600, std::nullopt},
        {"tab", Kind::file, hex64 + '\t', 0600, std::nullopt},
        {"trailing space before the newline", Kind::file, hex64 + " \n", 0600, std::nullopt},
        {"leading space", Kind::file, ' ' + hex64, 0600, std::nullopt},
        {"a non-ASCII byte", Kind::file, hex64 + "\xc3\xa9", 0600, std::nullopt},
        {"a control byte inside", Kind::file, hex64.left(40) + '\x01' + hex64.mid(40), 0600, std::nullopt},
        {"a link to a good token", Kind::link, hex64, 0600, std::nullopt},
        {"a FIFO", Kind::fifo, {}, 0600, std::nullopt},
        {"a folder", Kind::folder, {}, 0700, std::nullopt},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        RunnerFolder folder;
        folder.plant("api-token", c);
        // The path is captured by value, since a hung thread can outlive the folder object.
        const auto read = readWithDeadline([path = folder.path()] { return readAPIToken(path); });
        // Must stop the test here: dereferencing an empty outer optional below would be undefined.
        ASSERT_TRUE(read.has_value()) << "the reader hung";
        EXPECT_EQ(*read, c.expected);
    }
}

TEST(ReadAPITokenTest, MissingFileOrFolderReadsAsNothing)
{
    RunnerFolder folder;
    EXPECT_EQ(readAPIToken(folder.path()), std::nullopt);
    EXPECT_EQ(readAPIToken(folder.path() + QStringLiteral("/absent")), std::nullopt);
}

TEST(ReadLastStartErrorTest, ReadsTheTrimmedStartOfTheFile)
{
    // The first 2048 bytes end in blanks; what follows them must not be read.
    const QByteArray message = "The runner couldn't listen: port 7777 is in use.";
    // The message has 48 bytes, so 2000 blanks fill it up to 2048 and 952 letters bring the file
    // to 3000. Trimming what was read leaves the message; reading further would leave the letters
    // at its end.
    const QByteArray long3000 = message + QByteArray(2048 - message.size(), ' ') + QByteArray(952, 'z');
    // 2049 bytes in all: the limit keeps the first byte of the two-byte character, which decodes
    // to one U+FFFD after the 2047 letters.
    const QByteArray cut = QByteArray(2047, 'a') + "\xc3\xa9"; // "é" split by the 2048-byte limit

    // Unlike the token, this file may be readable by everyone, and bytes that aren't UTF-8 are
    // replaced instead of causing a refusal. Links and FIFOs are still turned down.
    const FileCase cases[] = {
        {"text with blank lines", Kind::file, "\n  The port is in use.\r\n\n", 0600,
         QStringLiteral("The port is in use.")},
        {"3000 bytes", Kind::file, long3000, 0600, QString::fromLatin1(message)},
        {"a character cut at the limit", Kind::file, cut, 0600, QString(2047, u'a') + QChar(0xFFFD)},
        {"invalid UTF-8", Kind::file, "bad \xff byte", 0600, QStringLiteral("bad \uFFFD byte")},
        {"only white space", Kind::file, " \t\r\n \n", 0600, std::nullopt},
        {"readable by everyone", Kind::file, "Failed.", 0644, QStringLiteral("Failed.")},
        {"a link", Kind::link, "Failed.", 0600, std::nullopt},
        {"a FIFO", Kind::fifo, {}, 0600, std::nullopt},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        RunnerFolder folder;
        folder.plant("last-start-error", c);
        const auto read = readWithDeadline([path = folder.path()] { return readLastStartError(path); });
        ASSERT_TRUE(read.has_value()) << "the reader hung";
        EXPECT_EQ(*read, c.expected);
    }
}

TEST(RunnerFilesTest, FilesOfAnotherUserAreNotRead)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "Giving a file to another user needs root.";
    RunnerFolder folder;
    folder.plant("api-token", {"token", Kind::file, hex64, 0600, {}});
    folder.plant("last-start-error", {"error", Kind::file, "Failed.", 0644, {}});
    // Both files must be readable first, so that the change of owner is the one difference behind
    // the results below.
    ASSERT_TRUE(readAPIToken(folder.path()));
    ASSERT_TRUE(readLastStartError(folder.path()));

    const uid_t nobody = 65534;
    // Root can still open the files after this, so nullopt comes from the check of the owner and
    // not from a failed open.
    ASSERT_EQ(::chown(folder.file("api-token").constData(), nobody, nobody), 0);
    ASSERT_EQ(::chown(folder.file("last-start-error").constData(), nobody, nobody), 0);
    EXPECT_EQ(readAPIToken(folder.path()), std::nullopt);
    EXPECT_EQ(readLastStartError(folder.path()), std::nullopt);
}

TEST(IsRunnerTokenTest, AcceptsExactly64HexDigits)
{
    const QString lower = QString::fromLatin1(hex64).toLower();
    // The cases built from 63 good digits and one other character have the right length, so that
    // character alone decides. Unicode counts U+0663 as a digit, which QChar::isDigit would
    // accept; the check must go by ASCII.
    const struct
    {
        QString text;
        bool expected;
    } cases[] = {
        {lower, true},
        {lower.toUpper(), true},
        {QString::fromLatin1(hex64), true},
        {lower.left(63), false},
        {lower + u'0', false},
        {lower.left(63) + u'g', false},
        {lower.left(63) + u' ', false},
        {lower.left(63) + QChar(0x0663), false}, // ARABIC-INDIC DIGIT THREE
        {lower.left(63) + QChar(0xFF41), false}, // FULLWIDTH LATIN SMALL LETTER A
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRunnerToken(c.text), c.expected) << c.text.toStdString();
}

} // namespace
} // namespace talvo
