#include "core/feed/runnerfeed.h"
#include "support/screens.h"
#include "ui/window/chatwindow.h"
#include "ui/window/homeview.h"

#include <QApplication>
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

} // namespace
} // namespace talvo
