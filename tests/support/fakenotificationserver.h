#pragma once

// A notification server for tests: it owns org.freedesktop.Notifications on the test's
// private session bus, records every call, answers with the capabilities it is given,
// can hold back its answers to Notify, and sends the server's signals — from its own
// connection, or from a second connection that merely looks like it.
//
//     if (!FakeNotificationServer::onPrivateBus()) GTEST_SKIP();
//     FakeNotificationServer server({"actions", "body"});
//     ... post ...
//     ASSERT_TRUE(waitUntil([&] { return server.notified().size() == 1; }));
//     server.invokeAction(server.notified().constFirst().id, "allow");

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace talvo::test {

class FakeNotificationServer
    : public QObject
    , protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call, with the id the server gave (or will give) it.
    struct Notified
    {
        QString appName;
        quint32 replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        quint32 id = 0;
    };

    // Whether the process runs on a bus of its own, where taking the server's name is safe.
    static bool onPrivateBus();

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")});
    ~FakeNotificationServer() override;

    bool isRunning() const { return m_running; }
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }

    // While held, Notify calls are recorded but answered only by releaseNotify().
    void holdNotify() { m_holding = true; }
    void releaseNotify();
    qsizetype heldNotifyCount() const { return m_held.size(); }

    const QList<Notified> &notified() const { return m_notified; }
    const QList<quint32> &closeCalls() const { return m_closeCalls; }
    int capabilityCalls() const { return m_capabilityCalls; }
    // The ids shown now: given and neither closed nor dismissed.
    const QSet<quint32> &shown() const { return m_shown; }

    // The server's signals, sent from its own connection.
    void invokeAction(quint32 id, const QString &action);
    void reply(quint32 id, const QString &text);
    void dismiss(quint32 id); // closed by the user

    // The same ActionInvoked signal, sent from another connection of the bus.
    void invokeActionFromImpostor(quint32 id, const QString &action);

public Q_SLOTS:
    QStringList GetCapabilities();
    quint32 Notify(const QString &appName, quint32 replacesId, const QString &appIcon, const QString &summary,
                   const QString &body, const QStringList &actions, const QVariantMap &hints, qint32 expireTimeout);
    void CloseNotification(quint32 id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    void sendSignal(QDBusConnection &connection, const QString &name, const QList<QVariant> &arguments);

    QString m_name;
    QString m_impostorName;
    QDBusConnection m_connection;
    QDBusConnection m_impostor;
    bool m_running = false;
    QStringList m_capabilities;
    bool m_holding = false;
    QList<std::pair<QDBusMessage, quint32>> m_held;
    QList<Notified> m_notified;
    QList<quint32> m_closeCalls;
    QSet<quint32> m_shown;
    int m_capabilityCalls = 0;
    quint32 m_lastId = 0;
};

// Calls the notification service over the session bus and waits for the answer. One
// connection's messages travel in order: once it is answered, every call made on that
// connection before has reached the service (or the bus, with no server there), and every
// answer and signal sent to it before has been delivered.
bool passBusCall();

} // namespace talvo::test
