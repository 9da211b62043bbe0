#pragma once

// Conversation pages as the runner on the loopback sends them, and a page loader that reads
// them through the runner client as the feed does.

#include "core/records/api/runnerturn.h"
#include "core/runner/runner.h"

#include <QCoroTask>
#include <QStringList>
#include <QTimeZone>

namespace talvo::test::pages {

inline const QDateTime t0(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

inline QByteArray turnJson(const QString &id, const QString &who, qint64 seconds,
                           const QString &text = QStringLiteral("hi"))
{
    return QStringLiteral(R"({"id":"%1","who":"%2","text":"%3","at":"%4"})")
        .arg(id, who, text, t0.addSecs(seconds).toString(Qt::ISODate))
        .toUtf8();
}

inline QByteArray page(const QList<QByteArray> &turns) { return "[" + turns.join(',') + "]"; }

// `count` turns t<first>… one second apart, alternating user and assistant.
inline QList<QByteArray> turnRange(int first, int count)
{
    QList<QByteArray> turns;
    for (int i = first; i < first + count; ++i) {
        const QString who = i % 2 ? QStringLiteral("talvo") : QStringLiteral("user");
        turns.append(turnJson(QStringLiteral("t%1").arg(i), who, i));
    }
    return turns;
}

inline QCoro::Task<QList<Turn>> loadTurns(Runner runner, QString conversation, std::optional<QString> before,
                                          qint64 limit)
{
    const QList<RunnerTurn> received = co_await runner.conversationTurns(limit, conversation, before);
    QList<Turn> turns;
    for (const RunnerTurn &turn : received)
        turns.append(turn.turn());
    co_return turns;
}

inline QStringList ids(const QList<Turn> &turns)
{
    QStringList list;
    for (const Turn &turn : turns)
        list.append(turn.id);
    return list;
}

} // namespace talvo::test::pages
