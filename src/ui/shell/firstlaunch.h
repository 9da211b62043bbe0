#pragma once

// The owner of the first-launch window. Its steps are not built yet: it shows nothing,
// stores nothing, and answers that it showed nothing, so the launch goes on to the main
// window. The launch and the menu already talk to it as they will to the real one.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace talvo {

class FirstLaunch : public QObject
{
    Q_OBJECT
public:
    enum class Step { hello, talk, agents, github };

    explicit FirstLaunch(QObject *parent = nullptr);
    ~FirstLaunch() override = default;

    // Called when the window closes.
    void setClosed(std::function<void()> closed) { m_closed = std::move(closed); }

    QWidget *window() const { return m_window; }
    bool isShowing() const { return m_window && m_window->isVisible(); }
    // While showIfNeeded looks for a missing step.
    bool starting() const { return m_starting; }

    // Whether it showed its window.
    virtual QCoro::Task<bool> showIfNeeded();
    // Brings the window forward at `step`; `fromStart` begins again after a finished run.
    void open(Step step, bool fromStart);

protected:
    void setWindow(QWidget *window) { m_window = window; }
    void setStarting(bool starting) { m_starting = starting; }
    // The window has closed.
    void closed()
    {
        if (m_closed)
            m_closed();
    }

private:
    std::function<void()> m_closed;
    QPointer<QWidget> m_window;
    bool m_starting = false;
};

} // namespace talvo
