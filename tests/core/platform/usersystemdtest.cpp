#include "core/platform/usersystemd.h"
#include "core/platform/powersource.h"
#include "core/platform/processinfo.h"

#include "processfixtures.h"
#include "support/awaittask.h"
#include "support/fakesystemctl.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(SystemdWordsTest, QuotedWordsComeBackUnchanged)
{
    const QStringList words = {
        QStringLiteral("/opt/my talvo/bin/talvid"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("back\\slash"),
        QStringLiteral("100%"),
        QStringLiteral("$HOME"),
        QStringLiteral("it's"),
        QStringLiteral(""),
    };
    QStringList quoted;
    for (const QString &word : words)
        quoted.append(systemdQuoted(word));
    EXPECT_EQ(systemdWords(quoted.join(QLatin1Char(' '))), words);
}

TEST(SystemdWordsTest, SplitsAsSystemdReadsExecStart)
{
    // The expected words joined by "|".
    const std::pair<const char *, const char *> cases[] = {
        {"/x/bin/talvid --port 7777", "/x/bin/talvid|--port|7777"},
        {"-/x/bin/talvid   --a", "/x/bin/talvid|--a"},
        {"@/x/bin/talvid name", "/x/bin/talvid|name"},
        {"/x/talvid '--config=/a b/c.json'", "/x/talvid|--config=/a b/c.json"},
        {"/x/talvid --config=\"/a b\"/c.json", "/x/talvid|--config=/a b/c.json"},
        {"/x/talvid a\\ b", "/x/talvid|a b"},
        {"", ""},
    };
    for (const auto &[line, words] : cases)
        EXPECT_EQ(systemdWords(QString::fromLatin1(line)),
                  QString::fromLatin1(words).split(QLatin1Char('|'), Qt::SkipEmptyParts))
            << line;
}

TEST(SystemctlTest, NoSystemctlOnThePathReadsAsNoManager)
{
    // An empty search path: the real systemctl must never run here.
    QTemporaryDir empty(test::TestHome::path() + QStringLiteral("/bin-XXXXXX"));
    std::optional<test::ScopedVariable> path;
    path.emplace("PATH", QFile::encodeName(empty.path()));
    const SystemctlAnswer answer =
        test::awaitTask(systemctl(QStringLiteral("is-enabled"), QStringLiteral("x.service")));
    path.reset();
    EXPECT_TRUE(answer.noManager);
    EXPECT_FALSE(answer.succeeded());
    EXPECT_TRUE(answer.failure().startsWith(QStringLiteral("There\u2019s no user service manager")));
    EXPECT_EQ(answer.deadline, 10.0) << "Talvo's own deadline, which no stand-in lengthened here";
}

TEST(SystemctlTest, ARunPastTheDeadlineIsEndedAndSaysHowLongItHad)
{
    test::FakeSystemctl fake;
    fake.setDelay(300);
    setSystemctlDeadline(0.5);
    QCoro::Task<SystemctlAnswer> run = systemctl(QStringLiteral("is-enabled"), QStringLiteral("x.service"));
    // A deadline set while it runs is the next run's: the sentence says what this one had.
    setSystemctlDeadline(60);
    const SystemctlAnswer answer = test::awaitTask(std::move(run));
    EXPECT_TRUE(answer.timedOut);
    EXPECT_FALSE(answer.noManager);
    EXPECT_FALSE(answer.succeeded());
    EXPECT_EQ(answer.failure(), QStringLiteral("systemctl didn\u2019t answer within 0.5 seconds."));
}

TEST(ProcessInfoTest, ReadsARealChildsProgramAndStartTime)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const std::optional<QDateTime> started = processStartTime(child.processId());
    const std::optional<QString> program = processProgram(child.processId());
    child.kill();
    child.waitForFinished();

    ASSERT_TRUE(started);
    // Between the moments around the start, however long it took; clock ticks and the boot
    // time in whole seconds make it coarse.
    EXPECT_GE(*started, before.addMSecs(-2000));
    EXPECT_LE(*started, after.addMSecs(2000));
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->endsWith(QLatin1String("/sleep"))) << program->toStdString();

    EXPECT_EQ(processStartTime(0), std::nullopt);
    EXPECT_EQ(processProgram(-1), std::nullopt);
    EXPECT_EQ(changeTime(QStringLiteral("/nonexistent/talvid")), std::nullopt);
}

TEST(ProcessInfoTest, ProgramOfAProcessWhoseFileWasReplaced)
{
    QTemporaryDir folder(test::TestHome::path() + QStringLiteral("/proc-XXXXXX"));
    const QString copy = folder.filePath(QStringLiteral("talvid"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    QProcess child;
    child.start(copy, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(QFile::remove(copy)); // as an update replaces it
    const std::optional<QString> program = processProgram(child.processId());
    child.kill();
    child.waitForFinished();
    EXPECT_EQ(program, copy);
}

TEST(PowerSourceTest, SuppliesSayMainsUnlessABatteryDischargesOffline)
{
    struct Supply
    {
        const char *name, *type, *file, *value;
    };
    struct Case
    {
        const char *name;
        QList<Supply> supplies;
        bool mains;
    };
    const Case cases[] = {
        {"no supply at all", {}, true},
        {"adapter online", {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}}, true},
        {"on battery", {{"AC", "Mains", "online", "0"}, {"BAT0", "Battery", "status", "Discharging"}}, false},
        {"battery charging", {{"AC", "Mains", "online", "0"}, {"BAT0", "Battery", "status", "Charging"}}, true},
        {"USB power", {{"usb", "USB", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}}, true},
        {"a desktop's mains only", {{"ADP1", "Mains", "online", "1"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder(test::TestHome::path() + QStringLiteral("/supplies-XXXXXX"));
        for (const Supply &supply : c.supplies) {
            const QString entry = folder.filePath(QString::fromLatin1(supply.name));
            QDir().mkpath(entry);
            for (const auto &[file, value] : {std::pair{"type", supply.type}, std::pair{supply.file, supply.value}}) {
                QFile text(entry + QLatin1Char('/') + QString::fromLatin1(file));
                ASSERT_TRUE(text.open(QIODevice::WriteOnly));
                text.write(QByteArray(value) + '\n');
            }
        }
        EXPECT_EQ(onMainsFromSupplies(folder.path()), c.mains);
        // Without a bus, the power source reads the same supplies.
        PowerSource source([] { return QDBusConnection(QStringLiteral("no-bus")); }, folder.path());
        source.start();
        EXPECT_EQ(source.onMains(), c.mains);
    }
    EXPECT_TRUE(onMainsFromSupplies(QStringLiteral("/nonexistent/power_supply")));
}

} // namespace
} // namespace talvo
