#include "core/platform/logger.h"

#include "core/platform/vault.h"

#include <QLoggingCategory>

#include <deque>
#include <mutex>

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

    const QByteArray name; // QLoggingCategory keeps only the pointer
    const QLoggingCategory handle;
};

Logger::Logger(const QString &category)
    : m_category(category)
    , m_system(std::make_shared<const System>(category))
{
}

const QLoggingCategory &Logger::system() const
{
    return m_system->handle;
}

void Logger::log(QStringView level, const QString &message) const
{
    // The vault's lock is taken and released here, before the ring's.
    const QString masked = Vault::shared().knownLeaks().redact(message);
    recordLogLine(level.toString() + QStringLiteral(" [") + m_category + QStringLiteral("] ") + masked + u'\n',
                  QDateTime::currentDateTimeUtc());

    const QLoggingCategory &category = m_system->handle;
    const QtMsgType type = messageType(level);
    if (!category.isEnabled(type))
        return;
    const QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    const QByteArray text = masked.toUtf8();
    switch (type) {
    case QtCriticalMsg:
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

void recordLogLine(const QString &line, const QDateTime &at)
{
    RecentLogLine entry{at, trimmedOfLineEnds(line)};

    Ring &shared = ring();
    const std::lock_guard lock(shared.lock);
    shared.lines.push_back(std::move(entry));
    while (qsizetype(shared.lines.size()) > recentLogLinesLimit)
        shared.lines.pop_front();
}

QList<RecentLogLine> recentLogLines()
{
    Ring &shared = ring();
    const std::lock_guard lock(shared.lock);
    return QList<RecentLogLine>(shared.lines.cbegin(), shared.lines.cend());
}

} // namespace talvo
