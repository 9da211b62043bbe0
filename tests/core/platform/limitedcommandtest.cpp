#include "core/platform/limitedcommand.h"
#include "core/platform/error.h"

#include "processfixtures.h"
#include "support/awaittask.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;
using test::awaitTask;
using test::writeScript;

const QMap<QString, QString> plainPath{{u"PATH"_s, u"/usr/bin:/bin"_s}};

class LimitedCommandTest : public testing::Test
{
protected:
    QString script(const QString &body) { return writeScript(folder.path(), u"tool"_s, body); }

    QString errorOf(QStringList command, qint64 limit, double timeout)
    {
        try {
            awaitTask(LimitedCommand::run(std::move(command), limit, timeout, plainPath));
        } catch (const Error &error) {
            return error.sentence();
        }
        return u"no error"_s;
    }

    QTemporaryDir folder;
};

TEST_F(LimitedCommandTest, TheOutputMayReachItsLimitButNotPassIt)
{
    const Shell::Output output =
        awaitTask(LimitedCommand::run({script(u"head -c 1000 /dev/zero"_s)}, 1000, 20, plainPath));
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, QByteArray(1000, '\0'));

    EXPECT_EQ(errorOf({script(u"head -c 1001 /dev/zero"_s)}, 1000, 20),
              u"The output of tool passed its limit of 1000 bytes."_s);
    // The sentence names the limit that was given, not a fixed one.
    EXPECT_EQ(errorOf({script(u"head -c 1048577 /dev/zero"_s)}, 1048576, 20),
              u"The output of tool passed its limit of 1 MB."_s);
}

// The timeout ends the whole group; a program that ignores SIGTERM is killed after the grace.
// The programs sleep past the wait for the run: only the timeout ends it before that.
TEST_F(LimitedCommandTest, ATimeoutEndsTheProgramAndSaysHowLongItWas)
{
    for (const QString &body : {u"sleep 300"_s, u"trap '' TERM; sleep 300"_s}) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(errorOf({script(body)}, 1024, 0.3), u"tool didn\u2019t finish within 0.3 seconds."_s);
    }
}

TEST_F(LimitedCommandTest, RunsWithExactlyTheEnvironmentGiven)
{
    qputenv("TALVO_LIMITED_COMMAND_LEAK", "yes");
    const Shell::Output output = awaitTask(LimitedCommand::run({u"/usr/bin/env"_s}, 1024, 20, plainPath));
    qunsetenv("TALVO_LIMITED_COMMAND_LEAK");
    EXPECT_EQ(output.out, "PATH=/usr/bin:/bin\n");
}

TEST_F(LimitedCommandTest, StatusAndCappedErrorOutputComeBack)
{
    const Shell::Output output = awaitTask(
        LimitedCommand::run({script(u"head -c 200000 /dev/zero | tr '\\0' e >&2; exit 3"_s)}, 16, 20, plainPath));
    EXPECT_EQ(output.status, 3);
    EXPECT_EQ(output.err, QString(LimitedCommand::errorLimit, u'e'));
}

TEST_F(LimitedCommandTest, AMissingProgramCannotStart)
{
    EXPECT_THROW(awaitTask(LimitedCommand::run({folder.filePath(u"missing"_s)}, 16, 20, plainPath)), Error);
}

TEST_F(LimitedCommandTest, CancellingEndsTheProgram)
{
    const QString ready = folder.filePath(u"ready"_s);
    const QString marker = folder.filePath(u"ended"_s);
    // Cancelled once the program has set its trap; it sleeps, and its timeout lies, past the
    // wait for the run: only the cancellation ends it before that.
    CancellationToken cancel;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(ready)) {
            poll.stop();
            cancel.cancel();
        }
    });
    poll.start(5);
    EXPECT_THROW(awaitTask(LimitedCommand::run({script(u"trap 'touch "_s + marker + u"; exit 1' TERM; touch "_s + ready
                                                       + u"; sleep 300 & wait"_s)},
                                               16, 300, plainPath, cancel)),
                 Cancelled);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(LimitedCommandSizes, NameTheLimitInTheLargestWholeUnit)
{
    EXPECT_EQ(LimitedCommand::sizeText(1048576), u"1 MB"_s);
    EXPECT_EQ(LimitedCommand::sizeText(65536), u"64 KB"_s);
    EXPECT_EQ(LimitedCommand::sizeText(1000), u"1000 bytes"_s);
    EXPECT_EQ(LimitedCommand::sizeText(1), u"1 byte"_s);
}

} // namespace
} // namespace talvo
