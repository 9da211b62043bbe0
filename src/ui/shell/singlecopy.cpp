/*
 * Decides whether this process is the one that runs or one that hands its work to a running copy
 * and ends. A claim goes through the session bus when connected: taking the name makes this copy
 * the first, while a name already held turns the claim into a call to its holder. With no bus, a
 * lock file decides and nothing is forwarded. `m_problem` carries the failure sentence and also
 * steers the claim, and `release` undoes whichever hold was taken.
 */
#include "ui/shell/singlecopy.h"

#include "core/platform/logger.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace talvo {

namespace {

// How long a running copy gets to take a forwarded call.
constexpr int forwardTimeoutMs = 5000;
constexpr unsigned long retryMs = 100;

} // namespace

SingleCopy::SingleCopy(QDBusConnection bus, QString lockFolder, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_lockFolder(std::move(lockFolder))
{
}

SingleCopy::~SingleCopy() { release(); }

SingleCopy::Outcome SingleCopy::claim(const QStringList &urls, std::chrono::milliseconds wait)
{
    // Cleared first because an empty `m_problem` is read below as "the name is simply taken"; a
    // sentence left from an earlier claim would stop the forwarding.
    m_problem.clear();
    if (!m_bus.isConnected())
        return claimLock(wait);
    if (ownName(wait)) {
        m_bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
        return Outcome::first;
    }
    if (!m_problem.isEmpty())
        return Outcome::refused;
    return forward(urls) ? Outcome::forwarded : Outcome::refused;
}

bool SingleCopy::ownName(std::chrono::milliseconds wait)
{
    QDBusConnectionInterface *bus = m_bus.interface();
    // With the default wait of zero the deadline has expired at once, so the name is tried exactly
    // once. A wait of 10 s with 100 ms pauses gives at most about 100 tries.
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus->registerService(QString::fromLatin1(busName), QDBusConnectionInterface::DontQueueService,
                                 QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            m_problem = tr("Talvo couldn\u2019t check for a running copy: %1").arg(reply.error().message());
            return false;
        }
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_owner = true;
            return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryMs);
    }
}

bool SingleCopy::forward(const QStringList &urls)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(busName), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
        urls.isEmpty() ? QStringLiteral("Reopen") : QStringLiteral("Open"));
    // The whole list goes as one argument, matching the single string list that `Open` takes;
    // `Reopen` is called with none.
    if (!urls.isEmpty())
        call << urls;
    // The running copy may live in this very process in tests: its answer needs events.
    const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui, forwardTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    m_problem = tr("Talvo is already running but didn\u2019t answer: %1").arg(reply.errorMessage());
    return false;
}

SingleCopy::Outcome SingleCopy::claimLock(std::chrono::milliseconds wait)
{
    if (!QDir().mkpath(m_lockFolder)) {
        m_problem =
            tr("Talvo couldn\u2019t check for a running copy: the folder %1 can\u2019t be made.").arg(m_lockFolder);
        return Outcome::refused;
    }
    auto lock = std::make_unique<QLockFile>(QDir(m_lockFolder).filePath(QStringLiteral("talvo.lock")));
    lock->setStaleLockTime(0); // only a dead owner's lock is stale
    if (lock->tryLock(static_cast<int>(wait.count()))) {
        // Kept only on success: the lock lasts as long as this object is held, until `release`
        // resets it.
        m_lock = std::move(lock);
        return Outcome::first;
    }
    m_problem = lock->error() == QLockFile::LockFailedError
        ? tr("Talvo is already running.")
        : tr("Talvo couldn\u2019t check for a running copy: its lock file can\u2019t be written.");
    return Outcome::refused;
}

// May run more than once, as the destructor calls it too: after the first time the flag is down
// and the lock is null, so nothing happens.
void SingleCopy::release()
{
    if (m_owner) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        m_bus.interface()->unregisterService(QString::fromLatin1(busName));
        m_owner = false;
    }
    m_lock.reset();
}

void SingleCopy::Open(const QStringList &urls)
{
    Logger::runner().log(QStringLiteral("notice"),
                         QStringLiteral("another copy passed on %1 link(s)").arg(urls.size()));
    Q_EMIT openRequested(urls);
}

void SingleCopy::Reopen() { Q_EMIT reopenRequested(); }

} // namespace talvo
