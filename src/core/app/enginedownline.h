#pragma once

// The home page's line about the runner on this computer while its event stream is down:
// one sentence that says why, shown only once the outage has lasted five seconds, so a
// short reconnect never flashes it. Until the runner has answered once there is no
// reconnect to hide: the line shows as soon as the stream is down. The sentence is worked out when its inputs change (the
// connection, the login item, the application coming to the front), never while painting.

#include "core/app/runnerloginitem.h"
#include "core/platform/cancellation.h"
#include "core/runner/runnerconnection.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class RunnerFeed;

class EngineDownLine : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr std::chrono::seconds grace{5};

    struct Setup
    {
        bool installed = true; // Talvo runs from where an installed application lives
        QString runnerFolder; // holds "last-start-error"
        Sleep sleep; // the grace's clock
    };

    // This program's install place, the runner's folder and real sleeps.
    static Setup standardSetup();

    EngineDownLine(RunnerFeed &feed, RunnerLoginItem &loginItem, Setup setup, QObject *parent = nullptr);
    ~EngineDownLine() override;

    bool shown() const { return m_shown; }
    const QString &message() const { return m_message; }

    // The sentence; the first rule that holds wins.
    static QString messageFor(bool installed, RunnerLoginItem::Status status, const std::optional<QString> &problem,
                              const std::optional<QString> &lastStartError, const RunnerConnection &connection);

    // "Try Again": registers the runner's service, then follows the feed anew.
    void tryAgain();
    // The application came to the front: the login item may have changed outside Talvo.
    void activated();

Q_SIGNALS:
    void shownChanged();
    void messageChanged();

private:
    static bool isOffline(const RunnerConnection &connection);
    void recompute();
    void connectionChanged();
    QCoro::Task<> showAfterGrace(CancellationToken cancel);
    QCoro::Task<> registerAndFollow();
    void setShown(bool shown);

    RunnerFeed &m_feed;
    RunnerLoginItem &m_loginItem;
    Setup m_setup;
    bool m_offline = false;
    bool m_answered = false; // the runner has been live since the line was made
    bool m_shown = false;
    QString m_message;
    std::optional<CancellationToken> m_wait;
};

} // namespace talvo
