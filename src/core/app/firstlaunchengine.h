#pragma once

// The first-launch window's notice while the engine is not live: why it isn't there yet,
// and "Try Again". The sentence is worked out when an input changes (the connection, the
// login item, the application coming to the front), never while painting; only then is the
// runner's last start error read, and only while the engine is not live.

#include "core/app/runnerloginitem.h"
#include "core/runner/runnerconnection.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace talvo {

class RunnerFeed;

class FirstLaunchEngine : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        bool installed = true; // Talvo runs from where an installed application lives
        // The runner's last start error; reads at most 2,048 bytes.
        std::function<std::optional<QString>()> readLastStartError;
    };

    // This program's install place and the runner's own folder.
    static Setup standardSetup();

    FirstLaunchEngine(RunnerFeed &feed, RunnerLoginItem &loginItem, Setup setup, QObject *parent = nullptr);
    ~FirstLaunchEngine() override;

    // The sentence; the first rule that holds wins. Waiting for the engine is the last.
    static QString messageFor(bool installed, RunnerLoginItem::Status status, const std::optional<QString> &problem,
                              const std::optional<QString> &lastStartError, const RunnerConnection &connection);

    bool live() const { return m_live; }
    const QString &message() const { return m_message; }
    bool retrying() const { return m_retrying; }

    // "Try Again": registers the runner's service, then follows the feed anew. A press while
    // one runs does nothing.
    void tryAgain();
    // The application came to the front: the login item may have changed outside Talvo.
    void activated();

Q_SIGNALS:
    void liveChanged();
    void messageChanged();
    void retryingChanged();

private:
    void recompute();
    QCoro::Task<> retry();
    QCoro::Task<> refreshItem();
    void setRetrying(bool retrying);

    RunnerFeed &m_feed;
    RunnerLoginItem &m_loginItem;
    Setup m_setup;
    bool m_live = false;
    QString m_message;
    bool m_retrying = false;
};

} // namespace talvo
