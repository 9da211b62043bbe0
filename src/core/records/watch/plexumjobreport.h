#pragma once

// What one job did with Plexum, as the runner reports it beside the job: the tools it
// called, whether Plexum's context was ready, the sessions it saved and what Plexum had
// no answer for. Read key by key; a report never fails to read.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct PlexumJobReport
{
    struct Gaps
    {
        struct Failure
        {
            QString tool;
            QString error;
            bool operator==(const Failure &) const = default;
        };

        QList<QString> noResults;
        QList<QString> missing;
        QList<QString> unknownFiles;
        QList<Failure> failed;
        std::optional<QDateTime> sent;
        std::optional<QString> session;
        std::optional<QString> notSent;
        bool operator==(const Gaps &) const = default;
    };

    std::optional<bool> connected;
    QMap<QString, qint64> calls; // calls per Plexum tool
    std::optional<bool> context;
    QList<QString> saved; // ids of the sessions saved to Plexum
    std::optional<Gaps> gaps;
    std::optional<QString> unreachable;
    bool operator==(const PlexumJobReport &) const = default;
};

void decodeJson(const QJsonValue &json, PlexumJobReport::Gaps::Failure &value);
QJsonValue encodeJson(const PlexumJobReport::Gaps::Failure &value);
void decodeJson(const QJsonValue &json, PlexumJobReport::Gaps &value);
QJsonValue encodeJson(const PlexumJobReport::Gaps &value);
void decodeJson(const QJsonValue &json, PlexumJobReport &value); // never throws
QJsonValue encodeJson(const PlexumJobReport &value);

} // namespace talvo
