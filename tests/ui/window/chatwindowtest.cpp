#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "support/awaittask.h"
#include "support/screens.h"
#include "ui/window/chatwindow.h"
#include "ui/window/homeview.h"

#include <QApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(ChatWindow, TheHomePageSaysWhyTheRunnerIsOfflineOnlyWhileItIs)
{
    RunnerFeed feed;
    ChatWindow chat(feed);
    EXPECT_EQ(chat.window(), nullptr); // made when first shown
    chat.showWindow();
    ASSERT_NE(chat.window(), nullptr);
    EXPECT_TRUE(chat.window()->isVisible());

    const QString sentence = QStringLiteral("Talvo can't reach the runner on this computer. Is talvid running?");
    feed.setConnection(RunnerConnection::offline(sentence));
    EXPECT_EQ(chat.home()->offlineSentence(), sentence);
    test::saveScreen(chat.window(), QStringLiteral("window-offline"));

    feed.setConnection(RunnerConnection::live());
    EXPECT_TRUE(chat.home()->offlineSentence().isEmpty());

    QWidget *first = chat.window();
    chat.showWindow();
    EXPECT_EQ(chat.window(), first); // one window, shown again
}

TEST(ChatWindow, WithNoRunnerListeningTheWindowSaysSoInsteadOfStayingEmpty)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.ini")));
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    settings.setValue(QStringLiteral("runnerOnThisMac"), false);
    settings.setValue(QStringLiteral("runnerURL"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    RunnerFeed feed(nullptr, &settings);
    ChatWindow chat(feed);
    chat.showWindow();
    feed.start();
    EXPECT_TRUE(test::waitUntil([&] { return !chat.home()->offlineSentence().isEmpty(); }));
    EXPECT_EQ(chat.home()->offlineSentence(), feed.connection().problem);
}

} // namespace
} // namespace talvo
