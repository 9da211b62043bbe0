/*
 * Plays the desktop's notification service on the private test bus. Calls from the code under test
 * arrive at the D-Bus slots, which record them and answer at once or, while holding, later through
 * releaseNotify(). The test plays the user by sending signals back over the same connection, while
 * a second connection, which never owns the service name, sends forged ones. passBusCall() lets a
 * test wait for a round trip to the server.
 */
#include "support/fakenotificationserver.h"

#include "support/awaittask.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>

namespace talvo::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// Each server gets connections of its own names, so one test's server never meets the next.
QString connectionName(const char *role)
{
    // The count makes names such as "talvo-fake-notifications-server-1" and
    // "talvo-fake-notifications-impostor-2"; Qt would hand back the existing connection for a name
    // already in use.
    static int made = 0;
    return QStringLiteral("talvo-fake-notifications-%1-%2").arg(QLatin1StringView(role)).arg(++made);
}

} // namespace

bool FakeNotificationServer::onPrivateBus() { return qEnvironmentVariableIsSet("TALVO_PRIVATE_SESSION_BUS"); }

FakeNotificationServer::FakeNotificationServer(QStringList capabilities)
    : m_name(connectionName("server"))
    , m_impostorName(connectionName("impostor"))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    , m_impostor(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_impostorName))
    , m_capabilities(std::move(capabilities))
{
    // Never on the user's own bus: it would take over their notifications.
    if (!onPrivateBus() || !m_connection.isConnected())
        return;
    // The object goes up before the name is claimed, so a client that sees the name appear finds
    // the object there. If either step fails, the server does not count as running.
    m_running = m_connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(serviceName);
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (m_running) {
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(m_name);
    QDBusConnection::disconnectFromBus(m_impostorName);
}

void FakeNotificationServer::releaseNotify()
{
    m_holding = false;
    // The list is emptied before replies go out, in the order the calls came. Each reply carries
    // the id chosen when its call arrived.
    const auto held = std::exchange(m_held, {});
    for (const auto &[call, id] : held)
        m_connection.send(call.createReply(QVariant::fromValue(id)));
}

void FakeNotificationServer::invokeAction(quint32 id, const QString &action)
{
    sendSignal(m_connection, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), action});
}

void FakeNotificationServer::reply(quint32 id, const QString &text)
{
    sendSignal(m_connection, QStringLiteral("NotificationReplied"), {QVariant::fromValue(id), text});
}

void FakeNotificationServer::dismiss(quint32 id)
{
    m_shown.remove(id);
    // Reason 2 in the notification specification: dismissed by the user.
    sendSignal(m_connection, QStringLiteral("NotificationClosed"), {QVariant::fromValue(id), QVariant::fromValue(2u)});
}

void FakeNotificationServer::invokeActionFromImpostor(quint32 id, const QString &action)
{
    // Same path, interface and arguments as the real signal; only the sender's unique bus name
    // differs, which is all a listener has to tell them apart.
    sendSignal(m_impostor, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), action});
}

QStringList FakeNotificationServer::GetCapabilities()
{
    ++m_capabilityCalls;
    return m_capabilities;
}

// With 4 as the last id, a call replacing a shown 3 gets 3 again, while one replacing a 3 already
// closed gets 5. The call is recorded before any holding, so a test can see it while its caller
// still waits.
quint32 FakeNotificationServer::Notify(const QString &appName, quint32 replacesId, const QString &,
                                       const QString &summary, const QString &body, const QStringList &actions,
                                       const QVariantMap &hints, qint32)
{
    // A replacement keeps the id of a notification still shown, as servers do.
    const quint32 id = m_shown.contains(replacesId) ? replacesId : ++m_lastId;
    m_shown.insert(id);
    m_notified.append({appName, replacesId, summary, body, actions, hints, id});
    if (m_holding) {
        // Qt now sends no reply of its own, and the 0 returned below is dropped. The message is
        // kept because the later reply has to be made from it.
        setDelayedReply(true);
        m_held.append({message(), id});
        return 0;
    }
    return id;
}

void FakeNotificationServer::CloseNotification(quint32 id)
{
    // Recorded even for an id not shown; the signal, with reason 3 for a close by call, goes out
    // only if the id was still shown, so a second close is silent.
    m_closeCalls.append(id);
    if (m_shown.remove(id))
        sendSignal(m_connection, QStringLiteral("NotificationClosed"),
                   {QVariant::fromValue(id), QVariant::fromValue(3u)});
}

// Qt sends the return value first and then the reference parameters, so the reply holds four
// strings.
QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Talvo tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

void FakeNotificationServer::sendSignal(QDBusConnection &connection, const QString &name,
                                        const QList<QVariant> &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, name);
    signal.setArguments(arguments);
    connection.send(signal);
}

bool passBusCall()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("GetServerInformation"));
    // With no server on the bus the call fails instead of starting one. The watcher finishes on an
    // error too, so true means an answer of either kind came.
    call.setAutoStartService(false);
    QDBusPendingCallWatcher answer(QDBusConnection::sessionBus().asyncCall(call));
    bool answered = false;
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    if (!waitUntil([&] { return answered; }))
        return false;
    spinFor(std::chrono::milliseconds(0)); // what the delivered messages posted
    return true;
}

} // namespace talvo::test
