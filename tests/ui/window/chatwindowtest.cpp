/*
 * Checks how a ChatWindow comes into view under its splash, what it says while the runner can't be
 * reached, and how its menu and settings pages open. FakeCharacterWindow puts a fake page host
 * under the character, so a test decides when the character turns ready, which in turn ends a
 * splash or makes one needless. The window is made when first shown, so the conversation view, the
 * character maker and the answer about opacity are set before that. Reduce motion is one switch
 * for the whole process, and a test that turns it on turns it off again.
 */
#include "ui/window/chatwindow.h"
#include "core/feed/runnerfeed.h"
#include "core/models/feedmodels.h"
#include "core/platform/reducemotion.h"
#include "core/platform/settings.h"
#include "support/awaittask.h"
#include "support/feedviewfixture.h"
#include "support/screens.h"
#include "support/thiscomputer.h"
#include "ui/character/fakepagehost.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/controlbutton.h"
#include "ui/design/pointerwatch.h"
#include "ui/design/splashmark.h"
#include "ui/pages/home/homeview.h"
#include "ui/pages/home/onstage.h"
#include "ui/settings/spotlit.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace talvo {
namespace {

// The conversation page the shell would hand in, plain here.
QWidget *plainConversation(ChatState &) { return new QLabel(QStringLiteral("Conversation")); }

TEST(ChatWindow, TheHomePageSaysWhyTheRunnerIsOfflineOnlyWhileItIs)
{
    test::FeedViewFixture feed;
    ChatWindow chat(feed.view());
    chat.setConversationView(plainConversation);
    EXPECT_EQ(chat.window(), nullptr); // made when first shown
    chat.showWindow();
    ASSERT_NE(chat.window(), nullptr);
    EXPECT_TRUE(chat.window()->isVisible());

    const QString sentence = QStringLiteral("Talvo can't reach the runner on this computer. Is talvid running?");
    feed.setRunner(RunnerConnection::offline(sentence));
    EXPECT_EQ(chat.home()->offlineSentence(), sentence);
    test::saveScreen(chat.window(), QStringLiteral("window-offline"));

    feed.setRunner(RunnerConnection::live());
    EXPECT_TRUE(chat.home()->offlineSentence().isEmpty());

    QWidget *first = chat.window();
    chat.showWindow();
    EXPECT_EQ(chat.window(), first); // one window, shown again

    // The character's page takes the mark's place once it is ready.
    ASSERT_TRUE(test::waitUntil([&] { return chat.character().isReady(); }, std::chrono::seconds(60)));
    auto *stage = chat.home()->findChild<OnStage *>();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->showsPage());
    EXPECT_TRUE(stage->watch()->isShowing());
    // Pausing the character shows from outside through the stage's watch, which stops reporting it
    // as showing though the window stays open.
    chat.character().setPaused(true);
    EXPECT_FALSE(stage->watch()->isShowing());
    chat.character().setPaused(false);
    test::spinFor(std::chrono::milliseconds(400));
    test::saveScreen(chat.window(), QStringLiteral("window-character"));
}

TEST(ChatWindow, WithNoRunnerListeningTheWindowSaysSoInsteadOfStayingEmpty)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.ini")));
    // Listening without naming a port lets the system choose a free one. Leaving the block below
    // closes the probe, so the number stays known while nothing listens on it, and a connection to
    // it is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    settings.setValue(QStringLiteral("runnerOnThisMac"), false);
    settings.setValue(QStringLiteral("runnerURL"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    test::ThisComputer computer(settings);
    // The objects from here on are built over the ones above them. Locals go in reverse order, so
    // the window is destroyed first and the settings outlive the feed.
    RunnerFeed feed(computer.checks, computer.device, nullptr, &settings);
    FeedModels models(feed.view());
    ChatWindow chat(models.view());
    chat.setConversationView(plainConversation);
    chat.showWindow();
    feed.start();
    EXPECT_TRUE(test::waitUntil([&] { return !chat.home()->offlineSentence().isEmpty(); }));
    EXPECT_EQ(chat.home()->offlineSentence(), feed.state().runner.connection.problem);
}

// A window whose character lives in a fake page host; `ready` as told.
struct FakeCharacterWindow
{
    test::FeedViewFixture feed;
    ChatWindow chat{feed.view()};
    // Null until the character maker has run. The character owns the host through its unique_ptr,
    // so this pointer must not be deleted here or used once the character is gone.
    test::FakePageHost *host = nullptr;

    explicit FakeCharacterWindow(bool withView = false)
    {
        chat.setConversationView(plainConversation);
        // The maker is called later, when the character is first wanted. It holds this, so the
        // struct has to stay where it was built; withView is copied because the constructor's
        // parameter is gone by then.
        chat.setCharacterMaker([this, withView] {
            host = new test::FakePageHost;
            if (withView)
                host->giveView();
            return std::make_unique<TalvoCharacter>(QStringLiteral("embed&size=1.23"),
                                                    std::unique_ptr<CharacterPageHost>(host));
        });
    }

    // Posts the message that makes the character ready. The host must exist by now, so a test
    // first calls showWindow or asks for the character.
    void makeReady() { host->events().post(QJsonObject{{QStringLiteral("talvo"), QStringLiteral("ready")}}); }
};

TEST(ChatWindow, ANewWindowWaitsUnseenUnderTheSplashUntilItEnds)
{
    FakeCharacterWindow w;
    w.chat.showWindow();
    ASSERT_NE(w.chat.splash(), nullptr);
    EXPECT_EQ(w.chat.window()->windowOpacity(), 0.0);
    EXPECT_EQ(w.host->record().loads.first().query(), QStringLiteral("embed&size=1.23"));
    auto *card = w.chat.splash()->findChild<SplashMark *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(w.chat.splash()->width(), SplashMark::cardWidth);
    const QRect screen = w.chat.splash()->screen()->availableGeometry();
    // Two pixels of slack cover rounding, one for each axis: on a screen 1920 wide the centre is
    // at 959, while a card 401 wide has its centre at 959 or 960, depending on whether it starts
    // at 759 or 760.
    EXPECT_LE((w.chat.splash()->frameGeometry().center() - screen.center()).manhattanLength(), 2);

    // The window under its splash, as one picture on a desktop.
    QImage under = w.chat.window()->grab().toImage().scaled(660, 467, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage over = w.chat.splash()->grab().toImage();
    // The scaled window is at most 660 by 467 and is drawn at 30, 26, so it ends at 690, 493 and
    // leaves 30 pixels at the right and 27 below.
    QPixmap picture(720, 520);
    picture.fill(QColor(40, 44, 52));
    {
        QPainter painter(&picture);
        // grab() paints the widget itself, so the window comes out in full although its window
        // opacity is 0. The faint look is made here, for the picture.
        painter.setOpacity(0.35);
        painter.drawImage(30, 26, under);
        painter.setOpacity(1);
        painter.drawImage((720 - over.width()) / 2, (520 - over.height()) / 2, over);
    }
    QLabel both;
    both.setPixmap(picture);
    both.resize(picture.size());
    test::saveScreen(&both, QStringLiteral("window-splash"));

    // A second showing closes the splash and shows the window whole.
    w.chat.showWindow();
    EXPECT_EQ(w.chat.splash(), nullptr);
    EXPECT_EQ(w.chat.window()->windowOpacity(), 1.0);
    w.chat.dismissSplash(true, false); // no splash: nothing happens
}

TEST(ChatWindow, TheSplashEndsTwoSecondsInAndFadesTheWindowOrShowsItAtOnceWithReduceMotion)
{
    for (bool reduce : {false, true}) {
        FakeCharacterWindow w;
        QElapsedTimer shown;
        shown.start();
        w.chat.showWindow();
        ASSERT_NE(w.chat.splash(), nullptr);
        // Set after the splash is up and before it ends: whether to fade is settled at its end, so
        // the setting in force then is what counts.
        ReduceMotion::shared().setOn(reduce);
        w.makeReady();
        ASSERT_TRUE(test::waitUntil([&] { return w.chat.splash() == nullptr; }));
        // Ready early still shows the card for 2 s: a busy machine only ends it later.
        EXPECT_GE(shown.elapsed(), 1500);
        ReduceMotion::shared().setOn(false);
        if (reduce) {
            EXPECT_EQ(w.chat.window()->windowOpacity(), 1.0);
        } else {
            // Read right after the splash went, while the fade is still on its way up. It then has
            // to land on exactly 1.0, not merely near it.
            EXPECT_LT(w.chat.window()->windowOpacity(), 1.0);
            EXPECT_TRUE(test::waitUntil([&] { return w.chat.window()->windowOpacity() == 1.0; }));
        }
    }
}

TEST(ChatWindow, TheLaunchSplashComesAloneAndCoversTheWindowMadeBehindIt)
{
    FakeCharacterWindow w;
    w.chat.showSplash();
    QWidget *panel = w.chat.splash();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(w.host, nullptr) << "no character, so no web engine, before the first frame";
    EXPECT_EQ(w.chat.window(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return w.chat.isSplashDrawn(); }));

    w.chat.showWindow();
    EXPECT_EQ(w.chat.splash(), panel) << "the same card covers the new window";
    ASSERT_NE(w.host, nullptr);
    EXPECT_EQ(w.chat.window()->windowOpacity(), 0.0);
    // The card follows the character made after it: ready, it ends and reveals the window.
    ReduceMotion::shared().setOn(true);
    w.makeReady();
    ASSERT_TRUE(test::waitUntil([&] { return w.chat.splash() == nullptr; }));
    ReduceMotion::shared().setOn(false);
    EXPECT_EQ(w.chat.window()->windowOpacity(), 1.0);
}

TEST(ChatWindow, AReadyCharacterShowsItsWindowWithoutASplash)
{
    FakeCharacterWindow w;
    // Asking for the character runs the maker without making a window, so there is a host for
    // makeReady to post to.
    w.chat.character();
    w.makeReady();
    w.chat.showWindow();
    EXPECT_EQ(w.chat.splash(), nullptr);
    EXPECT_EQ(w.chat.window()->windowOpacity(), 1.0);
}

TEST(ChatWindow, TheCharactersPageHoldsItsWholeDrawingOnEveryStage)
{
    FakeCharacterWindow w(true);
    OnStage stage(&w.chat.character());
    QWidget *page = w.chat.character().view();
    ASSERT_NE(page, nullptr);
    // The home stage, the stage beside a decision, and one with room to spare.
    for (const QSize size : {OnStage::stageSize, QSize(200, 150), QSize(600, 500)}) {
        SCOPED_TRACE(size.height());
        stage.setFixedSize(size);
        stage.show();
        QCoreApplication::processEvents();
        const qreal zoom = page->property("zoomFactor").toReal();
        EXPECT_EQ(page->geometry(), stage.rect());
        EXPECT_LE(OnStage::drawingRoom.width() * zoom, size.width());
        EXPECT_LE(OnStage::drawingRoom.height() * zoom, size.height());
        EXPECT_LE(zoom, 1.0) << "never drawn larger than its own size";
        // The lower bound also catches a missing property: an unset zoomFactor converts to 0 and
        // would pass the upper bounds above.
        EXPECT_GT(zoom, 0.6);
    }
}

// Notes how many times the window had painted when the splash went.
struct FirstFrameWatch : QObject
{
    QWidget *window = nullptr;
    int paints = 0;
    // Empty until the splash hides, which keeps a splash still up apart from one that went after 0
    // paints.
    std::optional<int> paintsWhenSplashWent;

    // One filter sits on both the window and the splash and tells them apart by address. Paints
    // are counted on the window, and the other's first hide notes the count so far: after two
    // paints and a hide it holds 2, and a later hide leaves it alone.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Paint)
            ++paints;
        else if (watched != window && event->type() == QEvent::Hide && !paintsWhenSplashWent)
            paintsWhenSplashWent = paints;
        return false;
    }
};

TEST(ChatWindow, AWindowInViewAtOnceKeepsTheLaunchSplashUntilItsFirstFrameIsDrawn)
{
    // Without a compositor the window is in view as soon as it shows, and a window whose
    // character is ready needs no cover: neither gets a splash of its own. The launch's card
    // stays over it until its first frame is drawn (till then the desktop shows it empty), and
    // not for the character.
    struct Case
    {
        const char *name;
        bool compositor;
        bool launched;
    };
    for (const Case &c : {Case{"no compositor, no splash before", false, false},
                          Case{"no compositor, after the launch's splash", false, true},
                          Case{"a ready character, after the launch's splash", true, true}}) {
        SCOPED_TRACE(c.name);
        // Declared before the window so that it is destroyed after it: the window and the splash
        // send it events until they go.
        FirstFrameWatch watch;
        FakeCharacterWindow w;
        w.chat.setOpacityQuestion([c] { return c.compositor; });
        if (c.compositor) {
            w.chat.character();
            w.makeReady();
        }
        if (c.launched) {
            w.chat.showSplash();
            ASSERT_NE(w.chat.splash(), nullptr);
            w.chat.splash()->installEventFilter(&watch);
        }
        // Connected before showWindow, where the window is made, so that the filter is in place
        // before the first paint can arrive.
        QObject::connect(&w.chat, &ChatWindow::windowMade, &watch, [&watch](QWidget *window) {
            watch.window = window;
            window->installEventFilter(&watch);
        });
        w.chat.showWindow();
        EXPECT_EQ(w.chat.window()->windowOpacity(), 1.0);
        EXPECT_TRUE(w.chat.window()->isVisible());
        EXPECT_EQ(w.chat.splash() != nullptr, c.launched);
        // Both conditions are needed: in the case without a launch the splash is null from the
        // start, and the wait would end before any paint.
        ASSERT_TRUE(test::waitUntil([&] { return w.chat.splash() == nullptr && watch.paints > 0; }));
        if (c.launched) {
            ASSERT_TRUE(watch.paintsWhenSplashWent.has_value());
            EXPECT_GT(*watch.paintsWhenSplashWent, 0) << "the splash went before the window was drawn";
        }
        EXPECT_EQ(w.chat.character().isReady(), c.compositor) << "the window does not wait for the character";
    }
}

// The window's menu button is a control like the title bar's: Tab reaches it and draws its
// ring, and it opens the window's menu.
TEST(ChatWindow, TheMenuButtonTakesTheKeyboardsFocusWithItsRing)
{
    FakeCharacterWindow w;
    QAction settings(QStringLiteral("Settings\u2026"));
    w.chat.setMenuActions({&settings});
    w.chat.setOpacityQuestion([] { return false; });
    w.chat.showWindow();
    w.chat.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.chat.window()));
    auto *button = qobject_cast<ControlButton *>(w.chat.menuButton());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(button->spokenName(), QStringLiteral("Menu"));
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->showsFocusRing());
    test::saveScreen(button, QStringLiteral("window-menu-button-focus"));
    QTest::keyClick(button, Qt::Key_Space);
    // The key click has returned and the menu is still open, so opening it must not block in an
    // event loop of its own.
    ASSERT_NE(w.chat.windowMenu(), nullptr);
    EXPECT_TRUE(w.chat.windowMenu()->isVisible());
    EXPECT_EQ(w.chat.windowMenu()->actions(), QList<QAction *>{&settings});
    w.chat.windowMenu()->hide();
}

// A settings page the shell hands in is made when its page opens, afresh each time; a
// spotlight on one of its rows scrolls that row into view.
TEST(ChatWindow, ASettingsPageViewIsMadeEachTimeItOpensAndScrolledToItsSpotlight)
{
    FakeCharacterWindow w;
    w.chat.character();
    w.makeReady();
    int made = 0;
    QPointer<Spotlit> row;
    w.chat.setSettingsView(SettingsPage::runner, [&](ChatState &) {
        ++made;
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *filler = new QWidget;
        // The height pushes the row below out of view, so that the spotlight has something to
        // scroll.
        filler->setFixedHeight(2000);
        column->addWidget(filler);
        row = new Spotlit(SettingsSpotlight::pairDevice, new QLabel(QStringLiteral("Pair")));
        column->addWidget(row);
        return page;
    });
    w.chat.openSettings(SettingsPage::general);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(w.chat.settingsView(SettingsPage::runner), nullptr);

    w.chat.openSettings(SettingsPage::runner, SettingsSpotlight::pairDevice);
    ASSERT_EQ(made, 1);
    ASSERT_NE(w.chat.settingsView(SettingsPage::runner), nullptr);
    EXPECT_TRUE(w.chat.settingsView(SettingsPage::runner)->isVisible());
    EXPECT_EQ(w.chat.state().spotlight(), SettingsSpotlight::pairDevice);
    QScrollArea *area = nullptr;
    for (QWidget *up = row; up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    ASSERT_NE(area, nullptr);
    // The row, last on the page, is scrolled as far towards the middle as the page goes.
    ASSERT_TRUE(test::waitUntil([&] {
        // The row's middle in the viewport's coordinates: a row 40 high at y 460 gives 480, which
        // is in view when the viewport is 500 high. The scroll bar must stand at its end as well.
        const int middle = row->mapTo(area->viewport(), QPoint(0, row->height() / 2)).y();
        return middle > 0 && middle < area->viewport()->height()
            && area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum();
    }));

    // Going to another page and back makes a second view. It is opened without a spotlight this
    // time, and the earlier one must not linger.
    w.chat.openSettings(SettingsPage::sphere);
    w.chat.openSettings(SettingsPage::runner);
    EXPECT_EQ(made, 2) << "a page's state lasts only while it shows";
    EXPECT_EQ(w.chat.state().spotlight(), std::nullopt);
}

} // namespace
} // namespace talvo
