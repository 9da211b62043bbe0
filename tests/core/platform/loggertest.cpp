/*
 * Checks what a log call leaves in two places: Qt's message log, read through a handler that the
 * fixture's catcher installs, and the ring of recent lines that recentLogLines returns. The
 * fixture keeps one secret in the shared vault while a test runs, so that masking has something to
 * find. The catcher is new for each test, but the ring belongs to the process. Tests therefore
 * look at the ring's end, or log enough lines to push out whatever was there before.
 */
#include "core/platform/logger.h"

#include "core/platform/vault.h"
#include "secretforms.h"
#include "support/awaittask.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace talvo {
namespace {

using test::base64Of;
using test::byteEscapes;
using test::hexOf;
using test::percentEveryByte;

struct Written
{
    QtMsgType type;
    QString category;
    QString message;
};

// Catches what the loggers hand to Qt's message log, from any thread.
class MessageCatcher
{
public:
    // The static handler finds its catcher through s_current, so one catcher may live at a time.
    // The pointer is set before the handler goes in: a message that arrives at once already has
    // somewhere to go.
    MessageCatcher() { s_current = this, m_previous = qInstallMessageHandler(&MessageCatcher::handle); }
    ~MessageCatcher()
    {
        // The earlier handler goes back before the pointer is cleared; the other way round, a
        // message in between would reach handle with a null s_current.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QList<Written> written()
    {
        // The copy is made under the lock, so a test can read its list while other threads are
        // still logging.
        const std::lock_guard lock(m_lock);
        return m_written;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const QString category = QString::fromUtf8(context.category);
        // Messages of other categories are dropped, not passed on to the earlier handler, so the
        // counts in the tests cover talvo's loggers alone.
        if (!category.startsWith(QStringLiteral("com.brindle.talvo.")))
            return;
        const std::lock_guard lock(s_current->m_lock);
        s_current->m_written.append({type, category, message});
    }

    static inline MessageCatcher *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_lock;
    QList<Written> m_written;
};

const QString loggedSecretName = QStringLiteral("deploy-key");
const QString loggedSecretValue = QStringLiteral("Tr0ub4dor&3 horse?");
const QByteArray loggedSecretBytes = loggedSecretValue.toUtf8();

class LoggerTest : public testing::Test
{
protected:
    // The catcher is a member, so it is already listening here and still is in TearDown: a line
    // logged under talvo's prefix while the secret is saved would be caught too.
    void SetUp() override { test::awaitTask(Vault::shared().save(loggedSecretName, loggedSecretValue)); }
    void TearDown() override { test::awaitTask(Vault::shared().remove(loggedSecretName)); }

    MessageCatcher catcher;
};

QString lastRingLine()
{
    const QList<RecentLogLine> lines = recentLogLines();
    return lines.isEmpty() ? QString() : lines.back().line;
}

TEST_F(LoggerTest, MasksStoredSecretsInEveryFormBeforeWritingAnywhere)
{
    const struct
    {
        const char *form;
        QString encoded;
    } cases[] = {
        {"plain", loggedSecretValue},
        {"base64", base64Of(loggedSecretBytes)},
        {"hex", hexOf(loggedSecretBytes).toUpper()},
        {"percent", percentEveryByte(loggedSecretBytes)},
        {"backslashX", byteEscapes(loggedSecretBytes, QStringLiteral("\\x"), QString())},
        {"zeroX", byteEscapes(loggedSecretBytes, QStringLiteral("0x"), QStringLiteral(" "))},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.form);
        // Counted anew for each row, so that the size check below proves one message per log call;
        // the list keeps growing across the rows.
        const qsizetype before = catcher.written().size();
        Logger::runner().log(u"error", QStringLiteral("push to <%1> failed").arg(row.encoded));

        EXPECT_EQ(lastRingLine(), QStringLiteral("error [runner] push to <[vault: deploy-key]> failed"));
        const QList<Written> written = catcher.written();
        ASSERT_EQ(written.size(), before + 1);
        EXPECT_EQ(written.back().category, QStringLiteral("com.brindle.talvo.runner"));
        EXPECT_EQ(written.back().type, QtCriticalMsg);
        EXPECT_EQ(written.back().message, QStringLiteral("push to <[vault: deploy-key]> failed"));
    }
}

TEST_F(LoggerTest, LevelWordChoosesTheMessageTypeByExactComparison)
{
    // Among these words only "error" and "debug" in lower case have a type of their own. "Error"
    // differs in one capital and falls to info, as "notice" and "warning" do.
    const struct
    {
        const char16_t *level;
        QtMsgType type;
    } cases[] = {
        {u"error", QtCriticalMsg}, {u"Error", QtInfoMsg},   {u"debug", QtDebugMsg},
        {u"notice", QtInfoMsg},    {u"warning", QtInfoMsg}, {u"info", QtInfoMsg},
    };
    for (const auto &row : cases) {
        const QString level = QString::fromUtf16(row.level);
        SCOPED_TRACE(level.toStdString());
        Logger::github().log(level, QStringLiteral("token refresh took 3 s"));
        // The ring keeps the word as it was passed, so "Error" still reads "Error [github] ..."
        // although its message type is info.
        EXPECT_EQ(lastRingLine(), level + QStringLiteral(" [github] token refresh took 3 s"));
        ASSERT_FALSE(catcher.written().isEmpty());
        EXPECT_EQ(catcher.written().back().type, row.type);
        EXPECT_EQ(catcher.written().back().message, QStringLiteral("token refresh took 3 s"));
    }
}

TEST_F(LoggerTest, DisabledTypeSkipsTheMessageLogButKeepsTheRingLine)
{
    // Filter rules hold for the whole process, so they are replaced again right after the two log
    // calls, ahead of the assertion that could leave the test early.
    QLoggingCategory::setFilterRules(QStringLiteral("com.brindle.talvo.voice.debug=false"));
    Logger::voice().log(u"debug", QStringLiteral("heard nothing"));
    Logger::voice().log(u"notice", QStringLiteral("listening"));
    QLoggingCategory::setFilterRules(QString());

    const QList<RecentLogLine> lines = recentLogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2].line, QStringLiteral("debug [voice] heard nothing"));
    EXPECT_EQ(lines.back().line, QStringLiteral("notice [voice] listening"));
    const QList<Written> written = catcher.written();
    // Two calls but one message: the debug line was filtered out of Qt's log, while the ring above
    // holds both.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.front().message, QStringLiteral("listening"));
}

TEST_F(LoggerTest, RingKeepsTheLastLinesInOrder)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 1000; ++i) {
        Logger::jobs().log(u"notice", QStringLiteral("line %1").arg(i));
        if (i == 400) {
            const QList<RecentLogLine> lines = recentLogLines();
            ASSERT_EQ(lines.size(), recentLogLinesLimit);
            EXPECT_EQ(lines.front().line, QStringLiteral("notice [jobs] line 1"));
            EXPECT_EQ(lines.back().line, QStringLiteral("notice [jobs] line 400"));
        }
    }
    const QList<RecentLogLine> lines = recentLogLines();
    ASSERT_EQ(lines.size(), 400);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(lines[i].line, QStringLiteral("notice [jobs] line %1").arg(600 + i));
    EXPECT_GE(lines.front().date, start);
    EXPECT_LE(lines.back().date, QDateTime::currentDateTimeUtc());
    EXPECT_LE(lines.front().date, lines.back().date);
}

TEST_F(LoggerTest, RingLineLosesOnlyItsOuterLineEnds)
{
    // The three line-end characters that close the message are cut, and the one between the words
    // stays.
    Logger::jobs().log(u"notice", QStringLiteral("first\nsecond\r\n\n"));
    EXPECT_EQ(lastRingLine(), QStringLiteral("notice [jobs] first\nsecond"));

    // A line end that opens the message survives, because the level and category stand before it
    // in the ring line and it is no longer at the outer edge.
    Logger logger(QStringLiteral("device-key"));
    logger.log(u"error", QStringLiteral("\nleading line end stays inside"));
    EXPECT_EQ(lastRingLine(), QStringLiteral("error [device-key] \nleading line end stays inside"));
    EXPECT_EQ(QString::fromUtf8(logger.system().categoryName()), QStringLiteral("com.brindle.talvo.device-key"));
}

TEST_F(LoggerTest, ManyThreadsLoggingAtOnceLoseNothing)
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 1000;

    // The vault changes under the loggers' feet, so masking and learning race with them.
    std::atomic<int> running{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < linesPerThread; ++i)
                Logger::jobs().log(u"notice",
                                   QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(loggedSecretValue));
            --running;
        });
    }
    // Goes on until the last worker has counted itself out, so the vault keeps changing for as
    // long as lines are being logged. The saved values cycle from churning-value-0 to
    // churning-value-6.
    for (int i = 0; running > 0; ++i) {
        test::awaitTask(Vault::shared().save(QStringLiteral("churn"), QStringLiteral("churning-value-%1").arg(i % 7)));
        test::awaitTask(Vault::shared().remove(QStringLiteral("churn")));
    }
    for (std::thread &thread : threads)
        thread.join();

    // Read only after the joins, when all 8 * 1000 = 8000 calls have returned.
    const QList<Written> written = catcher.written();
    EXPECT_EQ(written.size(), threadCount * linesPerThread);
    for (const Written &message : written)
        ASSERT_FALSE(message.message.contains(loggedSecretValue)) << message.message.toStdString();

    const QList<RecentLogLine> lines = recentLogLines();
    ASSERT_EQ(lines.size(), recentLogLinesLimit);
    // The captures are the thread, one digit being enough for 0 to 7, and its line number. The
    // anchored end also requires the marker in place of the secret.
    static const QRegularExpression shape(
        QStringLiteral("^notice \\[jobs\\] thread (\\d) line (\\d+) \\[vault: deploy-key\\]$"));
    int lastLine[threadCount];
    std::fill(std::begin(lastLine), std::end(lastLine), -1);
    for (const RecentLogLine &entry : lines) {
        const QRegularExpressionMatch match = shape.match(entry.line);
        ASSERT_TRUE(match.hasMatch()) << entry.line.toStdString();
        const int thread = match.captured(1).toInt();
        const int line = match.captured(2).toInt();
        // Lines of different threads may interleave in any way; only the numbers of one thread
        // have to rise.
        EXPECT_GT(line, lastLine[thread]) << "thread " << thread << " out of order";
        lastLine[thread] = line;
    }
}

} // namespace
} // namespace talvo
