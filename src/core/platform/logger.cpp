/*
 * Masks log lines and writes them to a bounded in-memory list and to Qt's logging categories. A
 * line is written at once when the vault's leaks are known and no older line is waiting; otherwise
 * it joins a queue that is flushed after the vault settles. The queue and the list are shared by
 * all loggers, and each has its own lock.
 */
#include "core/platform/logger.h"

#include "core/platform/vault.h"

#include <QLoggingCategory>

#include <deque>
#include <mutex>
#include <vector>

namespace talvo {

namespace {

struct Ring
{
    std::mutex lock;
    std::deque<RecentLogLine> lines;
};

Ring &ring()
{
    static Ring shared;
    return shared;
}

// Lines logged before the vault has learned its secrets wait here, unmasked, until it has:
// they may hold a secret that only the vault can recognise.
struct HeldLine
{
    QString level;
    QString category;
    QString message;
    QDateTime at;
    std::shared_ptr<const QLoggingCategory> system;
};

// More than the ring keeps: the message log would otherwise lose lines.
constexpr std::size_t heldLinesLimit = 4 * recentLogLinesLimit;

// The flag stays true while a flush writes lines it has already taken out; without it the empty
// queue would look idle and a new line could overtake them.
struct Held
{
    std::mutex lock;
    std::deque<HeldLine> lines;
    bool flushing = false;
};

Held &held()
{
    static Held shared;
    return shared;
}

// A level other than "error" and "debug" counts as info.
QtMsgType messageType(QStringView level)
{
    if (level == u"error")
        return QtCriticalMsg;
    if (level == u"debug")
        return QtDebugMsg;
    return QtInfoMsg;
}

} // namespace

struct Logger::System
{
    explicit System(const QString &category)
        : name(QByteArrayLiteral("com.brindle.talvo.") + category.toUtf8())
        , handle(name.constData())
    {
    }

    // Must stay declared before the handle, which is built from its data: members are initialised
    // in declaration order.
    const QByteArray name; // QLoggingCategory keeps only the pointer
    const QLoggingCategory handle;
};

Logger::Logger(const QString &category)
    : m_category(category)
    , m_system(std::make_shared<const System>(category))
{
}

const QLoggingCategory &Logger::system() const { return m_system->handle; }

namespace {

void write(const Leaks &leaks, const HeldLine &line)
{
    // Masked once for both destinations; the in-memory list gets the line even when the category
    // is disabled below.
    const QString masked = leaks.redact(line.message);
    recordLogLine(line.level + QStringLiteral(" [") + line.category + QStringLiteral("] ") + masked + u'\n', line.at);

    const QLoggingCategory &category = *line.system;
    const QtMsgType type = messageType(line.level);
    if (!category.isEnabled(type))
        return;
    const QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    const QByteArray text = masked.toUtf8();
    switch (type) {
    case QtCriticalMsg:
        // The message goes in as an argument, so a percent sign in it isn't read as a format.
        logger.critical(category, "%s", text.constData());
        break;
    case QtDebugMsg:
        logger.debug(category, "%s", text.constData());
        break;
    default:
        logger.info(category, "%s", text.constData());
        break;
    }
}

// Writes the held lines, oldest first, once the vault has learned. Lines logged meanwhile
// join the queue, so that none overtakes an older one.
void flushHeldLines()
{
    Held &queue = held();
    {
        const std::lock_guard lock(queue.lock);
        if (queue.flushing)
            return;
        queue.flushing = true;
    }
    const std::shared_ptr<const Leaks> leaks = Vault::shared().knownLeaks();
    for (;;) {
        std::deque<HeldLine> lines;
        {
            const std::lock_guard lock(queue.lock);
            // The flag is cleared under the same lock that finds the queue empty, so a line queued
            // at that moment is either taken by this loop or sees that no flush is running.
            if (queue.lines.empty() || !leaks) {
                queue.flushing = false;
                return;
            }
            lines.swap(queue.lines);
        }
        // Written without the lock, so other threads can keep queueing; the next round picks up
        // what they add.
        for (const HeldLine &line : lines)
            write(*leaks, line);
    }
}

} // namespace

void Logger::log(QStringView level, const QString &message) const
{
    Vault &vault = Vault::shared();
    static std::once_flag listening;
    // Connected before the leaks are read below, so a vault that settles in between still triggers
    // a flush.
    std::call_once(listening, [&vault] { QObject::connect(&vault, &Vault::settled, &flushHeldLines); });

    // The pointer leads to the handle but shares ownership of the whole System, so the category
    // and its name outlive the logger while the line waits.
    HeldLine line{level.toString(), m_category, message, QDateTime::currentDateTimeUtc(),
                  std::shared_ptr<const QLoggingCategory>(m_system, &m_system->handle)};
    Held &queue = held();
    const std::shared_ptr<const Leaks> leaks = vault.knownLeaks();
    bool direct = false;
    {
        const std::lock_guard lock(queue.lock);
        direct = leaks && queue.lines.empty() && !queue.flushing;
        if (!direct) {
            queue.lines.push_back(line);
            while (queue.lines.size() > heldLinesLimit)
                queue.lines.pop_front();
        }
    }
    // A line queued just after the vault settled may have missed the signal's flush, so the caller
    // flushes too. If a flush is already running, this call returns at once.
    if (direct)
        write(*leaks, line);
    else if (vault.hasSettled())
        flushHeldLines();
}

const Logger &Logger::jobs()
{
    static const Logger logger(QStringLiteral("jobs"));
    return logger;
}

const Logger &Logger::runner()
{
    static const Logger logger(QStringLiteral("runner"));
    return logger;
}

const Logger &Logger::remote()
{
    static const Logger logger(QStringLiteral("remote"));
    return logger;
}

const Logger &Logger::github()
{
    static const Logger logger(QStringLiteral("github"));
    return logger;
}

const Logger &Logger::character()
{
    static const Logger logger(QStringLiteral("character"));
    return logger;
}

const Logger &Logger::voice()
{
    static const Logger logger(QStringLiteral("voice"));
    return logger;
}

// Stores the text as given apart from outer line ends, so masking has to happen before the call.
void recordLogLine(const QString &line, const QDateTime &at)
{
    RecentLogLine entry{at, trimmedOfLineEnds(line)};

    Ring &shared = ring();
    const std::lock_guard lock(shared.lock);
    shared.lines.push_back(std::move(entry));
    while (qsizetype(shared.lines.size()) > recentLogLinesLimit)
        shared.lines.pop_front();
}

// Returns a copy made under the lock, oldest line first; later logging doesn't change it.
QList<RecentLogLine> recentLogLines()
{
    Ring &shared = ring();
    const std::lock_guard lock(shared.lock);
    return QList<RecentLogLine>(shared.lines.cbegin(), shared.lines.cend());
}

} // namespace talvo
