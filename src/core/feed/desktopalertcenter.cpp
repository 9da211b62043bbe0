#include "core/feed/desktopalertcenter.h"

#include "core/feed/drafts.h"
#include "core/platform/desktopnotifications.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/sessionlock.h"
#include "core/records/watch/watchnotice.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace talvo {

namespace {

const QString defaultAction = QStringLiteral("default");
const QString openAction = QStringLiteral("open");
const QString replyAction = QStringLiteral("inline-reply");
// A draft kept from a locked session is as long as one kept from a failed send.
constexpr qsizetype lockedDraftLimit = 2000;

// Buttons that act on what the body says: offered only where the body is shown.
bool approves(const Alert::Button &button)
{
    static const QList<QString> ids{QStringLiteral("allow"), QStringLiteral("always"), QStringLiteral("start"),
                                    QStringLiteral("confirm")};
    return ids.contains(button.id);
}

bool isOpenButton(const Alert::Button &button)
{
    return button == Alert::Button{openAction, QStringLiteral("Open"), false, true};
}

// The server's markup must never hide or restyle any part of the runner's text.
QString escapedMarkup(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// The Notify call of an alert, given what the server can show. There are no subtitles,
// threads or destructive styles on this bus: the subtitle leads the body.
DesktopNotifications::Request requestFor(const Alert &alert, const QStringList &capabilities)
{
    DesktopNotifications::Request request;
    request.summary = alert.title;
    QList<QString> lines;
    for (const QString &line : {alert.subtitle, alert.body}) {
        if (!line.isEmpty())
            lines.append(line);
    }
    request.body = lines.join(u'\n');
    if (capabilities.contains(QStringLiteral("body-markup")))
        request.body = escapedMarkup(request.body);
    if (!alert.sound)
        request.hints.insert(QStringLiteral("suppress-sound"), true);

    if (!capabilities.contains(QStringLiteral("actions")))
        return request;
    const bool showsBody = capabilities.contains(QStringLiteral("body"));
    // A click on the notification itself.
    request.actions << defaultAction << QStringLiteral("Open");
    QStringList buttons;
    for (const Alert::Button &button : alert.category.buttons) {
        if (approves(button) && !showsBody)
            continue;
        buttons << button.id << button.title;
    }
    if (alert.category.reply && capabilities.contains(QStringLiteral("inline-reply"))) {
        // The reply goes before a closing Open button, else last.
        const QList<Alert::Button> &all = alert.category.buttons;
        const qsizetype at = !all.isEmpty() && isOpenButton(all.constLast()) ? buttons.size() - 2 : buttons.size();
        buttons.insert(at, QStringLiteral("Reply"));
        buttons.insert(at, replyAction);
        request.hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), *alert.category.reply);
        request.hints.insert(QStringLiteral("x-kde-reply-submit-button-text"), QStringLiteral("Send"));
    }
    request.actions << buttons;
    return request;
}

QVariantMap userInfoOf(const Alert &alert)
{
    QVariantMap info;
    for (auto it = alert.info.cbegin(); it != alert.info.cend(); ++it)
        info.insert(it.key(), it.value());
    if (!alert.options.isEmpty())
        info.insert(QStringLiteral("options"), QStringList(alert.options));
    return info;
}

} // namespace

DesktopAlertCenter::DesktopAlertCenter(QObject *parent)
    : DesktopAlertCenter(QDBusConnection::sessionBus(), isSessionLocked, parent)
{
}

DesktopAlertCenter::DesktopAlertCenter(const QDBusConnection &bus, LockCheck isLocked, QObject *parent)
    : AlertCenter(parent)
    , m_server(new DesktopNotifications(bus, this))
    , m_isLocked(std::move(isLocked))
{
    connect(m_server, &DesktopNotifications::actionInvoked, this,
            [this](quint32 id, const QString &action) { respond(id, action, std::nullopt); });
    connect(m_server, &DesktopNotifications::replied, this,
            [this](quint32 id, const QString &text) { respond(id, QStringLiteral("reply"), text); });
    connect(m_server, &DesktopNotifications::closed, this, [this](quint32 id) {
        // A notification on its way gets its id back from the post; the answer settles it.
        const qsizetype index = indexOfServerId(id);
        if (index >= 0 && !m_entries.at(index).sending)
            m_entries.removeAt(index);
    });
    connect(m_server, &DesktopNotifications::serverChanged, this, &DesktopAlertCenter::forgetServer);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DesktopAlertCenter::closeAtQuit);
}

// The server's client closes what is still shown as it goes.
DesktopAlertCenter::~DesktopAlertCenter() = default;

void DesktopAlertCenter::post(const Alert &alert) { enqueue({alert, QStringLiteral("posting an alert failed: ")}); }

void DesktopAlertCenter::postWatchNotice(const WatchNotice &notice)
{
    Alert alert;
    alert.id = notice.id;
    alert.title = notice.title;
    alert.body = notice.text;
    alert.thread = QStringLiteral("watch");
    enqueue({alert, QStringLiteral("posting a watcher notice failed: ")});
}

void DesktopAlertCenter::withdraw(const QList<QString> &ids)
{
    for (const QString &id : ids) {
        const qsizetype index = indexOf(id);
        if (index < 0)
            continue;
        Entry &entry = m_entries[index];
        if (entry.sending) {
            entry.next.reset();
            entry.withdrawNext = true;
        } else {
            closeEntry(index);
        }
    }
}

QList<std::pair<QString, QString>> DesktopAlertCenter::deliveredInbox() const
{
    QList<std::pair<QString, QString>> delivered;
    for (const Entry &entry : m_entries) {
        if (entry.serverId && entry.shown && entry.shown->info.contains(QStringLiteral("inbox")))
            delivered.append({entry.id, entry.shown->info.value(QStringLiteral("inbox"))});
    }
    return delivered;
}

void DesktopAlertCenter::enqueue(Post post)
{
    qsizetype index = indexOf(post.alert.id);
    if (index < 0) {
        m_entries.append(Entry{post.alert.id});
        index = m_entries.size() - 1;
    }
    Entry &entry = m_entries[index];
    if (entry.sending) {
        // Only the latest post matters: it replaces whatever the one on its way shows.
        entry.next = std::move(post);
        entry.withdrawNext = false;
        return;
    }
    entry.sending = true;
    const QString id = entry.id;
    runDetached(send(id, std::move(post)), Logger::runner(), QStringLiteral("posting an alert failed: "));
}

QCoro::Task<> DesktopAlertCenter::send(QString id, Post post)
{
    QPointer<DesktopAlertCenter> self(this);
    const QStringList capabilities = co_await m_server->capabilities();
    if (!self)
        co_return;
    if (m_server->serverMissing()) {
        // Said once: alerts are dropped until a server appears, which asks again.
        if (!std::exchange(m_toldMissing, true))
            Logger::runner().log(u"notice",
                                 QStringLiteral("the session has no notification server: alerts are dropped "
                                                "until one appears"));
        settle(id);
        Q_EMIT unshown(post.alert);
        co_return;
    }
    DesktopNotifications::Request request = requestFor(post.alert, capabilities);
    if (const qsizetype index = indexOf(id); index >= 0)
        request.replacesId = m_entries.at(index).serverId.value_or(0);

    std::optional<quint32> serverId;
    try {
        serverId = co_await m_server->notify(std::move(request));
    } catch (const Error &error) {
        // A server that fails (one the bus can't start, say) fails every post alike.
        if (!self || !std::exchange(m_toldFailing, true))
            Logger::runner().log(u"error", post.failurePhrase + error.sentence());
    }
    if (!self)
        co_return;
    if (serverId)
        m_toldFailing = false;
    const qsizetype index = indexOf(id);
    if (index < 0 && serverId) {
        m_server->close(*serverId); // everything was closed while it was on its way
        co_return;
    }
    if (index >= 0 && serverId) {
        Entry &entry = m_entries[index];
        // A server that gave a new id for the replacement left the old one up.
        if (entry.serverId && *entry.serverId != *serverId)
            m_server->close(*entry.serverId);
        entry.serverId = serverId;
        entry.shown = std::move(post.alert);
    }
    settle(id);
    if (!serverId)
        Q_EMIT unshown(post.alert);
}

void DesktopAlertCenter::settle(const QString &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    Entry &entry = m_entries[index];
    entry.sending = false;
    if (entry.withdrawNext) {
        closeEntry(index);
    } else if (entry.next) {
        Post next = std::move(*entry.next);
        entry.next.reset();
        enqueue(std::move(next));
    } else if (!entry.serverId) {
        m_entries.removeAt(index); // nothing is shown under it
    }
}

void DesktopAlertCenter::closeEntry(qsizetype index)
{
    if (const std::optional<quint32> serverId = m_entries.at(index).serverId)
        m_server->close(*serverId);
    m_entries.removeAt(index);
}

void DesktopAlertCenter::respond(quint32 serverId, const QString &action, const std::optional<QString> &text)
{
    const qsizetype index = indexOfServerId(serverId);
    if (index < 0 || !m_entries.at(index).shown)
        return;
    runDetached(answer(action, text, userInfoOf(*m_entries.at(index).shown)), Logger::runner(),
                QStringLiteral("answering a notification failed: "));
}

QCoro::Task<> DesktopAlertCenter::answer(QString action, std::optional<QString> text, QVariantMap userInfo)
{
    // Everything but opening the window acts for the user, which a locked screen must not
    // allow: the answer then only opens the window where the notification leads.
    if (action != defaultAction && action != openAction) {
        QPointer<DesktopAlertCenter> self(this);
        const bool locked = co_await m_isLocked();
        if (!self)
            co_return;
        if (locked) {
            // The typed words wait in the place's message box for the unlocked user.
            const std::optional<QString> draft = text ? trimmedNonEmpty(text->trimmed().left(lockedDraftLimit))
                                                      : std::nullopt;
            Q_EMIT answered({AlertAnswer::Open{AlertPlace::fromUserInfo(userInfo), draft}}, text,
                            AlertPlace::fromUserInfo(userInfo));
            co_return;
        }
    }
    Q_EMIT answered(AlertAnswer::parse(action, text, userInfo), text, AlertPlace::fromUserInfo(userInfo));
}

void DesktopAlertCenter::forgetServer()
{
    m_toldMissing = false;
    // The ids of a server that went away mean nothing to the next one.
    for (qsizetype index = m_entries.size() - 1; index >= 0; --index) {
        Entry &entry = m_entries[index];
        entry.serverId.reset();
        entry.shown.reset();
        if (!entry.sending)
            m_entries.removeAt(index);
    }
}

QCoro::Task<> DesktopAlertCenter::closeAll()
{
    m_entries.clear();
    return m_server->closeAll();
}

void DesktopAlertCenter::closeAtQuit()
{
    if (!finishWithin(closeAll(), quitWait, Logger::runner(), QStringLiteral("closing the notifications failed: ")))
        Logger::runner().log(u"notice", QStringLiteral("the bus didn't take the notifications' closing in time"));
}

qsizetype DesktopAlertCenter::indexOf(const QString &id) const
{
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        if (m_entries.at(index).id == id)
            return index;
    }
    return -1;
}

qsizetype DesktopAlertCenter::indexOfServerId(quint32 serverId) const
{
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        if (m_entries.at(index).serverId == serverId)
            return index;
    }
    return -1;
}

} // namespace talvo
