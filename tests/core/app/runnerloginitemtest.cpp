/*
 * Checks RunnerLoginItem, which runs talvid at login through a systemd user unit. A test first
 * sets the unit state that the fixture's systemctl reports, the talvid path and the unit files on
 * disk, then awaits one of the item's coroutines. It reads back the status, the problem sentence,
 * the unit file and the recorded systemctl calls, whose order matters when a unit is registered.
 * The item allows one change at a time. The last tests cover two static helpers that need no item.
 */
#include "loginitemfixture.h"

#include "core/platform/logger.h"
#include "support/awaittask.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

namespace talvo::test {
namespace {

using Status = RunnerLoginItem::Status;

TEST_F(LoginItemTest, StatusTextFollowsTheUnitTheProgramAndInstallScript)
{
    struct Case
    {
        const char *state; // of our unit; "" for none
        bool hasTalvid;
        bool scriptUnit;
        Status status;
        const char *text;
    };
    // A missing talvid outranks an enabled unit. An install.sh unit takes over the text but not
    // the status: with our unit masked the status is still requiresApproval while the text names
    // the script.
    const Case cases[] = {
        {"enabled", true, false, Status::enabled, "Runs at login"},
        {"disabled", true, false, Status::notRegistered, "Off"},
        {"", true, false, Status::notRegistered, "Off"},
        {"masked", true, false, Status::requiresApproval, "Blocked: its user service is masked"},
        {"enabled", false, false, Status::notFound, "Not in this build of Talvo"},
        {"enabled", true, true, Status::enabled, "Installed with install.sh"},
        {"masked", true, true, Status::requiresApproval, "Installed with install.sh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.hasTalvid ? " talvid" : " no talvid") + (c.scriptUnit ? " script" : ""));
        systemctl.setState(ours, QString::fromLatin1(c.state));
        talvid = c.hasTalvid ? std::optional<QString>(QStringLiteral("/opt/talvo/bin/talvid")) : std::nullopt;
        if (c.scriptUnit)
            writeFile(unitFolder() + QLatin1Char('/') + script, "[Service]\nExecStart=/x/bin/talvid\n");
        else
            QFile::remove(unitFolder() + QLatin1Char('/') + script);
        RunnerLoginItem item(setup());
        awaitTask(item.refresh());
        EXPECT_EQ(item.status(), c.status);
        EXPECT_EQ(item.byScript(), c.scriptUnit);
        EXPECT_EQ(item.statusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(item.problem(), std::nullopt);
    }
}

TEST_F(LoginItemTest, NoUserManagerIsAProblemSentenceNotACrash)
{
    systemctl.setNoManager(true);
    awaitTask(item().refresh());
    EXPECT_EQ(item().status(), Status::notRegistered);
    ASSERT_TRUE(item().problem());
    EXPECT_TRUE(item().problem()->contains(QLatin1String("no user service manager")));

    // Registering must stop at the same problem, before it gets as far as enabling the unit.
    awaitTask(item().registerRunner());
    EXPECT_TRUE(item().problem()->contains(QLatin1String("no user service manager")));
    EXPECT_EQ(systemctl.count(QStringLiteral("enable --now ") + ours), 0);
}

TEST_F(LoginItemTest, RegisterWritesTheUnitAndStartsIt)
{
    talvid = QStringLiteral("/opt/my \"talvo\"/bin/talvid 100%");
    // An enabled unit under the older name makes registering disable it, which is the first of the
    // expected calls below.
    systemctl.setState(older, QStringLiteral("enabled"));
    QSignalSpy statusChanges(&item(), &RunnerLoginItem::statusChanged);
    QSignalSpy busyChanges(&item(), &RunnerLoginItem::busyChanged);

    awaitTask(item().registerRunner());

    const QString unit = unitFolder() + QLatin1Char('/') + ours;
    const QByteArray text = readFile(unit);
    // systemd would end the quoted path at a bare quote and read a percent sign as a specifier, so
    // the quote gains a backslash and 100% becomes 100%%.
    EXPECT_TRUE(text.contains("\nExecStart=\"/opt/my \\\"talvo\\\"/bin/talvid 100%%\"\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nRestart=on-failure\n"));
    EXPECT_TRUE(text.contains("\nWantedBy=default.target\n"));
    EXPECT_EQ(QFileInfo(unit).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const QStringList calls = systemctl.calls();
    // The order counts: daemon-reload makes systemd read the unit just written, reset-failed
    // clears earlier failures and the start limit count that could block the start, and is-enabled
    // reads the outcome. Calls made before these are left open.
    const QStringList expectedTail = {
        QStringLiteral("disable --now ") + older, QStringLiteral("daemon-reload"),
        QStringLiteral("reset-failed ") + ours,   QStringLiteral("enable --now ") + ours,
        QStringLiteral("is-enabled ") + ours,
    };
    ASSERT_GE(calls.size(), expectedTail.size());
    EXPECT_EQ(calls.mid(calls.size() - expectedTail.size()), expectedTail);
    EXPECT_EQ(item().status(), Status::enabled);
    EXPECT_EQ(item().problem(), std::nullopt);
    // One move from not registered to enabled, and busy on then off; the steps in between must not
    // signal a status of their own.
    EXPECT_EQ(statusChanges.size(), 1);
    EXPECT_EQ(busyChanges.size(), 2);
    EXPECT_FALSE(item().busy());
}

TEST_F(LoginItemTest, RegisterRefusesWhatItMustNotDo)
{
    struct Case
    {
        const char *name;
        const char *state;
        bool hasTalvid;
        const char *program;
        bool scriptUnit;
        const char *problemStart; // "" for none
        bool goesWhenAnswered; // the sentence says why the runner can't run: its answer ends it
    };
    // The install script and masked cases are refused without a problem sentence. A temporary
    // folder stays a problem even when the runner answers, as the answer does not change where the
    // program lies; a missing talvid or a failed start is settled by it.
    const Case cases[] = {
        {"no talvid", "", false, "/opt/talvo/bin/talvo", false, "Talvo can\u2019t find its engine, talvid", true},
        {"temporary folder", "", true, "/tmp/x/talvo", false, "Talvo is running from a temporary or removable folder",
         false},
        {"install script", "", true, "/opt/talvo/bin/talvo", true, "", false},
        {"masked", "masked", true, "/opt/talvo/bin/talvo", false, "", false},
        {"start limit", "start-limit", true, "/opt/talvo/bin/talvo", false,
         "systemctl said: Job for com.brindle.talvo.talvid.service failed because start", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        systemctl.clearCalls();
        systemctl.setState(ours, QString::fromLatin1(c.state));
        talvid = c.hasTalvid ? std::optional<QString>(QStringLiteral("/opt/talvo/bin/talvid")) : std::nullopt;
        program = QString::fromLatin1(c.program);
        const QString scriptFile = unitFolder() + QLatin1Char('/') + script;
        if (c.scriptUnit)
            writeFile(scriptFile, "[Service]\nExecStart=/x/bin/talvid\n");
        else
            QFile::remove(scriptFile);
        // Clears what an earlier case may have written, so the check for the unit file at the end
        // speaks for this case alone.
        QFile::remove(unitFolder() + QLatin1Char('/') + ours);

        RunnerLoginItem item(setup());
        awaitTask(item.registerRunner());
        const QString problemStart = QString::fromUtf8(c.problemStart);
        if (problemStart.isEmpty())
            EXPECT_EQ(item.problem(), std::nullopt);
        else
            EXPECT_TRUE(item.problem() && item.problem()->startsWith(problemStart))
                << item.problem().value_or(QStringLiteral("none")).toStdString();
        const std::optional<QString> problem = item.problem();
        item.runnerAnswered();
        EXPECT_EQ(item.problem(), c.goesWhenAnswered ? std::nullopt : problem);
        // The start limit is the one case that gets past the checks: the unit is written and
        // enabled once, and its file stays although the start failed. The other cases must leave
        // no unit file behind.
        const bool tried = QString::fromLatin1(c.state) == QLatin1String("start-limit");
        EXPECT_EQ(systemctl.count(QStringLiteral("enable --now ") + ours), tried ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(unitFolder() + QLatin1Char('/') + ours), tried);
    }
}

TEST_F(LoginItemTest, UnregisterRemovesOurUnitButLeavesAMaskAlone)
{
    systemctl.setState(ours, QStringLiteral("enabled"));
    const QString unit = unitFolder() + QLatin1Char('/') + ours;
    writeFile(unit, "[Service]\n");
    awaitTask(item().unregisterRunner());
    EXPECT_FALSE(QFileInfo::exists(unit));
    EXPECT_EQ(systemctl.count(QStringLiteral("disable --now ") + ours), 1);
    EXPECT_EQ(systemctl.calls().constLast(), QStringLiteral("is-enabled ") + ours);
    EXPECT_TRUE(systemctl.calls().contains(QStringLiteral("daemon-reload")));
    EXPECT_EQ(item().status(), Status::notRegistered);

    // The user's mask is a link to /dev/null at the same name.
    systemctl.clearCalls();
    systemctl.setState(ours, QStringLiteral("masked"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), unit));
    awaitTask(item().unregisterRunner());
    EXPECT_TRUE(QFileInfo(unit).isSymLink());
    // Queries alone, with no disable and no daemon-reload: deleting the link would undo the user's
    // mask.
    EXPECT_EQ(systemctl.calls(),
              QStringList({QStringLiteral("is-enabled ") + ours, QStringLiteral("is-enabled ") + ours}));
    EXPECT_EQ(item().problem(), std::nullopt);
}

TEST_F(LoginItemTest, ASecondChangeWhileBusyIsRefused)
{
    systemctl.setDelay(0.2);
    // The task runs at once up to its first wait on the slowed systemctl, so busy is already set
    // on return and the four changes below arrive in the middle of it.
    auto first = item().registerRunner();
    ASSERT_TRUE(item().busy());
    awaitTask(item().registerRunner());
    awaitTask(item().unregisterRunner());
    awaitTask(item().adoptScriptAgent());
    awaitTask(item().registerAgain(QStringLiteral("no answer")));
    // The task object can be moved but not copied. Once it ends, one enable and no disable show
    // that the refused changes did nothing.
    awaitTask(std::move(first));
    EXPECT_FALSE(item().busy());
    EXPECT_EQ(systemctl.count(QStringLiteral("enable --now ") + ours), 1);
    EXPECT_EQ(systemctl.count(QStringLiteral("disable --now ") + ours), 0);
    // The log says what happened to each: refused, not waiting for a later turn.
    QStringList said;
    for (const RecentLogLine &recent : recentLogLines()) {
        if (recent.line.contains(QLatin1String("another change runs")))
            said.append(recent.line.section(QLatin1String("] "), 1));
    }
    // The last four are compared because the recent lines are not cleared first and may hold
    // refusals from before.
    EXPECT_EQ(said.mid(said.size() - 4),
              (QStringList{
                  QStringLiteral("registering talvid's user service refused: another change runs"),
                  QStringLiteral("removing talvid's user service refused: another change runs"),
                  QStringLiteral("moving install.sh's talvid refused: another change runs"),
                  QStringLiteral("registering talvid's user service again (no answer) refused: another "
                                 "change runs"),
              }));
}

TEST_F(LoginItemTest, ASlowSystemctlNeverStallsTheEventLoop)
{
    systemctl.setDelay(2);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // A free loop fits about 100 of these ticks into the two seconds, so the bound of 50 leaves
    // half of them for a busy machine.
    timer.start(20);
    awaitTask(item().refresh());
    // Two seconds of 20 ms ticks: a blocked loop would have seen at most a couple.
    EXPECT_GE(ticks, 50);
}

TEST_F(LoginItemTest, RememberChangedStoresAndComparesWithThePreviousValue)
{
    const QString key = QStringLiteral("talvidSigningTeam");
    // No value means there is nothing to compare: it neither stores nor counts as a change, and
    // further down it leaves the stored B alone.
    EXPECT_FALSE(RunnerLoginItem::rememberChanged(std::nullopt, key, settings));
    EXPECT_FALSE(settings.contains(key));
    EXPECT_FALSE(RunnerLoginItem::rememberChanged(QStringLiteral("A"), key, settings)); // first launch
    EXPECT_FALSE(RunnerLoginItem::rememberChanged(QStringLiteral("A"), key, settings));
    EXPECT_TRUE(RunnerLoginItem::rememberChanged(QStringLiteral("B"), key, settings));
    EXPECT_FALSE(RunnerLoginItem::rememberChanged(std::nullopt, key, settings));
    EXPECT_EQ(settings.stringValue(key), QStringLiteral("B"));
}

TEST(RunnerLoginItemPlaces, InstalledUnlessTemporaryRemovableOrAMountedImage)
{
    // Whole folder names count, so /tmpfiles passes though it begins like /tmp. Dots are resolved
    // first: /opt/../tmp/talvo becomes /tmp/talvo and is refused. A .mount_ folder rules a path
    // out under the home folder too.
    const std::pair<const char *, bool> cases[] = {
        {"/opt/talvo/bin/talvo", true},
        {"/usr/bin/talvo", true},
        {"/home/ann/.local/bin/talvo", true},
        {"/tmp/talvo", false},
        {"/tmp/.mount_TalvoXYZ/usr/bin/talvo", false},
        {"/var/tmp/build/talvo", false},
        {"/media/ann/stick/talvo", false},
        {"/run/media/ann/stick/talvo", false},
        {"/mnt/talvo", false},
        {"/home/ann/Apps/.mount_Talvo1/talvo", false},
        {"/tmpfiles/talvo", true},
        {"/opt/../tmp/talvo", false},
    };
    for (const auto &[path, installed] : cases)
        EXPECT_EQ(RunnerLoginItem::isInstalled(QString::fromLatin1(path)), installed) << path;
}

} // namespace
} // namespace talvo::test
