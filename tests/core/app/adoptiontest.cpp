/*
 * Checks how the login item takes over a runner that an install script set up as a user service:
 * the script's unit is stopped, disabled and deleted, the runner's configuration loses the folders
 * that belonged to the script's installation, and then the application's own unit is enabled. The
 * tests write a unit and often a configuration file, run the adoption to its end, and read back
 * the files, the recorded systemctl calls and the item's problem. The rules for install folders,
 * for dropped entries and for the place of the configuration are also tested directly through
 * static functions, with tables of cases. A refused adoption must leave the script's unit where it
 * was.
 */
#include "loginitemfixture.h"

#include "support/awaittask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Adds to the login item fixture what a script's installation leaves behind: its unit file, its
// install folder and its configuration.
class AdoptionTest : public LoginItemTest
{
protected:
    QString scriptFile() const { return unitFolder() + QLatin1Char('/') + script; }
    QString installRoot() const { return home() + QStringLiteral("/.local/talvid"); }
    // The command goes into ExecStart as given, so a test that needs a path kept as one word must
    // write the quotes itself.
    void writeScript(const QString &execStart)
    {
        writeFile(scriptFile(),
                  "[Unit]\nDescription=talvid\n\n[Service]\nExecStart=" + execStart.toUtf8()
                      + "\nRestart=always\n\n[Install]\nWantedBy=default.target\n");
    }
    // Text that is no JSON object also comes back as an empty object, so comparing with an empty
    // result does not prove that the file was well formed.
    QJsonObject config() const { return QJsonDocument::fromJson(readFile(configFile())).object(); }
};

TEST_F(AdoptionTest, MovesTheScriptRunnerIntoTalvosUnit)
{
    // The --config path is the very file the application's runner uses, so adoption has nothing to
    // ask the user to move. Both quoted words must be read as systemd reads them.
    writeScript(QStringLiteral("\"%1/bin/talvid\" --port 7777 \"--config=%2\"").arg(installRoot(), configFile()));
    // Two entries point into the install folder, one of them at the folder itself with a trailing
    // slash; the port has nothing to do with it and must survive.
    writeFile(configFile(),
              QJsonDocument(QJsonObject{
                                {QStringLiteral("bundledPlugins"), installRoot() + QStringLiteral("/share/plugins")},
                                {QStringLiteral("web"), installRoot() + QStringLiteral("/")},
                                {QStringLiteral("port"), 7777},
                            })
                  .toJson());
    RunnerLoginItem &item = this->item();
    ASSERT_TRUE(item.byScript());

    awaitTask(item.adoptScriptAgent());

    EXPECT_EQ(item.problem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(scriptFile()));
    EXPECT_FALSE(item.byScript());
    EXPECT_EQ(item.status(), RunnerLoginItem::Status::enabled);
    EXPECT_EQ(config(), QJsonObject({{QStringLiteral("port"), 7777}}));
    // The rewritten configuration must not be readable by the group or by others.
    EXPECT_EQ(QFileInfo(configFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QStringList calls = systemctl.calls();
    const qsizetype stop = calls.indexOf(QStringLiteral("stop ") + script);
    // The index also guards the lookup after it: a missing stop would give -1, and the next check
    // would then look at the first call of all.
    ASSERT_GE(stop, 0);
    EXPECT_EQ(calls.at(stop + 1), QStringLiteral("disable ") + script);
    // A missing enable gives -1, which is below any found stop, so this proves both that the call
    // was made and that it came later.
    EXPECT_GT(calls.indexOf(QStringLiteral("enable --now ") + ours), stop);
}

TEST_F(AdoptionTest, ConfigurationLosesOnlyEntriesInsideTheInstallFolder)
{
    const QString root = installRoot();
    struct Case
    {
        const char *name;
        QJsonObject config;
        // No value means there was nothing to drop and so nothing to write; an empty object means
        // that entries were dropped and none are left.
        std::optional<QJsonObject> result;
    };
    // The first path begins with the same characters as the install folder but lies beside it, so
    // comparing bare text prefixes would wrongly drop it.
    const QJsonObject outside{{QStringLiteral("bundledPlugins"), root + QStringLiteral("-other/plugins")},
                              {QStringLiteral("web"), QStringLiteral("/srv/web")}};
    // Paths are compared once cleaned: the folder followed by "/./web/../web" comes down to its
    // "web" folder and is dropped, while "/srv/plugins" in the same object stays. A number under
    // "web" is no path and is left alone.
    const Case cases[] = {
        {"inside and equal",
         {{QStringLiteral("bundledPlugins"), root + QStringLiteral("/plugins")}, {QStringLiteral("web"), root}},
         QJsonObject{}},
        {"outside stays", outside, std::nullopt},
        {"one of each",
         {{QStringLiteral("bundledPlugins"), QStringLiteral("/srv/plugins")},
          {QStringLiteral("web"), root + QStringLiteral("/./web/../web")}},
         QJsonObject{{QStringLiteral("bundledPlugins"), QStringLiteral("/srv/plugins")}}},
        {"not text", {{QStringLiteral("web"), 3}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunnerLoginItem::droppingScriptFolders(c.config, root), c.result);
    }

    // Nothing to take out: the file is left byte for byte.
    const QByteArray original = "{ \"web\":   \"/srv/web\" }";
    // The uneven spaces are the point: parsing this and writing it again would lose them, even
    // with the same values.
    writeFile(configFile(), original);
    item().removeScriptFolders(root + QStringLiteral("/bin/talvid"));
    EXPECT_EQ(readFile(configFile()), original);
}

TEST_F(AdoptionTest, InstallFolderIsOnlyAFolderOfItsOwn)
{
    const QString home = QStringLiteral("/home/ann");
    // Both accepted programs lie in the bin of a folder kept for the runner alone. The others give
    // no folder: bin's parent is shared, is the home or the root, or is a bare top folder, or
    // there is no bin above the program, or the path is relative.
    const std::pair<const char *, const char *> cases[] = {
        {"/home/ann/.local/talvid/bin/talvid", "/home/ann/.local/talvid"},
        {"/opt/talvid/bin/talvid", "/opt/talvid"},
        {"/usr/bin/talvid", nullptr},
        {"/usr/local/bin/talvid", nullptr},
        {"/opt/bin/talvid", nullptr},
        {"/home/ann/bin/talvid", nullptr},
        {"/bin/talvid", nullptr},
        {"/x/bin/talvid", nullptr},
        {"/home/ann/.local/talvid/talvid", nullptr},
        {"talvid/bin/talvid", nullptr},
    };
    for (const auto &[program, folder] : cases) {
        const auto found = RunnerLoginItem::installFolder(QString::fromLatin1(program), home);
        EXPECT_EQ(found, folder ? std::optional<QString>(QString::fromLatin1(folder)) : std::nullopt) << program;
    }

    // A program in /usr/bin must never take /usr's folders out of the configuration.
    const QByteArray original = "{\"web\": \"/usr/share/talvid/web\"}";
    writeFile(configFile(), original);
    item().removeScriptFolders(QStringLiteral("/usr/bin/talvid"));
    EXPECT_EQ(readFile(configFile()), original);
}

TEST_F(AdoptionTest, ConfigurationElsewhereMustMoveFirst)
{
    const QString expected = QStringLiteral("/home/ann/.local/share/Talvo/talvid/config.json");
    // Both places are filled by one arg call, so a path that itself held a "%2" would not be
    // filled in a second time.
    const auto move = [&](const char *path) {
        return QStringLiteral("install.sh's talvid uses %1. Move that file to %2 first, so Talvo's own talvid keeps "
                              "its settings.")
            .arg(QString::fromLatin1(path), expected);
    };
    const QString noFile =
        QStringLiteral("install.sh's talvid names no file after \u201c--config\u201d. Remove that "
                       "option from its user service first, so Talvo's own talvid keeps its settings.");
    // Without --config there is nothing to move. Its value may follow as the next argument or
    // after "=", and a path that differs only by "./" or a doubled slash counts as the expected
    // one. A missing value and an empty one give the same sentence.
    const std::pair<QStringList, std::optional<QString>> cases[] = {
        {{}, std::nullopt},
        {{QStringLiteral("/x/bin/talvid")}, std::nullopt},
        {{QStringLiteral("/x/bin/talvid"), QStringLiteral("--config"), QStringLiteral("/etc/talvid.json")},
         move("/etc/talvid.json")},
        {{QStringLiteral("/x/bin/talvid"), QStringLiteral("--config=/etc/talvid.json")}, move("/etc/talvid.json")},
        {{QStringLiteral("/x/bin/talvid"), QStringLiteral("--config=") + expected}, std::nullopt},
        {{QStringLiteral("/x/bin/talvid"), QStringLiteral("--config"),
          QStringLiteral("/home/ann/.local/share/Talvo/./talvid//config.json")},
         std::nullopt},
        {{QStringLiteral("/x/bin/talvid"), QStringLiteral("--config")}, noFile},
        {{QStringLiteral("/x/bin/talvid"), QStringLiteral("--config=")}, noFile},
    };
    for (const auto &[arguments, problem] : cases)
        EXPECT_EQ(RunnerLoginItem::configMoveProblem(arguments, expected), problem)
            << arguments.join(u' ').toStdString();

    // Nothing is stopped while the file still lies elsewhere.
    writeScript(QStringLiteral("/x/bin/talvid --config '/etc/talvid config.json'"));
    // The quoted path holds a space, so it must be read from the unit as one argument and appear
    // in the sentence whole and without its quotes.
    awaitTask(item().adoptScriptAgent());
    ASSERT_TRUE(item().problem());
    EXPECT_TRUE(item().problem()->startsWith(QStringLiteral("install.sh's talvid uses /etc/talvid config.json. Move")));
    EXPECT_FALSE(systemctl.calls().contains(QStringLiteral("stop ") + script));
    EXPECT_TRUE(QFileInfo::exists(scriptFile()));
}

TEST_F(AdoptionTest, StoppingJudgesTheExitAndWaitsForASlowStop)
{
    struct Case
    {
        const char *name;
        int stopExit;
        // How many is-active checks still find the script's unit running before it counts as
        // stopped.
        int activeChecks;
        bool adopted;
        qsizetype sleepsTaken;
    };
    // Exits 0 and 5 are taken as stopped at once, without a wait. Exit 1 leads to checks: three
    // active answers cost three sleeps and the fourth check ends the wait, while 100 outlast the
    // limit of 25 sleeps, which is 25 × 200 ms or five seconds.
    const Case cases[] = {
        {"stopped", 0, 0, true, 0},
        {"not loaded", 5, 0, true, 0},
        {"slow stop", 1, 3, true, 3},
        {"still running", 1, 100, false, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        systemctl.clearCalls();
        // An adopted case registers this unit, so its state is put back before the next one.
        systemctl.setState(ours, {});
        systemctl.setStopExit(script, c.stopExit);
        systemctl.setActiveChecks(script, c.activeChecks);
        sleeps.clear();
        writeScript(QStringLiteral("/x/bin/talvid"));
        // Each case gets its own item, so a problem left by an earlier adoption cannot show up
        // here.
        RunnerLoginItem item(setup());
        awaitTask(item.adoptScriptAgent());
        // The expected list is the count of sleeps, each of 200 ms, so both the number and the
        // length are checked.
        EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>(c.sleepsTaken, 200ms));
        EXPECT_EQ(QFileInfo::exists(scriptFile()), !c.adopted);
        if (c.adopted) {
            EXPECT_EQ(item.problem(), std::nullopt);
        } else {
            EXPECT_EQ(item.problem(),
                      QStringLiteral("install.sh's talvid didn't stop (systemctl stop said 1), so it "
                                     "keeps running. Try again in a moment."));
            // One check comes before the first sleep and one after each of the 25.
            EXPECT_EQ(systemctl.count(QStringLiteral("is-active ") + script), 26);
            EXPECT_TRUE(item.byScript());
        }
    }
}

TEST_F(AdoptionTest, FailuresLeaveTheScriptRunnerInPlace)
{
    writeScript(QStringLiteral("/x/bin/talvid"));
    {
        // The fixture's setup takes the program path from here, so it must be changed before the
        // item is made. A program at this place is refused as not installed.
        program = QStringLiteral("/media/stick/talvo");
        RunnerLoginItem item(setup());
        awaitTask(item.adoptScriptAgent());
        EXPECT_EQ(item.problem(), RunnerLoginItem::notInstalledSentence);
    }
    program = QStringLiteral("/opt/talvo/bin/talvo");
    {
        systemctl.setNoManager(true);
        RunnerLoginItem item(setup());
        awaitTask(item.adoptScriptAgent());
        ASSERT_TRUE(item.problem());
        EXPECT_TRUE(item.problem()->startsWith(QStringLiteral("Couldn't stop install.sh's talvid: There\u2019s no user "
                                                              "service manager")));
        systemctl.setNoManager(false);
    }
    {
        // An unreadable unit file.
        systemctl.clearCalls();
        RunnerLoginItem item(setup());
        QFile::remove(scriptFile());
        // A folder now bears the unit's name: the path still exists, but it cannot be read as a
        // file.
        ASSERT_TRUE(QDir().mkpath(scriptFile()));
        awaitTask(item.adoptScriptAgent());
        ASSERT_TRUE(item.problem());
        EXPECT_TRUE(item.problem()->startsWith(QStringLiteral("Couldn't stop install.sh's talvid: ")))
            << item.problem()->toStdString();
    }
    EXPECT_FALSE(systemctl.calls().contains(QStringLiteral("stop ") + script));
    EXPECT_FALSE(systemctl.calls().contains(QStringLiteral("enable --now ") + ours));
}

TEST_F(AdoptionTest, WithoutAScriptRunnerAdoptionRegisters)
{
    // No unit was written, so there is nothing to stop and adoption goes straight to enabling its
    // own unit, once.
    awaitTask(item().adoptScriptAgent());
    EXPECT_EQ(systemctl.count(QStringLiteral("enable --now ") + ours), 1);
    EXPECT_FALSE(systemctl.calls().contains(QStringLiteral("stop ") + script));
}

} // namespace
} // namespace talvo::test
