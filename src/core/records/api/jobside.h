#pragma once

// Records that travel beside a job: the request that moves it to another agent, and
// teammates' pull requests that the runner reports for it.

#include "core/records/coding/jsonview.h"

#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

// Only the fields given are sent, so the runner changes only those.
struct MoveBody
{
    std::optional<QString> agent;
    std::optional<QString> account;
    std::optional<QString> model;
    std::optional<QString> why;
};

struct TeammatePRs
{
    struct PR
    {
        qint64 number = 0;
        QString author;
        QList<QString> files;
        std::optional<QList<QString>> clash;
        bool operator==(const PR &) const = default;
    };

    QList<PR> prs;
    bool operator==(const TeammatePRs &) const = default;
};

QJsonValue encodeJson(const MoveBody &value);
void decodeJson(const QJsonValue &json, TeammatePRs::PR &value);
void decodeJson(const JsonView &json, TeammatePRs::PR &value);
QJsonValue encodeJson(const TeammatePRs::PR &value);
void decodeJson(const QJsonValue &json, TeammatePRs &value);
void decodeJson(const JsonView &json, TeammatePRs &value);
QJsonValue encodeJson(const TeammatePRs &value);

} // namespace talvo
