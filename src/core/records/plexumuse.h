#pragma once

// A job's use of the Plexum service as the runner records it, carried whole.

#include "core/records/coding/jsonview.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

class QJsonValue;

namespace talvo {

struct PlexumUse
{
    struct Stamps
    {
        qint64 commits = 0;
        qint64 stamped = 0;
        QList<QString> sessions;

        bool operator==(const Stamps &) const = default;
    };

    // One observation about Plexum that an agent's run reports; never encoded.
    struct Seen
    {
        // No member initialiser, so that the variant stays default constructible here.
        struct ConnectedCase
        {
            bool connected;
            bool operator==(const ConnectedCase &) const = default;
        };
        struct CallCase
        {
            QString tool;
            bool operator==(const CallCase &) const = default;
        };

        std::variant<ConnectedCase, CallCase> value;

        bool operator==(const Seen &) const = default;
    };

    std::optional<bool> connected;
    QMap<QString, qint64> calls; // calls per tool name
    std::optional<QList<qint64>> rounds;
    std::optional<bool> reminded;
    std::optional<Stamps> stamps;
    std::optional<QString> author;

    bool operator==(const PlexumUse &) const = default;
};

void decodeJson(const QJsonValue &json, PlexumUse::Stamps &value);
void decodeJson(const JsonView &json, PlexumUse::Stamps &value);
QJsonValue encodeJson(const PlexumUse::Stamps &value);
void decodeJson(const QJsonValue &json, PlexumUse &value);
void decodeJson(const JsonView &json, PlexumUse &value);
QJsonValue encodeJson(const PlexumUse &value);

} // namespace talvo
