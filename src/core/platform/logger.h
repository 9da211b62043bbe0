#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

class QLoggingCategory;

namespace talvo {

// The one way the application writes diagnostics. Each area has a logger whose
// category is "com.brindle.talvo.<area>". Every message is masked with the vault's
// leak finder before it goes to the recent-lines ring or to Qt's message log.
// A cheap value; safe to use from any thread.
class Logger
{
public:
    explicit Logger(const QString &category);

    const QString &category() const { return m_category; }
    const QLoggingCategory &system() const;

    // `level` is "error", "debug" or any other word (written at the default type,
    // compared exactly). Never fails.
    void log(QStringView level, const QString &message) const;

    // The shared loggers of the application's areas, each made on first use.
    static const Logger &jobs();
    static const Logger &runner();
    static const Logger &remote();
    static const Logger &github();
    static const Logger &character();
    static const Logger &voice();

private:
    struct System;

    QString m_category;
    std::shared_ptr<const System> m_system;
};

struct RecentLogLine
{
    QDateTime date;
    QString line;

    bool operator==(const RecentLogLine &) const = default;
};

// How many lines the process-wide ring of recent lines keeps.
inline constexpr qsizetype recentLogLinesLimit = 400;

// Appends a line (line ends trimmed from both ends) to the ring, dropping the oldest
// lines beyond the limit.
void recordLogLine(const QString &line, const QDateTime &at);

// A copy of the ring, oldest first.
QList<RecentLogLine> recentLogLines();

} // namespace talvo
