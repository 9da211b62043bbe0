#pragma once

#include "core/records/coding/jsonview.h"
#include "core/records/engine/handles.h"
#include "core/records/outgoing.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

struct Desk;
struct JobStore;

// The engine's work on GitHub issues and a GitHub project. Its behaviour belongs to the
// runner; the audit state is coded because the engine keeps it in a file.
struct IssueSync
{
    // A change that failed and is to be retried.
    struct Retry
    {
        QString transition;
        qint64 failures = 0;
        QDateTime after; // not to be retried before this time
    };

    struct Choice
    {
        std::optional<QString> use;
        bool operator==(const Choice &) const = default;
    };

    struct AuditState
    {
        std::optional<QString> day; // the day of the last audit
        QList<Outgoing> outgoing; // the GitHub actions already taken; written even when empty
        std::optional<QMap<QString, Retry>> retries;
        std::optional<QMap<QString, Choice>> choices;
        std::optional<QMap<QString, QString>> asked;
    };

    // The GitHub project that holds the issues, as GitHub returned it.
    struct Project
    {
        QString id;
        qint64 number = 0;
        QString owner;
        QList<QJsonObject> fields;
        QList<QJsonObject> items;
    };

    std::weak_ptr<Desk> desk;
    const std::shared_ptr<JobStore> store;
    bool enabled = false;
    std::function<QCoro::Task<QString>(QList<QString>)> gh; // runs gh with these arguments, gives its output
    std::function<QCoro::Task<void>(QList<NamedText>)> scan;
    TaskHandle tail;
    QMap<QString, QString> seen;
    std::function<QDateTime()> now;
    QUrl auditURL;
    AuditState auditState;
    bool stateLoaded = false;
    bool auditing = false;
    std::optional<Project> project;
    bool projectRead = false;
};

void decodeJson(const QJsonValue &json, IssueSync::Retry &value);
void decodeJson(const JsonView &json, IssueSync::Retry &value);
QJsonValue encodeJson(const IssueSync::Retry &value);
void decodeJson(const QJsonValue &json, IssueSync::Choice &value);
void decodeJson(const JsonView &json, IssueSync::Choice &value);
QJsonValue encodeJson(const IssueSync::Choice &value);
void decodeJson(const QJsonValue &json, IssueSync::AuditState &value);
void decodeJson(const JsonView &json, IssueSync::AuditState &value);
QJsonValue encodeJson(const IssueSync::AuditState &value);

} // namespace talvo
