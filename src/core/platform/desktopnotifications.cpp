/*
 * Talks to the notification server through asynchronous D-Bus calls and keeps the ids it gave.
 * notify() subscribes to the signals, sends the request and, once the answer comes, files the id
 * in m_shown with the sender's bus name; the signal slots and close() act on nothing that isn't
 * filed there. A call still waiting for its id is held in m_unanswered, through which sendCloses()
 * can mark it for closing. When the name changes hands, forgetServer() drops what was learned from
 * the old server.
 */
#include "core/platform/desktopnotifications.h"

#include "core/platform/error.h"

#include <QCoreApplication>
#include <QCoroDBus>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPointer>

#include <utility>

namespace talvo {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The server's own timeout.
constexpr qint32 serverExpiry = -1;

QDBusMessage call(const QString &method) { return QDBusMessage::createMethodCall(service, path, interface, method); }

void sendClose(const QDBusConnection &bus, quint32 id)
{
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << id;
    // Closing a notification is no reason to start a server: one that isn't running shows nothing.
    message.setAutoStartService(false);
    bus.send(message);
}

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_watcher(new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // An owner change covers a server that appears, one that goes away and one replaced by
    // another; all of them void the ids and the capabilities.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::forgetServer);
}

void DesktopNotifications::listen()
{
    // Sets the flag and reads its old value in one step, so later notifications don't subscribe
    // again, which would deliver each signal more than once.
    if (std::exchange(m_listening, true))
        return;
    // Each subscription to a named service asks the bus for its owner and waits.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(QDBusMessage)));
    // The slots take the whole message rather than its arguments, because isOurs() needs the
    // sender's name.
    m_bus.connect(service, path, interface, QStringLiteral("NotificationReplied"), this, SLOT(onReplied(QDBusMessage)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(QDBusMessage)));
}

// A destructor can't await the bus as closeAll() does, so the closes are only sent here.
DesktopNotifications::~DesktopNotifications() { sendCloses(); }

QCoro::Task<QStringList> DesktopNotifications::capabilities()
{
    if (m_capabilities)
        co_return QStringList(*m_capabilities); // a copy: a task moves from what it is handed
    if (m_missing)
        co_return QStringList(); // asked again once a server appears
    // The client may be destroyed while the answer is on its way; after the co_await its members
    // are touched only through this pointer.
    QPointer<DesktopNotifications> self(this);
    QDBusPendingCall pending = m_bus.asyncCall(call(QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Nobody owns the name and the bus can't start anyone for it, or there is no bus.
        const QDBusError::ErrorType error = QDBusError(reply).type();
        // Only these two errors count as a missing server. After another one, such as a timeout,
        // neither member is set and the next call asks again.
        if (self && (error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected))
            self->m_missing = true;
        co_return QStringList();
    }
    // value(0) gives an invalid variant for an answer without arguments, which becomes an empty
    // list.
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    if (self) {
        self->m_capabilities = capabilities;
        self->m_missing = false;
    }
    co_return capabilities;
}

QCoro::Task<quint32> DesktopNotifications::notify(Request request)
{
    // Subscribing comes before the Notify call, so that a signal sent right after the answer isn't
    // missed.
    listen();
    QPointer<DesktopNotifications> self(this);
    QDBusMessage message = call(QStringLiteral("Notify"));
    const QString desktopEntry = QGuiApplication::desktopFileName();
    // A desktop entry that the caller put in the hints wins over the application's own.
    if (!desktopEntry.isEmpty() && !request.hints.contains(QStringLiteral("desktop-entry")))
        request.hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // The order and the types are those of Notify's D-Bus signature: the id must stay a quint32
    // and the expiry a qint32, or the server refuses the call.
    message << QCoreApplication::applicationName() << request.replacesId << QString() << request.summary << request.body
            << request.actions << request.hints << serverExpiry;
    // Shared between this coroutine and m_unanswered, so the mark can still be read here after the
    // client and its list are gone.
    const auto unanswered = std::make_shared<Unanswered>();
    m_unanswered.append(unanswered);
    // A copy in the coroutine's frame: the close below may have to go out when m_bus no longer
    // exists.
    QDBusConnection bus = m_bus;
    QDBusPendingCall pending = m_bus.asyncCall(message);
    const QDBusMessage reply = co_await pending;
    if (self)
        self->m_unanswered.removeOne(unanswered);
    // The signature check also guarantees the one argument that constFirst() reads.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"u")
        throw Error(QStringLiteral("The desktop's notification server didn't show the notification: %1")
                        .arg(reply.errorMessage().isEmpty() ? QStringLiteral("no answer.") : reply.errorMessage()));
    const quint32 id = reply.arguments().constFirst().toUInt();
    if (unanswered->closeOnArrival) {
        // Everything was closed while the server was still answering: this one goes too.
        sendClose(bus, id);
    } else if (self) {
        // reply.service() is the unique name of the connection that answered, not the well-known
        // name. A replacement that keeps its id overwrites its own entry.
        self->m_shown.insert(id, reply.service());
    }
    co_return id;
}

void DesktopNotifications::close(quint32 id)
{
    // The id goes before the request is sent, so the server's NotificationClosed for it is no
    // longer ours and closed() isn't emitted for a close asked for here. A second close of the
    // same id does nothing.
    if (m_shown.remove(id))
        sendClose(m_bus, id);
}

bool DesktopNotifications::sendCloses()
{
    // Notifications whose Notify answer is still on its way close as it arrives, even
    // after this client is gone.
    for (const std::shared_ptr<Unanswered> &unanswered : std::as_const(m_unanswered))
        unanswered->closeOnArrival = true;
    m_unanswered.clear();
    if (m_shown.isEmpty())
        return false;
    // close() removes from m_shown, so the loop runs over a copy of the ids.
    const QList<quint32> ids = m_shown.keys();
    for (const quint32 id : ids)
        close(id);
    return true;
}

QCoro::Task<> DesktopNotifications::closeAll()
{
    // When no close went out there is no message to wait for.
    if (!sendCloses())
        co_return;
    // The bus delivers one connection's messages in order: once it answers this, it has
    // every close sent before it.
    QDBusPendingCall pending = m_bus.asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    // No member is used after this point, so the client may be destroyed during the wait.
    co_await pending;
}

bool DesktopNotifications::isOurs(const QDBusMessage &message, quint32 id) const
{
    // If ":1.42" gave id 7, a signal about 7 from ":1.99" fails the second comparison and is
    // dropped, as is one from ":1.42" about an id that isn't in m_shown.
    const auto found = m_shown.constFind(id);
    return found != m_shown.constEnd() && found.value() == message.service();
}

void DesktopNotifications::onActionInvoked(const QDBusMessage &message)
{
    // Any client may send a signal with other arguments; this check is what makes at(0) and at(1)
    // below valid.
    if (message.signature() != u"us")
        return;
    const QList<QVariant> arguments = message.arguments();
    const quint32 id = arguments.at(0).toUInt();
    if (isOurs(message, id))
        Q_EMIT actionInvoked(id, arguments.at(1).toString());
}

void DesktopNotifications::onReplied(const QDBusMessage &message)
{
    if (message.signature() != u"us")
        return;
    const QList<QVariant> arguments = message.arguments();
    const quint32 id = arguments.at(0).toUInt();
    if (isOurs(message, id))
        Q_EMIT replied(id, arguments.at(1).toString());
}

void DesktopNotifications::onClosed(const QDBusMessage &message)
{
    if (message.signature() != u"uu")
        return;
    const QList<QVariant> arguments = message.arguments();
    const quint32 id = arguments.at(0).toUInt();
    if (!isOurs(message, id))
        return;
    // Removed before the signal, so a receiver that calls close() with this id sends nothing.
    m_shown.remove(id);
    Q_EMIT closed(id);
}

void DesktopNotifications::forgetServer()
{
    // The state is cleared before serverChanged(), so a receiver that calls capabilities() at once
    // asks the new server.
    m_capabilities.reset();
    m_missing = false;
    m_shown.clear();
    Q_EMIT serverChanged();
}

} // namespace talvo
