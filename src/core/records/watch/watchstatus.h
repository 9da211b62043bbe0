#pragma once

// The state of the runner's watch sources, as its event stream reports them. Read
// leniently: a bad value reads as its default, and only a payload that is not an object
// fails (and, for the watch status, a malformed "rules").

#include "core/records/coding/jsonview.h"

#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct SentryStatus
{
    struct Project
    {
        QString slug;
        QString name;
        bool follow = false;
        std::optional<QString> repo;
        bool operator==(const Project &) const = default;
    };

    bool connected = false;
    std::optional<QString> url;
    std::optional<QString> org;
    QList<Project> projects; // one bad project empties the list
    QList<QString> repos;
    std::optional<QString> error;
    bool operator==(const SentryStatus &) const = default;
};

struct SlackStatus
{
    bool connected = false;
    std::optional<QString> team;
    bool socket = false;
    std::optional<QString> error;
    bool tellAuthors = false;
    bool operator==(const SlackStatus &) const = default;
};

struct WatchStatus
{
    struct Rules
    {
        QString name;
        bool live = false;
        bool enabled = false;
        bool operator==(const Rules &) const = default;
    };

    std::optional<Rules> rules;
    bool operator==(const WatchStatus &) const = default;
};

void decodeJson(const QJsonValue &json, SentryStatus::Project &value);
void decodeJson(const JsonView &json, SentryStatus::Project &value);
void decodeJson(const QJsonValue &json, SentryStatus &value);
void decodeJson(const JsonView &json, SentryStatus &value);
void decodeJson(const QJsonValue &json, SlackStatus &value);
void decodeJson(const JsonView &json, SlackStatus &value);
void decodeJson(const QJsonValue &json, WatchStatus::Rules &value);
void decodeJson(const JsonView &json, WatchStatus::Rules &value);
void decodeJson(const QJsonValue &json, WatchStatus &value);
void decodeJson(const JsonView &json, WatchStatus &value);

} // namespace talvo
