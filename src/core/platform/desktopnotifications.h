#pragma once

// A client of the desktop's notification server, org.freedesktop.Notifications on the
// session bus. It knows the ids the server gave this client, and passes on the server's
// signals only for those ids and only when they come from the connection that gave the id:
// the server broadcasts its signals, and any other client could send look-alikes. It
// subscribes to them with its first notification: making one waits for nothing.

#include <QCoroTask>

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace talvo {

class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    // One call of Notify.
    struct Request
    {
        quint32 replacesId = 0; // 0: a new notification
        QString summary;
        QString body;
        QStringList actions; // key and label, in pairs
        QVariantMap hints;
    };

    explicit DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);
    // Closes the notifications this client still shows.
    ~DesktopNotifications() override;

    // The server's capabilities, asked once per server; empty when there is no server.
    QCoro::Task<QStringList> capabilities();
    // Whether the last question found no server on the bus; true until one appears
    // (serverChanged()).
    bool serverMissing() const { return m_missing; }

    // Shows or replaces a notification; returns the server's id for it. Throws talvo::Error
    // when the server refuses or is not there.
    QCoro::Task<quint32> notify(Request request);

    // Closes a notification this client showed; other ids are left alone.
    void close(quint32 id);

    // Closes every notification this client still shows; notifications the server has not
    // yet given an id for close as soon as their id arrives. Ends once the bus has the
    // requests, so that they are not lost when the process ends right after; the thread
    // never blocks meanwhile.
    QCoro::Task<> closeAll();

Q_SIGNALS:
    void actionInvoked(quint32 id, const QString &action);
    void replied(quint32 id, const QString &text);
    void closed(quint32 id);
    // Another server took over (or the server went away): every id given before is void.
    void serverChanged();

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage &message);
    void onReplied(const QDBusMessage &message);
    void onClosed(const QDBusMessage &message);

private:
    // Whether the signal is about an id of ours and comes from the connection that gave it.
    bool isOurs(const QDBusMessage &message, quint32 id) const;
    // closeAll() without waiting for the bus; whether a close went out.
    bool sendCloses();
    void forgetServer();
    // Subscribes to the server's signals, once.
    void listen();

    // A Notify call whose answer has not arrived.
    struct Unanswered
    {
        bool closeOnArrival = false;
    };

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_listening = false;
    std::optional<QStringList> m_capabilities;
    bool m_missing = false;
    QHash<quint32, QString> m_shown; // id -> unique bus name of the server that gave it
    QList<std::shared_ptr<Unanswered>> m_unanswered;
};

} // namespace talvo
