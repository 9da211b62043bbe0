#pragma once

// The owner of the main window: it makes the window the first time it is shown, on its
// home page.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace talvo {

class HomeView;
class RunnerFeed;

class ChatWindow : public QObject
{
    Q_OBJECT
public:
    explicit ChatWindow(RunnerFeed &feed, QObject *parent = nullptr);
    ~ChatWindow() override;

    // None until the window is first shown.
    QWidget *window() const { return m_window; }
    HomeView *home() const { return m_home; }

    // Shows the window, making it on first use, and brings it to the front.
    void showWindow();

private:
    void makeWindow();

    RunnerFeed &m_feed;
    QPointer<QWidget> m_window;
    HomeView *m_home = nullptr;
};

} // namespace talvo
