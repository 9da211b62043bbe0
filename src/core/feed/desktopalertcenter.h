#pragma once

// The notification centre over the desktop's notification server. Our alert ids map to
// the server's ids; posting an id again replaces its notification. Posts and withdrawals
// of one id go out one at a time, in order, because the server gives its id only in its
// answer: the latest post is the one that stays, and a withdrawal made while a post is
// on its way still closes it. User info stays in this table, never on the bus. What the
// server cannot show is left out: buttons without "actions", the typed reply without
// "inline-reply"; runner text is escaped where the server reads markup. Our
// notifications close when the application quits. With no server on the bus, alerts are
// dropped, said once in the log, until one appears; each one not shown is told as unshown.
// Failed posts are said once in the log until a post works again.

#include "core/feed/alert.h"
#include "core/feed/alertcenter.h"

#include <QCoroTask>

#include <QDBusConnection>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

class DesktopNotifications;

class DesktopAlertCenter : public AlertCenter
{
    Q_OBJECT
public:
    // Whether the user's session is locked now.
    using LockCheck = std::function<QCoro::Task<bool>()>;

    // By default the session bus and logind's word on the lock.
    explicit DesktopAlertCenter(QObject *parent = nullptr);
    DesktopAlertCenter(const QDBusConnection &bus, LockCheck isLocked, QObject *parent = nullptr);
    ~DesktopAlertCenter() override;

    void post(const Alert &alert) override;
    void postWatchNotice(const WatchNotice &notice) override;
    void withdraw(const QList<QString> &ids) override;
    QList<std::pair<QString, QString>> deliveredInbox() const override;

    // How long the last step at quit waits for the bus.
    static constexpr std::chrono::milliseconds quitWait{1000};

    // Closes our notifications; ends once the bus has the requests, never blocking.
    QCoro::Task<> closeAll();
    // The last step at quit, when the main loop no longer runs: closes our notifications and
    // waits for the bus, at most quitWait, while an event loop runs.
    void closeAtQuit();

private:
    struct Post
    {
        Alert alert;
        QString failurePhrase; // logged before the error's sentence
    };

    struct Entry
    {
        QString id;
        std::optional<quint32> serverId;
        std::optional<Alert> shown; // the alert the server shows under serverId
        bool sending = false;
        std::optional<Post> next; // waits for the post that is on its way
        bool withdrawNext = false;
    };

    void enqueue(Post post);
    QCoro::Task<> send(QString id, Post post);
    // After a post came back: carries out what waited for it.
    void settle(const QString &id);
    void closeEntry(qsizetype index);
    void respond(quint32 serverId, const QString &action, const std::optional<QString> &text);
    QCoro::Task<> answer(QString action, std::optional<QString> text, QVariantMap userInfo);
    void forgetServer();

    qsizetype indexOf(const QString &id) const;
    qsizetype indexOfServerId(quint32 serverId) const;

    DesktopNotifications *m_server = nullptr;
    LockCheck m_isLocked;
    QList<Entry> m_entries; // in the order first posted
    bool m_toldMissing = false; // the log heard that there is no server
    bool m_toldFailing = false; // the log heard that posting fails
};

} // namespace talvo
