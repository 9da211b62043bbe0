#include "ui/window/chatwindow.h"

#include "ui/design/palette.h"
#include "ui/design/talvomark.h"
#include "ui/uiversion.h"
#include "ui/window/homeview.h"

#include <QVBoxLayout>
#include <QWidget>

namespace talvo {

ChatWindow::ChatWindow(RunnerFeed &feed, QObject *parent) : QObject(parent), m_feed(feed) { }

ChatWindow::~ChatWindow()
{
    delete m_window;
}

void ChatWindow::makeWindow()
{
    auto *window = new QWidget;
    window->setWindowTitle(QString::fromLatin1(ui::applicationDisplayName));
    window->setWindowIcon(talvoIcon());
    window->setMinimumSize(560, 420);
    window->resize(960, 680);
    window->setAutoFillBackground(true);
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, Palette::window);
    window->setPalette(colours);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = new HomeView(m_feed);
    layout->addWidget(m_home);
    m_window = window;
}

void ChatWindow::showWindow()
{
    if (!m_window)
        makeWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace talvo
