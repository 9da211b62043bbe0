#pragma once

// Everything a job did on GitHub, one entry per action in the runner's order, and the
// desk's record of its coordination of jobs.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct Outgoing
{
    // Open: the runner may record actions Talvo does not know, so any text is an action,
    // compared and hashed by its text.
    struct Action
    {
        static constexpr QLatin1StringView push{"push"};
        static constexpr QLatin1StringView pullRequest{"pullRequest"};
        static constexpr QLatin1StringView pullRequestEdit{"pullRequestEdit"};
        static constexpr QLatin1StringView comment{"comment"};
        static constexpr QLatin1StringView checkRun{"checkRun"};
        static constexpr QLatin1StringView merge{"merge"};
        static constexpr QLatin1StringView issue{"issue"};

        QString rawValue;

        bool operator==(const Action &) const = default;
    };

    Action action;
    QString repo;
    QString id; // the commit for a push; the pull request, comment, check or issue otherwise
    std::optional<QString> branch;
    QDateTime date = QDateTime::currentDateTimeUtc();

    bool operator==(const Outgoing &) const = default;
};

inline size_t qHash(const Outgoing::Action &action, size_t seed = 0) noexcept { return qHash(action.rawValue, seed); }

// One step of the desk's coordination of jobs; it never crosses the wire.
struct OrchestratorEvent
{
    QString kind;
    QString job;
    std::optional<QString> item;
    QString summary;
    QList<QString> evidence;

    bool operator==(const OrchestratorEvent &) const = default;
};

void decodeJson(const QJsonValue &json, Outgoing::Action &value);
void decodeJson(const JsonView &json, Outgoing::Action &value);
QJsonValue encodeJson(const Outgoing::Action &value);
void decodeJson(const QJsonValue &json, Outgoing &value);
void decodeJson(const JsonView &json, Outgoing &value);
QJsonValue encodeJson(const Outgoing &value);

} // namespace talvo
