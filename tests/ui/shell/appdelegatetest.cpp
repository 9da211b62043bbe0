/*
 * Runs the application shell, AppDelegate, with real windows while the world around it is
 * scripted: the login item meets a fake systemctl, and runners are loopback servers or a closed
 * port. AppShell builds its shell on the first delegate() call, so settings and options have to be
 * ready before it; that shell only records the addresses it would open and its wish to quit. Tests
 * that need a controller build a shell over an IslandController, which must outlive it, and call
 * aboutToQuit() at the end. WindowPaths does this once for tests that walk between pages.
 * Invitations and claims are process-wide, so the fixture clears them.
 */
#include "ui/shell/appdelegate.h"
#include "core/app/enginedownline.h"
#include "core/app/islandcontroller.h"
#include "core/app/islandmodel.h"
#include "core/app/runnerloginitem.h"
#include "core/app/updater.h"
#include "core/composer/screenpick.h"
#include "core/composer/tray.h"
#include "core/feed/conversationlist.h"
#include "core/feed/conversationmodel.h"
#include "core/feed/drafts.h"
#include "core/feed/feedactions.h"
#include "core/feed/feedfollow.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/screengrab.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/platform/websignin.h"
#include "core/records/coding/json.h"
#include "core/records/jobfixture.h"
#include "core/records/modeldefaults.h"
#include "core/sphere/openedinvite.h"
#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakesystemctl.h"
#include "support/handclock.h"
#include "support/inertloginitem.h"
#include "support/screens.h"
#include "support/testhome.h"
#include "support/thiscomputer.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/messagebox.h"
#include "ui/composer/usagegauge.h"
#include "ui/design/artifactcard.h"
#include "ui/design/metrics.h"
#include "ui/design/pillbutton.h"
#include "ui/design/threadtask.h"
#include "ui/pages/conversation/conversationpage.h"
#include "ui/pages/conversation/messagerow.h"
#include "ui/pages/github/archivepane.h"
#include "ui/pages/github/grouppane.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/task/publishcontrols.h"
#include "ui/pages/task/taskpage.h"
#include "ui/pages/task/tasksections.h"
#include "ui/pages/task/timeline/timelineblocks.h"
#include "ui/pages/workspace/spheresettingsview.h"
#include "ui/settings/generalsettingsview.h"
#include "ui/settings/notificationssection.h"
#include "ui/settings/settingspane.h"
#include "ui/settings/voicesection.h"
#include "ui/shell/firstlaunch.h"
#include "ui/shell/singlecopy.h"
#include "ui/shell/talvotray.h"
#include "ui/window/chatview.h"
#include "ui/window/chatwindow.h"
#include "ui/window/jobpane.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

const QString claimLink = QStringLiteral("talvo://claim/sphere.example.com#code-1");

// A desktop theme's own, larger fonts for message boxes and their parts, as a theme change
// brings them while the application runs; gone with the guard.
struct ThemeMessageFonts
{
    // A font set for a class name wins over the application font, so a box whose parts are given
    // no fonts of their own would come out at 19 px. The tests set the guard up before the box is
    // made. Two guards must not overlap, since the end of one drops the fonts of both.
    ThemeMessageFonts()
    {
        QFont large = QApplication::font();
        large.setPixelSize(19);
        for (const char *name : {"QMessageBox", "QMessageBoxLabel", "QLabel", "QPushButton", "QDialogButtonBox"})
            QApplication::setFont(large, name);
    }
    // Setting the application font drops every font set for a class.
    ~ThemeMessageFonts() { QApplication::setFont(QApplication::font()); }
};

// Every word of the box, its buttons' too, is body text of the type scale.
void expectTypeScale(const QMessageBox &box)
{
    const QFont body = fontFor(FontRole::body);
    int words = 0;
    for (const QWidget *part : box.findChildren<QWidget *>()) {
        const auto *label = qobject_cast<const QLabel *>(part);
        const auto *button = qobject_cast<const QAbstractButton *>(part);
        // A message box can hold a label without text, such as the one for its icon; those are
        // passed over. A button counts even when it has no text.
        if ((label && !label->text().isEmpty()) || button) {
            ++words;
            EXPECT_EQ(part->font().pixelSize(), body.pixelSize()) << part->objectName().toStdString();
            EXPECT_EQ(part->font().weight(), body.weight()) << part->objectName().toStdString();
        }
    }
    // Keeps the check from passing on a box in which no words were found.
    EXPECT_GE(words, 2);
}

// Whether a systemctl this process started is still running. One that has ended has written
// down its call, and a read starts its systemctl before the call that asked for it returns.
bool systemctlRuns()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The listing also holds folders that are no processes, and a process may end between the
        // listing and the open, so a file that can't be opened is passed over.
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ...", where the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        // For "42 (my (x)) S 7 1" the text after the last bracket and its blank splits into S, 7
        // and 1: state first, parent second. Counting blanks from the start would go wrong at the
        // name. An empty read gives a single empty field and is skipped below.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Z is a zombie, a child that has ended but has not been waited for, so it no longer runs.
        // The parent must be this process, so a systemctl started by another program on the
        // machine isn't counted.
        if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(1) != self)
            continue;
        // The fake is a script: its interpreter runs with the script's path among its words.
        for (const QByteArray &word : command.readAll().split('\0'))
            if (word.endsWith("/systemctl"))
                return true;
    }
    return false;
}

// A first-launch owner that shows its window, or not, as told.
class ScriptedFirstLaunch : public FirstLaunch
{
public:
    ScriptedFirstLaunch(Parts parts, bool shows)
        : FirstLaunch(std::move(parts))
        , m_shows(shows)
    {
    }
    // Only answers and counts. The window isn't shown here: a test does that by hand with show(),
    // so the launch's decision and the window's effect can be checked apart.
    QCoro::Task<bool> showIfNeeded() override
    {
        ++asked;
        co_return bool(m_shows);
    }
    void show()
    {
        m_window.show();
        setWindow(&m_window);
    }
    // The window is hidden before closed() is called, so what reacts to the closing finds it gone.
    // In the tests that reaction opens the waiting link's page or, without a link, the
    // conversation.
    void close()
    {
        m_window.hide();
        closed();
    }
    using FirstLaunch::setStarting;
    // Tells a launch that never asked (0) from one that asked and was told false (1); both can end
    // with the same window.
    int asked = 0;
    QWidget m_window;

private:
    bool m_shows;
};

// The shell over a feed pointed at a closed port, a login item against the fake systemctl,
// and no tray.
class AppShell : public testing::Test
{
protected:
    // The invite and claim live in a process-wide object, so whatever an earlier test left there
    // is dropped before the shell can act on it. The runner address is a closed loopback port:
    // connecting fails, and no test finds a real runner by chance.
    AppShell()
    {
        OpenedInvite::shared().setInvite(std::nullopt);
        OpenedInvite::shared().setClaim(std::nullopt);
        settings.setValue(QStringLiteral("runnerOnThisMac"), false);
        settings.setValue(QStringLiteral("runnerURL"),
                          QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort()));
    }
    ~AppShell() override
    {
        OpenedInvite::shared().setInvite(std::nullopt);
        OpenedInvite::shared().setClaim(std::nullopt);
    }

    // Builds the shell on the first call and gives back the same one after that, ignoring the
    // arguments. A test that needs other options has to reset m_delegate first, and one that
    // changes settings the launch reads does so before calling. place() also comes through here.
    AppDelegate &delegate(LaunchOptions options = {}, bool installed = true)
    {
        if (!m_delegate) {
            AppDelegate::Parts parts{.settings = settings,
                                     .feed = feed,
                                     .loginItem = item,
                                     .startFeed = [this] { feed.start(); },
                                     .installed = installed};
            parts.tray = false;
            // The address is recorded whether or not the browser flag lets the opening succeed, so
            // a failed attempt can be compared with what reached the clipboard.
            parts.openURL = [this](const QUrl &url) {
                opened.append(url);
                return browser;
            };
            parts.quit = [this] { ++quits; };
            parts.lineClock = clock.sleep(); // the offline line's grace
            m_delegate = std::make_unique<AppDelegate>(std::move(options), std::move(parts));
            // Without a controller the shell has no conversation page to make: a plain one stands in.
            m_delegate->chat().setConversationView(
                [](ChatState &) -> QWidget * { return new QLabel(QStringLiteral("Conversation")); });
            // Answers for the window being active, so nothing depends on whether the platform gave
            // it the focus.
            m_delegate->chat().setActiveQuestion([] { return true; });
        }
        return *m_delegate;
    }

    FirstLaunch::Parts firstLaunchParts() { return {feed, settings, item}; }

    // Where the window stands: "none", "home", "conversation", "job <id>" or "settings <page>".
    QString place()
    {
        ChatWindow &chat = delegate().chat();
        // Asked before the trail, which says where the window stands but not whether it is in
        // view.
        if (!chat.isOpen())
            return QStringLiteral("none");
        const std::optional<WindowStep> last = chat.state().trail().last();
        // An empty trail is Home, which has no step of its own.
        if (!last)
            return QStringLiteral("home");
        switch (last->kind) {
        case WindowStep::Kind::job:
            return QStringLiteral("job ") + last->id;
        case WindowStep::Kind::talk: {
            // Gives "conversation c7" when the list knows which one is shown, and plain
            // "conversation" when it doesn't.
            const std::optional<QString> &shown = feed.conversations().shown();
            return QStringLiteral("conversation") + (shown ? u' ' + *shown : QString());
        }
        case WindowStep::Kind::settings:
            // Only the sphere page is told apart. The others give "settings", so a test that
            // expects one of them has to look at the pane itself.
            return last->page == SettingsPage::sphere ? QStringLiteral("settings sphere") : QStringLiteral("settings");
        default:
            break;
        }
        return {};
    }

    // The order matters: the settings file lies in home, the feed and the login item are given the
    // settings, and the shell is given all three. Since members go in reverse, m_delegate is
    // destroyed first, while what it refers to still exists. The fake systemctl is in place before
    // anything that may call it.
    test::FakeSystemctl systemctl;
    QTemporaryDir home{test::TestHome::path() + QStringLiteral("/shell-XXXXXX")};
    Settings settings{home.filePath(QStringLiteral("settings.conf"))};
    test::ThisComputer computer{settings};
    RunnerFeed feed{computer.checks, computer.device, nullptr, &settings};
    RunnerLoginItem item{test::inertLoginItemSetup(home.path(), settings)};
    test::HandClock clock;
    QList<QUrl> opened;
    bool browser = true; // whether openURL finds a browser
    int quits = 0;
    std::unique_ptr<AppDelegate> m_delegate;
};

// Each row launches a fresh shell. First launch comes before the rest: while its window shows, no
// chat window opens, even with a link waiting. Once it is done it isn't asked again, and a waiting
// link decides the first window, at login too. When it has nothing to show, the launch goes on to
// Home.
TEST_F(AppShell, TheFirstWindowFollowsFirstLaunchTheWaitingLinkAndTheLogin)
{
    const struct
    {
        const char *name;
        bool firstLaunchDone;
        bool firstLaunchShows;
        bool link;
        bool atLogin;
        const char *window;
        int asked;
    } cases[] = {
        {"first launch shows its window", false, true, true, true, "none", 1},
        {"first launch shows its window in the splash's place", false, true, false, false, "none", 1},
        {"first launch had nothing to show", false, false, false, false, "home", 1},
        {"done, plain launch", true, false, false, false, "home", 0},
        // Offscreen there is no tray: a login launch must still show that Talvo runs.
        {"done, at login, no tray", true, false, false, true, "home", 0},
        {"done, a link waits", true, false, true, false, "settings sphere", 0},
        {"done, a link waits at login", true, false, true, true, "settings sphere", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // delegate() ignores its options while a shell exists, so the last row's shell must go
        // first. The claim is cleared because a row that ended at first launch can have left its
        // link waiting.
        m_delegate.reset();
        OpenedInvite::shared().setClaim(std::nullopt);
        settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), c.firstLaunchDone);
        LaunchOptions options;
        options.atLogin = c.atLogin;
        AppDelegate &shell = delegate(options);
        auto scripted = std::make_unique<ScriptedFirstLaunch>(firstLaunchParts(), c.firstLaunchShows);
        // The shell takes ownership, so the plain pointer is good only until the next round's
        // reset.
        ScriptedFirstLaunch *firstLaunch = scripted.get();
        shell.setFirstLaunch(std::move(scripted));
        if (c.link)
            shell.openLinks({claimLink});
        EXPECT_EQ(place(), QStringLiteral("none")); // before the launch a link is only kept
        test::awaitTask(shell.launch());
        EXPECT_TRUE(shell.launched());
        // For "done, a link waits at login" the claim link leads to the sphere page although
        // atLogin is set; without a link the same launch ends on Home.
        EXPECT_EQ(place(), QString::fromLatin1(c.window));
        EXPECT_EQ(firstLaunch->asked, c.asked);
        if (!shell.chat().isOpen()) {
            EXPECT_EQ(shell.chat().splash(), nullptr) << "no splash is left without its window";
        }
    }
}

// Signals of two objects and the character maker write into one list, so their order across the
// three can be compared, which separate spies couldn't show.
TEST_F(AppShell, TheSplashIsTheFirstFrameAndTheCharacterLoadsBehindIt)
{
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    AppDelegate &shell = delegate();
    ChatWindow &chat = shell.chat();
    QStringList order;
    chat.setCharacterMaker([&order] {
        order.append(QStringLiteral("character"));
        return std::make_unique<TalvoCharacter>(QStringLiteral("embed&size=1.23"),
                                                std::make_unique<test::FakePageHost>());
    });
    QObject::connect(&chat, &ChatWindow::splashDrawn, [&] { order.append(QStringLiteral("splash drawn")); });
    QObject::connect(&shell, &AppDelegate::launchStep, [&](const QString &step) {
        order.append(step);
        // Looked at inside the handler because it holds only at that moment: the splash is up and
        // the window isn't built. After the launch both exist.
        if (step == QStringLiteral("environment")) {
            EXPECT_NE(chat.splash(), nullptr);
            EXPECT_EQ(chat.window(), nullptr) << "nothing waits before the first frame";
        }
    });

    test::awaitTask(shell.launch());
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("splash"), QStringLiteral("splash drawn"), QStringLiteral("environment"),
                           QStringLiteral("notifications"), QStringLiteral("window questions"),
                           QStringLiteral("runner settings"), QStringLiteral("controller"),
                           QStringLiteral("login item"), QStringLiteral("launched"), QStringLiteral("character")}));
    // The window waits unseen under the same card until the character is ready.
    ASSERT_NE(chat.splash(), nullptr);
    // The window is already open at zero opacity, so the character can load behind the splash.
    // place() therefore says home while there is nothing of it to see.
    EXPECT_EQ(chat.window()->windowOpacity(), 0.0);
    EXPECT_EQ(place(), QStringLiteral("home"));
}

TEST_F(AppShell, TheLaunchRunsInOrderAndAsksBeforeLaunchingOutsideAnInstall)
{
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    // Read before the shell is built, to show that the default isn't in the settings by itself but
    // comes with the building below.
    EXPECT_EQ(settings.stringValue(QStringLiteral("claude.model")), QString());
    AppDelegate &shell = delegate({}, false);
    // The model defaults apply once the shell is built.
    EXPECT_EQ(settings.stringValue(QStringLiteral("claude.model")),
              modelDefaults().value(QStringLiteral("claude.model")));
    // Has to be in place before the alert is made, so that the check of its fonts meets the
    // theme's 19 px.
    const ThemeMessageFonts theme;
    QSignalSpy steps(&shell, &AppDelegate::launchStep);
    // The launch stops at the question until a button is clicked, so awaiting it here would not
    // end. It is held as a task and awaited after the click.
    QCoro::Task<> launching = shell.launch();
    ASSERT_TRUE(test::waitUntil([&] { return shell.installAlert() != nullptr; }));
    QStringList order;
    for (const QList<QVariant> &step : steps)
        order.append(step.at(0).toString());
    EXPECT_EQ(
        order,
        (QStringList{QStringLiteral("environment"), QStringLiteral("notifications"), QStringLiteral("window questions"),
                     QStringLiteral("runner settings"), QStringLiteral("controller"), QStringLiteral("login item"),
                     QStringLiteral("install alert")}));
    // The question waits without holding anything up, and nothing is launched yet.
    QMessageBox *alert = shell.installAlert();
    EXPECT_FALSE(alert->isModal());
    EXPECT_FALSE(shell.launched());
    EXPECT_EQ(alert->text(), QStringLiteral("Install Talvo"));
    EXPECT_EQ(alert->informativeText(), RunnerLoginItem::notInstalledSentence);
    expectTypeScale(*alert);
    test::saveScreen(alert, QStringLiteral("install-alert"));

    alert->buttons().constLast()->click(); // "Not Now"
    test::awaitTask(std::move(launching));
    EXPECT_TRUE(shell.launched());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(place(), QStringLiteral("home"));
}

// The quit callback only counts here, so the process goes on and the launch can be seen to end
// without the shell being launched. The buttons are told apart by their text.
TEST_F(AppShell, QuitAtTheInstallQuestionEndsTheLaunch)
{
    AppDelegate &shell = delegate({}, false);
    QCoro::Task<> launching = shell.launch();
    ASSERT_TRUE(test::waitUntil([&] { return shell.installAlert() != nullptr; }));
    ASSERT_EQ(shell.installAlert()->buttons().size(), 2);
    for (QAbstractButton *button : shell.installAlert()->buttons())
        if (button->text() == QStringLiteral("Quit"))
            button->click();
    test::awaitTask(std::move(launching));
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(shell.launched());
}

// reopen() is called without a launch: the shell can open its window as soon as it is built. A
// window that is hidden or was never opened leads to the conversation; one in view keeps its page,
// here the settings.
TEST_F(AppShell, ReopeningOpensTheConversationOnlyWithoutAWindowInView)
{
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    AppDelegate &shell = delegate();
    shell.reopen();
    EXPECT_EQ(place(), QStringLiteral("conversation"));

    shell.chat().openSettings(std::nullopt);
    shell.reopen(); // the window is in view: it only comes forward
    EXPECT_EQ(place(), QStringLiteral("settings"));

    shell.chat().window()->hide();
    shell.reopen();
    EXPECT_EQ(place(), QStringLiteral("conversation"));
}

TEST_F(AppShell, ALinkOpensItsPageOnceLaunchedUnlessFirstLaunchIsInTheWay)
{
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    AppDelegate &shell = delegate();
    test::awaitTask(shell.launch());
    // Hidden so that an open window below can only come from a link.
    shell.chat().window()->hide();

    shell.openLinks({QStringLiteral("https://example.com/not-ours")});
    EXPECT_FALSE(shell.chat().isOpen());
    EXPECT_FALSE(OpenedInvite::shared().hasLink());

    // Two invitations: the first is kept, and the workspace page takes it, its secret unshown.
    const QString first = QStringLiteral("talvo://join/one.example.com#sphere=s1&name=One&id=i1&secret=x1");
    const QString second = QStringLiteral("talvo://join/two.example.com#sphere=s2&name=Two&id=i2&secret=x2");
    shell.openLinks({first, second});
    EXPECT_EQ(place(), QStringLiteral("settings sphere"));
    auto *page = shell.chat().settingsView(SettingsPage::sphere)->findChild<SphereSettingsView *>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(OpenedInvite::shared().hasLink());
    // What the field shows is the first invitation's address turned to https, with everything
    // after # cut to an ellipsis. That part holds the invitation's secret, so it can't be read off
    // the page.
    EXPECT_EQ(page->model().pasted(), QStringLiteral("https://one.example.com/join#\u2026"));
    shell.openLinks({claimLink});
    EXPECT_FALSE(OpenedInvite::shared().claim());
    // The claim has already left the shared object, but the page starts on it a little later,
    // hence the wait.
    ASSERT_TRUE(test::waitUntil([page] { return page->model().claiming().has_value(); }));
    EXPECT_EQ(page->model().claimHost(), QStringLiteral("sphere.example.com"));
    page->model().endClaim(false);
}

// One process plays both copies. The second hands its link to the first over the bus,
// openRequested passes it to openLinks(), and from there it reaches the waiting sign-in, whose
// scheme, talvi-sphere, it carries.
TEST_F(AppShell, ASignInsCallbackForwardedByASecondCopyEndsTheSignIn)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the test runs on a private session bus";
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    AppDelegate &shell = delegate();
    test::awaitTask(shell.launch());
    shell.chat().window()->hide();
    QTemporaryDir runtime;
    // Each connection gets a bus name of its own, so the two SingleCopy objects meet as two
    // programs would. The session connection that the process shares would make them one and the
    // same on the bus.
    const auto connection = [](const char *name) {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(name));
    };
    {
        SingleCopy first(connection("first"), runtime.path());
        ASSERT_EQ(first.claim({}), SingleCopy::Outcome::first);
        QObject::connect(&first, &SingleCopy::openRequested, &shell, &AppDelegate::openLinks);
        // The opener is state of the whole process. This one reports success without opening a
        // browser, and a working one is set again before the block ends.
        WebSignIn::setPageOpener([](const QUrl &) { return true; });
        const QString callback = QStringLiteral("talvi-sphere://done?state=s1&code=c1");
        // Must be under way before the callback comes, or there would be nobody to take it; the
        // second half checks that case.
        QCoro::Task<QUrl> signIn = WebSignIn::run(QUrl(QStringLiteral("https://id.example.com/")),
                                                  QStringLiteral("talvi-sphere"), test::defaultDeadline);
        {
            SingleCopy second(connection("second"), runtime.path());
            EXPECT_EQ(second.claim({callback}), SingleCopy::Outcome::forwarded);
        }
        // The connection's name has to be free again, since connecting under a name in use gives
        // back the old connection. The second copy is destroyed first, by the braces above, so it
        // never holds a dropped connection.
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        EXPECT_EQ(test::awaitTask(std::move(signIn)), QUrl(callback));
        EXPECT_FALSE(shell.chat().isOpen()) << "a callback opens no page";

        // With no sign-in waiting, a callback is neither delivered nor kept.
        {
            SingleCopy second(connection("second"), runtime.path());
            EXPECT_EQ(second.claim({callback}), SingleCopy::Outcome::forwarded);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        EXPECT_FALSE(WebSignIn::isOpen());
        EXPECT_FALSE(OpenedInvite::shared().hasLink());
        EXPECT_FALSE(shell.chat().isOpen());
        WebSignIn::setPageOpener([](const QUrl &page) { return QDesktopServices::openUrl(page); });
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
}

TEST_F(AppShell, ALinkWaitsForTheFirstLaunchWindow)
{
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    AppDelegate &shell = delegate();
    auto scripted = std::make_unique<ScriptedFirstLaunch>(firstLaunchParts(), false);
    ScriptedFirstLaunch *firstLaunch = scripted.get();
    shell.setFirstLaunch(std::move(scripted));
    test::awaitTask(shell.launch());
    shell.chat().window()->hide();

    // While it starts, the link is only kept.
    firstLaunch->setStarting(true);
    shell.openLinks({claimLink});
    EXPECT_EQ(place(), QStringLiteral("none"));
    firstLaunch->setStarting(false);

    // While it shows, too; closing it opens the link's page.
    firstLaunch->show();
    shell.openLinks({claimLink});
    EXPECT_EQ(place(), QStringLiteral("none"));
    EXPECT_TRUE(OpenedInvite::shared().hasLink());
    // Closing is the only thing that happens between the two checks, so it alone opens the page.
    firstLaunch->close();
    EXPECT_EQ(place(), QStringLiteral("settings sphere"));

    // Closed with no link waiting, it leads on to the conversation.
    OpenedInvite::shared().setClaim(std::nullopt);
    shell.chat().window()->hide();
    firstLaunch->show();
    firstLaunch->close();
    EXPECT_EQ(place(), QStringLiteral("conversation"));
}

TEST_F(AppShell, OpeningAPlaceKeepsItsDraft)
{
    AppDelegate &shell = delegate();
    // The draft goes to the settings under the task's key. No job j1 has been put in the feed, so
    // neither the place nor the draft depends on the job being known.
    shell.open(AlertPlace::job(QStringLiteral("j1")), QStringLiteral("Try the other branch"));
    EXPECT_EQ(place(), QStringLiteral("job j1"));
    EXPECT_EQ(draftText(Drafts::taskKey(QStringLiteral("j1")), settings, QDateTime::currentDateTimeUtc()),
              QStringLiteral("Try the other branch"));

    RunnerConversation listed;
    listed.id = QStringLiteral("c7");
    listed.title = QStringLiteral("Plans");
    feed.conversations().apply(QList<RunnerConversation>{listed});
    shell.open(AlertPlace::conversation(QStringLiteral("c7")), std::nullopt);
    // Lets what the opening queued run before the place is read.
    test::spinFor(0ms);
    EXPECT_EQ(place(), QStringLiteral("conversation c7"));
    test::saveScreen(shell.chat().window(), QStringLiteral("window-conversation"));
    shell.open(AlertPlace::job(QStringLiteral("j1")), std::nullopt);
    test::saveScreen(shell.chat().window(), QStringLiteral("window-task"));
    shell.chat().openSettings(SettingsPage::sphere);
    test::saveScreen(shell.chat().window(), QStringLiteral("window-settings"));

    // "Settings…" and "Check for Updates…" sit in the window's own menu too.
    ASSERT_NE(shell.chat().windowMenu(), nullptr);
    QStringList lines;
    for (const QAction *action : shell.chat().windowMenu()->actions())
        lines.append(action->text());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Settings\u2026"), QStringLiteral("Check for Updates\u2026")}));
}

// "Settings…" opens the pane, each page under its title over the page's own view.
TEST_F(AppShell, SettingsOpensThePaneOverThePagesOwnViews)
{
    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    AppDelegate &shell = delegate();
    shell.reopen();
    ASSERT_NE(shell.chat().windowMenu(), nullptr);
    for (QAction *action : shell.chat().windowMenu()->actions())
        if (action->text() == QStringLiteral("Settings\u2026"))
            action->trigger();
    auto *pane = qobject_cast<SettingsPane *>(shell.chat().view()->shownPage());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->heading().text(), QStringLiteral("General"));
    // Two ways lead to a page's view, the pane that is shown and the window's settingsView(); both
    // must give the general page's own view.
    EXPECT_NE(qobject_cast<GeneralSettingsView *>(pane->pageView()), nullptr);
    EXPECT_NE(shell.chat().settingsView(SettingsPage::general)->findChild<GeneralSettingsView *>(), nullptr);
    shell.aboutToQuit();
}

// A start without the runner: within two seconds Home says that Talvo can't reach it, over the
// last run's counts, and the engine line says why; its answer ends both, and the sentence of
// a runner that couldn't start goes with them.
TEST_F(AppShell, AStartWithoutTheRunnerSaysSoAtOnceUntilItAnswers)
{
    // Ready from the start but not followed until the address is switched below, so all before
    // that happens without a runner that answers.
    test::FakeRunner runner;
    runner.on("GET", "/v1/status",
              test::FakeAnswer::json(200,
                                     R"({"runner":{"version":"1.0","host":"runner-host"},"accounts":[],)"
                                     R"("models":{"claude":{"model":"opus","effort":"high"},)"
                                     R"("codex":{"model":"gpt","effort":"medium"}},"github":"ok","checks":"ok"})"));
    runner.on("GET", "/v1/jobs?limit=50", test::FakeAnswer::json(200, "[]"));
    runner.on("GET", "/v1/inbox", test::FakeAnswer::json(200, "[]"));
    // Held open so that the stream doesn't end by itself while the test waits for the connection
    // to be live.
    runner.on("GET", "/v1/events", test::FakeAnswer::eventStream().hold());
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort());
    feed.following().setLocalURL(QUrl(closed));
    feed.following().setKeyringRead(
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t0k"); });
    feed.following().keptAnswers().setFile(home.filePath(QStringLiteral("runner-feed.json")));
    Job kept = test::makeJob(JobStatus::running);
    kept.id = QStringLiteral("kept-1");
    // Kept under the closed address, the same one the feed is set to follow, since a kept record
    // carries its runner's address. The one running job in it is the "1 running task" in the
    // sentence below.
    test::awaitTask(feed.following().keptAnswers().keep(
        KeptAnswers::Kept{closed, serializeJson(QJsonArray{encodeJson(kept)}), std::nullopt, std::nullopt}));
    // The runner's service fails to start.
    systemctl.setState(RunnerLoginItem::unitName, QStringLiteral("start-limit"));
    test::awaitTask(item.registerRunner());
    ASSERT_TRUE(item.problem().has_value());

    settings.setValue(QStringLiteral("firstLaunchOnTalvidDone"), true);
    settings.setValue(QStringLiteral("runnerOnThisMac"), true);
    // With no address set and the runner on this machine, the shell is left with the local URL
    // given above.
    settings.remove(QStringLiteral("runnerURL"));
    // At once: the hand clock that paces the offline line's grace never moves here.
    AppDelegate &shell = delegate();
    test::awaitTask(shell.launch());
    ASSERT_TRUE(shell.chat().isOpen());
    HomeView &home = *shell.chat().home();
    ASSERT_TRUE(test::waitUntil([&] { return !home.offlineSentence().isEmpty(); }));
    EXPECT_EQ(home.offlineSentence(), shell.engineLine().message());
    // The count comes from the kept answer, so this waits for it to be read as well as for the
    // connection to fail.
    ASSERT_TRUE(test::waitUntil([&] {
        return home.statusLine()->text()
            == QStringLiteral("Talvo can't reach the runner. 1 running task \u00B7 nothing needs you");
    })) << home.statusLine()->text().toStdString();
    EXPECT_TRUE(feed.state().runner.showingKept);
    test::saveScreen(shell.chat().window(), QStringLiteral("app-offline"));

    ASSERT_TRUE(test::waitUntil([&] { return !item.busy(); })); // the launch check is over
    // Only the address changes and the feed is told to follow again; the shell isn't touched.
    // Going live is what then clears Home's sentence and the login item's problem.
    feed.following().setLocalURL(runner.base());
    feed.follow(true);
    ASSERT_TRUE(test::waitUntil([&] { return feed.state().runner.connection.isLive(); }));
    EXPECT_EQ(home.offlineSentence(), QString());
    EXPECT_FALSE(home.statusLine()->text().contains(QStringLiteral("runner")));
    EXPECT_EQ(item.problem(), std::nullopt);
    shell.aboutToQuit();
}

TEST_F(AppShell, ComingToTheFrontReadsTheRunnersServiceAgain)
{
    AppDelegate &shell = delegate();
    const QString check = QStringLiteral("is-enabled ") + RunnerLoginItem::unitName;
    // Taken after the shell is built, so a check made while building isn't counted as one made by
    // coming to the front.
    const qsizetype before = systemctl.count(check);
    shell.applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::waitUntil([&] { return systemctl.count(check) == before + 1; }));
    // Only the step from another state to active counts: the three activations here give two
    // checks.
    shell.applicationStateChanged(Qt::ApplicationActive); // still active: nothing new
    shell.applicationStateChanged(Qt::ApplicationInactive);
    shell.applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::waitUntil([&] { return systemctl.count(check) == before + 2; }));
    // The waits above stop as soon as the number is reached and would miss a surplus call still on
    // its way. Once no systemctl of this process runs, those started have written their calls
    // down, and the count is final.
    ASSERT_TRUE(test::waitUntil([] { return !systemctlRuns(); }));
    EXPECT_EQ(systemctl.count(check), before + 2);
}

TEST_F(AppShell, AnswersReachTheControllersModel)
{
    IslandController::Parts controllerParts;
    controllerParts.settings = &settings;
    // Declared before the shell, which is given a pointer to it and a reference to its feed, so it
    // is destroyed after the shell.
    IslandController island(std::move(controllerParts));
    // Built directly because delegate() makes a shell without a controller.
    AppDelegate shell(
        {}, {.settings = settings, .feed = island.feed(), .loginItem = item, .island = &island, .tray = false});
    shell.chat().setActiveQuestion([] { return true; });

    // "Publish" sends nothing: the job's page opens with the publish waiting on it.
    test::awaitTask(shell.respond({AlertAnswer::Publish{QStringLiteral("j1")}}, std::nullopt,
                                  AlertPlace::job(QStringLiteral("j1"))));
    EXPECT_EQ(island.model().publishing(), std::optional<QString>(QStringLiteral("j1")));
    EXPECT_TRUE(shell.chat().isShowing(AlertPlace::job(QStringLiteral("j1"))));
    EXPECT_TRUE(island.model().chatWindowVisible());

    // "Open" forgets it before the place opens.
    test::awaitTask(
        shell.respond({AlertAnswer::Open{AlertPlace::window(), std::nullopt}}, std::nullopt, AlertPlace::window()));
    EXPECT_EQ(island.model().publishing(), std::nullopt);
    EXPECT_TRUE(shell.chat().isShowingConversation());
    shell.aboutToQuit();
}

// The shell wires every box whole. Home and the conversation share the main tray, chips and
// all; a task's note box has a tray of its own, so what was attached on Home neither shows
// there nor goes with a note to the job.
TEST_F(AppShell, EachBoxIsWiredWholeAndATasksBoxHasItsOwnTray)
{
    IslandController::Parts controllerParts;
    controllerParts.settings = &settings;
    IslandController island(std::move(controllerParts));
    AppDelegate shell(
        {}, {.settings = settings, .feed = island.feed(), .loginItem = item, .island = &island, .tray = false});
    ChatWindow &chat = shell.chat();
    chat.setActiveQuestion([] { return true; });
    // Set before the window is opened, so the boxes must show the tray as it is and not only hear
    // of later changes. The path is only named; no file is written there.
    island.model().tray().setItems(
        {Attachment{Attachment::Kind::screenshot, home.filePath(QStringLiteral("screenshot-3fa94c.png"))}});
    const Job job = test::makeJob();
    island.feed().jobs().put(job);

    chat.open(std::nullopt, false);
    auto *conversation = qobject_cast<ConversationPage *>(chat.view()->conversationView());
    ASSERT_NE(conversation, nullptr);
    struct Box
    {
        const char *what;
        MessageBox *box;
        qsizetype chips;
    };
    QList<Box> boxes{{"home", chat.home()->box(), 1}, {"conversation", conversation->messageBox(), 1}};

    chat.open(job.id, false);
    auto *pane = qobject_cast<JobPane *>(chat.view()->shownPage());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return pane->taskPage() != nullptr; }));
    boxes.append({"task", pane->taskPage()->messageBox(), 0});

    // The task's page is the one in view, yet Home's and the conversation's boxes are checked in
    // the same state. The talk key being held has to reach boxes that aren't shown as well.
    for (const Box &b : boxes) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(b.box->chipRow()->chips().size(), b.chips);
        EXPECT_TRUE(b.box->sendSlot()->state().talk.present);
        EXPECT_FALSE(b.box->gauge()->isHidden());
        island.model().setListening(true);
        EXPECT_FALSE(b.box->sendSlot()->state().talk.enabled) << "the held talk key";
        island.model().setListening(false);
        EXPECT_TRUE(b.box->sendSlot()->state().talk.enabled);
    }
    EXPECT_EQ(island.model().tray().items().size(), 1) << "Home's attachment stays on Home";
    shell.aboutToQuit();
}

// "Report a Problem…" opens the form; without a browser the address goes to the clipboard and
// a message says so.
TEST_F(AppShell, AProblemReportWithoutABrowserIsCopiedAndSaysSo)
{
    QAction *report = nullptr;
    // Keeps an earlier match when a later line doesn't fit, and stays null if the menu lacks the
    // entry.
    for (QAction *action : delegate().tray().menu()->actions())
        report = action->text() == QStringLiteral("Report a Problem\u2026") ? action : report;
    ASSERT_NE(report, nullptr);
    // The clipboard outlives a single test, so it is emptied first; else its being empty after the
    // browser opened would say nothing about this report.
    QGuiApplication::clipboard()->clear();
    report->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(delegate().reportMessage(), nullptr);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    browser = false;
    report->trigger();
    ASSERT_EQ(opened.size(), 2);
    // Fully encoded, so that the pasted text is the very address that was to be opened, with
    // blanks and other signs escaped.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), opened.constLast().toString(QUrl::FullyEncoded));
    QMessageBox *message = delegate().reportMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isModal());
    EXPECT_EQ(message->text(),
              QStringLiteral("Talvo couldn't find a browser to open this address. It's copied: paste it into "
                             "a browser."));
    test::saveScreen(message, QStringLiteral("report-problem-no-browser"));
    message->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate().reportMessage(), nullptr);
}

TEST_F(AppShell, TheTraysUpdateCheckTellsItsOutcomeUnlessTheAboutPageDoes)
{
    test::FakeRunner appcast;
    // Each call replaces the answer. The body always names 0.1.0, the version said to be running;
    // the status alone decides whether the check succeeds.
    const auto serve = [&appcast](int status) {
        appcast.on("GET", "/appcast.xml",
                   test::FakeAnswer(status,
                                    "<rss xmlns:sparkle=\"s\"><channel><item><sparkle:shortVersionString>"
                                    "0.1.0</sparkle:shortVersionString><link>https://talvo.dev/0.1.0</link>"
                                    "</item></channel></rss>"));
    };
    Updater::Environment updates = Updater::systemEnvironment();
    updates.appcast = appcast.base(QStringLiteral("/appcast.xml"));
    updates.running = QStringLiteral("0.1.0");
    updates.replaced = [] { return false; };
    // The updater's own waits become a day long whatever it asks for, so no check of its own adds
    // to the count of told outcomes below. The cancellation still passes through, so a wait can be
    // ended.
    updates.sleep = [](std::chrono::milliseconds, CancellationToken cancel) { return sleepFor(24h, cancel); };
    IslandController::Parts controllerParts;
    controllerParts.settings = &settings;
    controllerParts.updates = updates;
    IslandController island(std::move(controllerParts));
    AppDelegate shell(
        {}, {.settings = settings, .feed = island.feed(), .loginItem = item, .island = &island, .tray = false});
    shell.chat().setActiveQuestion([] { return true; });
    QAction *check = nullptr;
    for (QAction *action : shell.tray().windowMenu())
        check = action->text() == QStringLiteral("Check for Updates\u2026") ? action : check;
    ASSERT_NE(check, nullptr);
    // Counts outcomes with or without a message. The waits below use the running total: 2, 3 and 4
    // stand for the second, third and fourth check.
    QSignalSpy told(&island.updater(), &Updater::told);
    const ThemeMessageFonts theme;

    serve(200);
    check->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return shell.updateMessage() != nullptr; }));
    QMessageBox *message = shell.updateMessage();
    EXPECT_FALSE(message->isModal());
    EXPECT_EQ(message->text(), QStringLiteral("Talvo 0.1.0 is the newest version."));
    expectTypeScale(*message);
    test::saveScreen(message, QStringLiteral("update-check-message"));

    // A second outcome replaces the first in the same message.
    serve(500);
    check->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return told.count() == 2; }));
    EXPECT_EQ(shell.updateMessage(), message);
    EXPECT_EQ(message->text(), QStringLiteral("Talvo couldn't check for updates: The update server answered 500."));
    test::saveScreen(message, QStringLiteral("update-check-failed"));
    message->close();
    EXPECT_EQ(shell.updateMessage(), nullptr);

    // A check that the tray did not start (the About page's button) brings no message.
    island.updater().checkNow();
    ASSERT_TRUE(test::waitUntil([&] { return told.count() == 3; }));
    test::spinFor(0ms); // the message answers the outcome as it is told; anything it queued runs
    EXPECT_EQ(shell.updateMessage(), nullptr);

    // The About page in view tells the outcome in place.
    serve(200);
    shell.chat().openSettings(SettingsPage::about);
    check->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return told.count() == 4; }));
    test::spinFor(0ms);
    EXPECT_EQ(shell.updateMessage(), nullptr);

    // Another settings page does not. The general page carries the voice and notification sections.
    shell.chat().openSettings(SettingsPage::general);
    QWidget *general = shell.chat().settingsView(SettingsPage::general);
    ASSERT_NE(general, nullptr);
    EXPECT_NE(general->findChild<VoiceSection *>(), nullptr);
    EXPECT_NE(general->findChild<NotificationsSection *>(), nullptr);
    check->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return shell.updateMessage() != nullptr; }));
    shell.aboutToQuit();
}

// The shell over a controller whose feed follows a loopback runner that holds a running task
// j1 with its follow-up j2, a task ready to publish and an archived one; the window active.
class WindowPaths : public AppShell
{
public:
    // The jobs are put in by applyListing(), not fetched, so the pages have them from the start.
    // The constructor ends with the window open, so a test can set the trail right away.
    WindowPaths()
    {
        IslandController::Parts controllerParts;
        controllerParts.settings = &settings;
        island = std::make_unique<IslandController>(std::move(controllerParts));
        RunnerFeed &followed = island->feed();
        followed.following().point(runner.base().toString(), false);
        Job running = test::makeJob(JobStatus::running);
        running.id = QStringLiteral("j1");
        running.title = QStringLiteral("Add the export button");
        Job next = test::makeJob(JobStatus::queued);
        next.id = QStringLiteral("j2");
        next.title = QStringLiteral("Test the export button");
        // Makes j2 appear under j1's follow-ups, which the walk from one task page to another
        // uses.
        next.followUpOf = running.id;
        Job ready = test::makeJob(JobStatus::done);
        ready.id = QStringLiteral("ready");
        ready.base = QStringLiteral("main");
        ready.commits = 2;
        ready.finished = QDateTime::currentDateTimeUtc();
        Job old = test::makeJob(JobStatus::done);
        old.id = QStringLiteral("old");
        old.title = QStringLiteral("Deploy the docs site");
        // Thirty days back puts it in the archive, while the other finished task, done just now,
        // stays out: the archive list is expected to hold one row.
        old.finished = QDateTime::currentDateTimeUtc().addDays(-30);
        followed.following().applyListing({running, next, ready, old});
        shell = std::make_unique<AppDelegate>(
            LaunchOptions{},
            AppDelegate::Parts{
                .settings = settings, .feed = followed, .loginItem = item, .island = island.get(), .tray = false});
        shell->chat().setActiveQuestion([] { return true; });
        shell->chat().open(std::nullopt, false);
    }
    // Runs while all members are still there. They then go in reverse: the shell, the controller
    // it points to, and last the runner that the feed follows.
    ~WindowPaths() override { shell->aboutToQuit(); }

    // Read instead of place(), which goes through delegate() and would build a second shell
    // without a controller.
    ChatState &state() { return shell->chat().state(); }
    ChatView &view() { return *qobject_cast<ChatView *>(shell->chat().view()); }
    // Lets queued page changes happen first. Null means that the page in view is of another type,
    // so callers check the result before use.
    template<typename Page>
    Page *shown()
    {
        QCoreApplication::processEvents();
        return qobject_cast<Page *>(view().shownPage());
    }
    // Null both when no task is in view and when the pane hasn't made its page yet.
    TaskPage *taskPage()
    {
        auto *pane = shown<JobPane>();
        return pane ? pane->taskPage() : nullptr;
    }

    test::FakeRunner runner;
    std::unique_ptr<IslandController> island;
    std::unique_ptr<AppDelegate> shell;
};

// Opening a task from a page adds it to the trail; Escape goes back to that page.
TEST_F(WindowPaths, ATaskOpenedFromAPageGoesBackToItOnEscape)
{
    using Step = WindowStep;
    const Step tasks = Step::groupOf(WorkType{WorkType::Kind::tasks});
    // Each place gives the trail to start from, the way a task is opened there, and the step that
    // must be added. For the archive, tasks and archived become tasks, archived and job old;
    // Escape takes off the last step only.
    struct Place
    {
        const char *name;
        WindowTrail from;
        std::function<void(WindowPaths &)> open;
        Step opened;
    };
    const QList<Place> places{
        {"group page", WindowTrail{{tasks}},
         [](WindowPaths &f) {
             auto *pane = f.shown<GroupPane>();
             ASSERT_TRUE(pane);
             pane->placeWidgets();
             auto *card = qobject_cast<QAbstractButton *>(pane->rowWidget(QStringLiteral("task/runner/j1")));
             ASSERT_TRUE(card);
             card->click();
         },
         Step::job(QStringLiteral("j1"))},
        {"archive", WindowTrail{{tasks, Step::archived()}},
         [](WindowPaths &f) {
             auto *pane = f.shown<ArchivePane>();
             ASSERT_TRUE(pane);
             ASSERT_TRUE(test::waitUntil([&] { return pane->list()->model()->rowCount() == 1; }));
             // The archive is opened by keyboard: Return acts on the current row, so the list gets
             // the focus and a current index first.
             pane->list()->setFocus();
             pane->list()->setCurrentIndex(pane->list()->model()->index(0, 0));
             QTest::keyClick(pane->list(), Qt::Key_Return);
         },
         Step::job(QStringLiteral("old"))},
        {"task page", WindowTrail{{Step::job(QStringLiteral("j1"))}},
         [](WindowPaths &f) {
             TaskPage *page = f.taskPage();
             ASSERT_TRUE(page);
             ASSERT_TRUE(test::waitUntil([&] { return page->sections()->followUpsSection()->isVisible(); }));
             auto *chip = page->sections()->followUpsSection()->findChild<ThreadTask *>();
             ASSERT_TRUE(chip);
             chip->click();
         },
         Step::job(QStringLiteral("j2"))},
        {"conversation", WindowTrail{{Step::talk()}},
         [](WindowPaths &f) {
             // A task's chip stands in a message that names the task, so Talvo is made to say one
             // with j1 in its jobs.
             Turn said;
             said.id = QStringLiteral("t1");
             said.who = Turn::Who::talvo;
             said.date = QDateTime::currentDateTimeUtc();
             said.text = QStringLiteral("On it.");
             said.jobs = QList<QString>{QStringLiteral("j1")};
             f.island->feed().conversation().applyTurn(said, TurnExtras{});
             auto *page = f.shown<ConversationPage>();
             ASSERT_TRUE(page);
             page->rebuildNow();
             MessageRow *row = nullptr;
             // row is set again at each try, so the pointer used after the wait is the one whose
             // chips were found.
             ASSERT_TRUE(test::waitUntil([&] { return (row = page->messageRow(said.id)) && !row->chips().isEmpty(); }));
             row->chips().constFirst()->click();
         },
         Step::job(QStringLiteral("j1"))},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        state().setTrail(place.from);
        place.open(*this);
        WindowTrail opened = place.from;
        opened.steps.append(place.opened);
        EXPECT_EQ(state().trail(), opened);
        QWidget *page = view().shownPage();
        QTest::keyClick(page, Qt::Key_Escape);
        EXPECT_EQ(state().trail(), place.from);
    }
}

// "Publish" on a notification opens the task's page with the sentence to sign; a click
// signs and sends it once, and the request is spent.
TEST_F(WindowPaths, PublishFromANotificationAsksOnTheTasksPage)
{
    settings.setValue(QStringLiteral("device.approval.127.0.0.1"), QStringLiteral("dev-1"));
    runner.on("GET", "/v1/jobs/ready/publish",
              test::FakeAnswer::json(200, R"({"action":"Open a pull request of 2 commits"})"));
    runner.on("POST", "/v1/jobs/ready/publish", test::FakeAnswer::json(200, R"({"url":"https://example.test/pr/1"})"));
    test::awaitTask(shell->respond({AlertAnswer::Publish{QStringLiteral("ready")}}, std::nullopt,
                                   AlertPlace::job(QStringLiteral("ready"))));
    EXPECT_EQ(state().trail(), WindowTrail{{WindowStep::job(QStringLiteral("ready"))}});
    TaskPage *page = taskPage();
    ASSERT_TRUE(page);
    PublishControls *controls = page->sections()->publishControls();
    ASSERT_TRUE(test::waitUntil([&] { return controls->sentenceLabel()->isVisible(); }));
    EXPECT_EQ(controls->sentenceLabel()->text(), QStringLiteral("Open a pull request of 2 commits"));
    // The request is gone from the model once the page has taken it up, so it can't be answered a
    // second time by another showing.
    EXPECT_EQ(island->model().publishing(), std::nullopt);
    EXPECT_EQ(runner.count("POST", "/v1/jobs/ready/publish"), 0) << "nothing is signed before the click";

    controls->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return runner.count("POST", "/v1/jobs/ready/publish") == 1; }));
    // Read right after the POST is counted, while it is the last request. It carries the sentence
    // word for word as the runner gave it and as the page showed it, so what is signed is what was
    // read.
    const QJsonObject approval = QJsonDocument::fromJson(runner.requests().constLast().body).object();
    EXPECT_EQ(approval.value(QStringLiteral("action")).toString(), QStringLiteral("Open a pull request of 2 commits"));
    EXPECT_FALSE(approval.value(QStringLiteral("signature")).toString().isEmpty());
    // The page's controls are back once the publishing has ended; a second signing sent on the
    // first's answer has come by then.
    ASSERT_TRUE(test::waitUntil([&] { return controls->publishButton()->isEnabled(); }));
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("POST", "/v1/jobs/ready/publish"), 1);
    EXPECT_EQ(runner.count("GET", "/v1/jobs/ready/publish"), 1);
}

// A note to a task that a conversation started is answered there: the window moves on to
// the conversation. A note to any other task stays on its page. The runner answers a note
// with another job (a follow-up): what decides is the job whose page took the note.
TEST_F(WindowPaths, ANoteToAConversationsTaskMovesOnToTheConversation)
{
    Turn said;
    said.id = QStringLiteral("t1");
    said.who = Turn::Who::talvo;
    said.date = QDateTime::currentDateTimeUtc();
    said.text = QStringLiteral("On it.");
    // This turn is what makes j1 a conversation's task. Neither old nor j1-next is named in one.
    said.jobs = QList<QString>{QStringLiteral("j1")};
    island->feed().conversation().applyTurn(said, TurnExtras{});
    // The two rows part the page from the answer. In the first the page's job is the
    // conversation's and the answer's isn't, and the window moves; in the second it is the other
    // way round, and the window stays.
    const struct
    {
        QString page;
        QString answered;
        bool moves;
    } cases[] = {
        {QStringLiteral("j1"), QStringLiteral("j1-next"), true},
        {QStringLiteral("old"), QStringLiteral("j1"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        Job told = test::makeJob(JobStatus::queued);
        told.id = c.answered;
        told.followUpOf = c.page;
        runner.on("POST", "/v1/jobs/" + c.page.toLatin1() + "/messages",
                  test::FakeAnswer::json(200, QJsonDocument(toJson(told).toObject()).toJson(QJsonDocument::Compact)));
        const WindowTrail from{{WindowStep::job(c.page)}};
        state().setTrail(from);
        // Moving on to the conversation may close the task page, so it is held weakly.
        QPointer<TaskPage> page = taskPage();
        ASSERT_TRUE(page);
        page->messageBox()->setText(QStringLiteral("Use the blue icon"));
        Q_EMIT page->messageBox()->sendRequested();
        ASSERT_TRUE(test::waitUntil([&] { return !page || page->messageBox()->text().isEmpty(); }));
        EXPECT_EQ(runner.count("POST", "/v1/jobs/" + c.page.toLatin1() + "/messages"), 1);
        // Lets a move that is still queued happen, so that staying on the page is more than a move
        // not yet made.
        QCoreApplication::processEvents();
        if (c.moves) {
            EXPECT_EQ(state().trail(), (WindowTrail{{WindowStep::job(c.page), WindowStep::talk()}}));
            EXPECT_NE(shown<ConversationPage>(), nullptr);
        } else {
            EXPECT_EQ(state().trail(), from);
        }
    }
}

// What a turn names and the feed lacks (a task, an artifact) is asked for each time the
// conversation shows, until the runner has answered it: a failure hides it only until the
// page shows again. A look-up still on its way when the page goes is let go.
TEST_F(WindowPaths, WhatATurnLacksIsAskedForEachTimeTheConversationShows)
{
    const QByteArray artifactPath = "/v1/artifacts/report";
    const QByteArray jobPath = "/v1/jobs/lost";
    runner.on("GET", artifactPath, test::FakeAnswer::json(500, R"({"error":"Busy."})"));
    runner.on("GET", jobPath, test::FakeAnswer::json(500, R"({"error":"Busy."})"));
    // Applies a turn that names version 1 of an artifact and, if given, a job. Neither is put in
    // the feed, so showing the turn has to look them up.
    const auto say = [this](const QString &id, const QString &artifact, std::optional<QString> job) {
        Turn said;
        said.id = id;
        said.who = Turn::Who::talvo;
        said.date = QDateTime::currentDateTimeUtc();
        said.text = QStringLiteral("Here is the report.");
        if (job)
            said.jobs = QList<QString>{*job};
        TurnExtras extras;
        extras.artifacts = QList<ArtifactRef>{{artifact, 1}};
        island->feed().conversation().applyTurn(said, extras);
    };
    say(QStringLiteral("t1"), QStringLiteral("report"), QStringLiteral("lost"));
    const auto show = [this] {
        state().setTrail(WindowTrail{{WindowStep::talk()}});
        auto *page = shown<ConversationPage>();
        return page && test::waitUntil([&] { return page->isVisible(); });
    };
    // The page is taken before the trail changes, so that the one being left is the one whose
    // hiding is waited for.
    const auto goHome = [this] {
        QWidget *page = view().conversationView();
        state().setTrail(WindowTrail{});
        return test::waitUntil([&] { return !page->isVisible(); });
    };
    // Each showing's failures have come back, and its fetches have ended, before the page goes:
    // a look-up of a job still on its way is not asked for twice at once, and whatever a
    // fetch sends after awaiting something has been sent by then.
    const auto failed = [&] { return runner.isEveryClientGone(artifactPath) && runner.isEveryClientGone(jobPath); };
    // False while the row isn't there, so a page that hasn't built its rows yet doesn't count as
    // done.
    const auto fetched = [this] {
        const auto *page = qobject_cast<ConversationPage *>(view().conversationView());
        const MessageRow *row = page ? page->messageRow(QStringLiteral("t1")) : nullptr;
        return row && !row->isFetching();
    };
    // The counts are exact: one request for each path in the first showing, two in all by the
    // second. A repeat within a showing would push a count past the number, and the wait could
    // then run out.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        ASSERT_TRUE(show());
        ASSERT_TRUE(test::waitUntil([&] {
            return runner.count("GET", artifactPath) == showing && runner.count("GET", jobPath) == showing && failed()
                && fetched();
        }));
        ASSERT_TRUE(goHome());
    }
    ASSERT_TRUE(runner.passLaterRequest());
    EXPECT_EQ(runner.count("GET", artifactPath), 2) << "nothing is asked while the page is away";
    EXPECT_EQ(runner.count("GET", jobPath), 2);

    runner.on("GET", artifactPath,
              test::FakeAnswer::json(200,
                                     R"({"id":"report","title":"Quarterly report","kind":"pdf",)"
                                     R"("versions":[{"version":1,"files":["report.pdf"]}]})"));
    Job lost = test::makeJob(JobStatus::done);
    lost.id = QStringLiteral("lost");
    runner.on("GET", jobPath,
              test::FakeAnswer::json(200, QJsonDocument(toJson(lost).toObject()).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(show());
    auto *page = shown<ConversationPage>();
    ASSERT_TRUE(test::waitUntil([&] {
        const MessageRow *row = page->messageRow(QStringLiteral("t1"));
        return row && row->chips().size() == 1 && row->artifactCards().size() == 1
            && row->artifactCards().constFirst()->title() == u"Quarterly report";
    }));
    ASSERT_TRUE(goHome());
    ASSERT_TRUE(show());
    ASSERT_TRUE(test::waitUntil(fetched)) << "the showing's fetches end";
    ASSERT_TRUE(runner.passLaterRequest());
    // Three is the two failed showings and the one that was answered; the showing after it added
    // none.
    EXPECT_EQ(runner.count("GET", artifactPath), 3) << "an answered look-up is not asked again";
    EXPECT_EQ(runner.count("GET", jobPath), 3);

    // Never answered, so the look-up is sure to be under way when the page goes.
    runner.on("GET", "/v1/artifacts/slow", test::FakeAnswer::never());
    say(QStringLiteral("t2"), QStringLiteral("slow"), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return runner.count("GET", "/v1/artifacts/slow") == 1; }));
    qsizetype asked = 0;
    // Finds the request's place among all those recorded, as isClientGone() is asked by index. The
    // loop ends because the count above has shown that the request is there.
    while (runner.requests().at(asked).target != "/v1/artifacts/slow")
        ++asked;
    ASSERT_TRUE(goHome());
    EXPECT_TRUE(test::waitUntil([&] { return runner.isClientGone(asked); })) << "the look-up was let go";
}

// "Show Talvo Your Screen…" opens the window on the conversation once the pick is over.
TEST_F(WindowPaths, ShowingTheScreenOpensTheConversationAfterThePick)
{
    // Empty until the pick runs, so the final check fails both when the window was open and when
    // the pick was never reached.
    std::optional<bool> openWhilePicking;
    Tray::Screens screens;
    screens.freeze = []() -> QCoro::Task<QList<ScreenFrame>> {
        ScreenFrame frame;
        frame.geometry = QRect(0, 0, 64, 48);
        frame.image = QImage(64, 48, QImage::Format_ARGB32);
        frame.image.fill(Qt::gray);
        co_return QList<ScreenFrame>{frame};
    };
    screens.thaw = [] {};
    screens.pick = [this, &openWhilePicking](QList<ScreenFrame>) -> QCoro::Task<std::optional<ScreenPick>> {
        openWhilePicking = shell->chat().isOpen();
        // Nothing was picked, as when the user gives up. The conversation opens all the same.
        co_return std::nullopt;
    };
    island->model().tray().setScreens(std::move(screens));
    // Settings is left as the last page, so the conversation at the end can't just be the page the
    // window had before.
    shell->chat().openSettings(SettingsPage::general);
    shell->chat().window()->hide();
    ASSERT_FALSE(shell->chat().isOpen());

    QAction *show = nullptr;
    for (QAction *action : shell->tray().menu()->actions()) {
        if (action->text() == u"Show Talvo Your Screen\u2026")
            show = action;
    }
    ASSERT_TRUE(show);
    show->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return shell->chat().isOpen(); }));
    EXPECT_EQ(openWhilePicking, std::optional<bool>(false)) << "the window stays away while the screen is picked";
    // The trail holds only the conversation: the settings step from before is not below it.
    EXPECT_EQ(state().trail(), WindowTrail{{WindowStep::talk()}});
}

} // namespace
} // namespace talvo
