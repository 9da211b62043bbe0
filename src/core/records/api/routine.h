#pragma once

// Routines: recurring work that the runner starts by itself on a schedule, and the mark
// that a job or a turn started by a routine carries.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct RunnerRoutine
{
    struct Run
    {
        QDateTime scheduled;
        QDateTime at;
        QString outcome; // "started", "skipped", "missed" or another word: not started
        std::optional<QString> reason;
        std::optional<QString> job;
        std::optional<bool> catchUp;
        std::optional<QString> ended; // how a started run's job ended; absent while it runs
        bool operator==(const Run &) const = default;
    };

    QString id;
    QString name;
    QString repo;
    QString kind;
    QString task;
    QString when;
    QString zone;
    bool enabled = false;
    std::optional<QDateTime> nextRun;
    std::optional<qint64> failuresInARow;
    std::optional<Run> lastRun;
    std::optional<QString> conversation;

    // The status line of the routines list: "Weekdays 9:00 · web · Next tomorrow at 9:00 AM
    // · Last run done". The next run's day is counted from `now`.
    QString lastRunText(const QDateTime &now) const;
    // The last piece of `repo` ("acme/web" gives "web"); `repo` itself when it has none.
    QString repoName() const;

    bool operator==(const RunnerRoutine &) const = default;
};

struct RoutineMark
{
    QString id;
    QString name;
    std::optional<QDateTime> scheduled;
    std::optional<bool> catchUp;
    bool operator==(const RoutineMark &) const = default;
};

// The enabled routines that have a next run, earliest first; routines due at the same
// moment keep the runner's order.
QList<RunnerRoutine> upcomingRoutines(const QList<RunnerRoutine> &routines);

void decodeJson(const QJsonValue &json, RunnerRoutine::Run &value);
void decodeJson(const JsonView &json, RunnerRoutine::Run &value);
QJsonValue encodeJson(const RunnerRoutine::Run &value);
void decodeJson(const QJsonValue &json, RunnerRoutine &value);
void decodeJson(const JsonView &json, RunnerRoutine &value);
QJsonValue encodeJson(const RunnerRoutine &value);
void decodeJson(const QJsonValue &json, RoutineMark &value);
void decodeJson(const JsonView &json, RoutineMark &value);
QJsonValue encodeJson(const RoutineMark &value);

} // namespace talvo
