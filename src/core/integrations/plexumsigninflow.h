#pragma once

#include "core/records/watch/plexumstatus.h"
#include "core/runner/runner.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

// The Plexum sign-in as the connectors page drives it: asks the runner to sign in to a
// server, opens the sign-in page only when it is safe, shows a sheet while the runner
// waits for the user, reads the status every two seconds until the sign-in ends, and
// cancels or disconnects. It owns its poll and stops it when the sheet closes.
// Main thread.
class PlexumSignInFlow : public QObject
{
    Q_OBJECT
public:
    // Opens a page in the user's browser.
    using OpenPage = std::function<void(const QUrl &)>;

    static constexpr std::chrono::milliseconds pollInterval{2000};

    // `place` names where the runner runs ("This computer").
    PlexumSignInFlow(Runner runner, QString place, OpenPage open, QObject *parent = nullptr);

    // The server of a connect under way (the row's asking mark).
    bool asking() const { return m_asking; }
    // The sign-in whose sheet is shown, with its server.
    const std::optional<PlexumSignIn> &sheet() const { return m_sheet; }
    const std::optional<PlexumStatus::Server> &sheetServer() const { return m_sheetServer; }
    // The last status read, and the sentence shown under the row.
    const std::optional<PlexumStatus> &status() const { return m_status; }
    const QString &problem() const { return m_problem; }

    void setPollInterval(std::chrono::milliseconds interval) { m_poll.setInterval(interval); }

    // Asks the runner to sign in to `server` and, when its page is safe, opens it.
    QCoro::Task<> connectTo(PlexumStatus::Server server);
    // Opens the page again from the sheet, when the runner still waits on it.
    QCoro::Task<> reopen();
    // Shows the sheet of a pending sign-in found in `status` (the row's "continue").
    void resume(const PlexumStatus &status);
    // Cancels the pending sign-in from the sheet, or ends the connection.
    QCoro::Task<> cancel();
    QCoro::Task<> disconnect();
    // Reads the status again.
    QCoro::Task<> refresh();
    // The sheet goes away without cancelling (the poll stops).
    void close();

Q_SIGNALS:
    void changed();

private:
    void show(PlexumStatus::Server server, PlexumSignIn signIn);
    void refuseUnsafePage();
    void take(const std::optional<PlexumStatus> &status);
    void setProblem(QString problem);
    void onStatus(const std::optional<PlexumStatus> &status);
    QCoro::Task<> poll();

    Runner m_runner;
    QString m_place;
    OpenPage m_open;
    QTimer m_poll;
    bool m_polling = false;
    bool m_asking = false;
    std::optional<PlexumSignIn> m_sheet;
    std::optional<PlexumStatus::Server> m_sheetServer;
    std::optional<PlexumStatus> m_status;
    QString m_problem;
};

} // namespace talvo
