#pragma once

// The owner of the first-launch window. At launch it decides whether the window shows: a
// new user sees it at the greeting at once; a returning user sees it only at a step still
// needed, once the engine has had up to five seconds to come up. The menu opens it at the
// greeting any time. Its closing, unless the application is quitting, leads on to the main
// window through `closed`.

#include "core/app/firstlaunchmodel.h"
#include "core/app/firstlaunchstep.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace talvo {

class FirstLaunchWindow;
class RunnerFeed;
class RunnerLoginItem;
class Settings;
class TalkKey;
class Voice;

class FirstLaunch : public QObject
{
    Q_OBJECT
public:
    using Step = FirstLaunchStep;

    // What the window works with; without a voice the owner makes one of its own.
    struct Parts
    {
        RunnerFeed &feed;
        Settings &settings;
        RunnerLoginItem &loginItem;
        Voice *voice = nullptr;
        TalkKey *talkKey = nullptr;
        FirstLaunchModel::Sleep sleep; // none: real sleeps
    };

    explicit FirstLaunch(Parts parts, QObject *parent = nullptr);
    ~FirstLaunch() override;

    // Called when the window closes, unless the application is quitting.
    void setClosed(std::function<void()> closed) { m_closed = std::move(closed); }

    QWidget *window() const { return m_window; }
    FirstLaunchWindow *firstLaunchWindow() const;
    bool isShowing() const { return m_window && m_window->isVisible(); }
    // While showIfNeeded looks for a missing step.
    bool starting() const { return m_starting; }

    // Whether its window is up when it returns.
    virtual QCoro::Task<bool> showIfNeeded();
    // Brings the window forward; without one, builds it at `step`. `adoptsLogins`: the
    // window uses the agents' own logins for agents without an account.
    void open(Step step, bool adoptsLogins);
    // The application is quitting or the session ends: a window closing now leads nowhere.
    void setQuitting() { m_quitting = true; }

protected:
    void setWindow(QWidget *window) { m_window = window; }
    void setStarting(bool starting) { m_starting = starting; }
    // The window has closed.
    void closed();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    Parts m_parts;
    std::unique_ptr<Voice> m_ownVoice;
    std::function<void()> m_closed;
    QPointer<QWidget> m_window;
    bool m_starting = false;
    bool m_quitting = false;
};

} // namespace talvo
