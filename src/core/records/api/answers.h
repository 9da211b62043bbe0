#pragma once

// The small JSON answers of the runner calls that have one of their own. Each must be an
// object; a required key missing, null or of the wrong type fails the call.

#include "core/records/api/connections.h"
#include "core/records/coding/jsonview.h"
#include "core/records/maccheck.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QByteArray;
class QJsonValue;

namespace talvo {

// GET v1/jobs/<id>/publish: the statement to approve before publishing.
struct PublishActionAnswer
{
    QString action;
};

// POST v1/jobs/<id>/publish
struct PublishedAnswer
{
    QUrl url;
};

// GET v1/repos; one bad repository fails the answer.
struct ReposAnswer
{
    QList<RunnerRepo> repos;
};

// GET v1/checks/next: no check when the key is missing or null.
struct NextCheckAnswer
{
    std::optional<MacCheck> check;
};

// POST v1/checks/<id>/result: the check is required here.
struct CheckResultAnswer
{
    MacCheck check;
};

// POST v1/devices
struct DeviceAnswer
{
    QString id;
};

// DELETE v1/devices/<id>
struct RevokedAnswer
{
    QString revoked;
};

// DELETE v1/connections/<id> (with its approval) and DELETE v1/watches/<id>
struct RemovedAnswer
{
    QString removed;
};

// Removing a connection takes two calls. The first, without a body, is expected to be
// refused with 403 and {"action": …}, the statement the runner wants approved. This gives
// that statement, or none when the answer is anything else: the caller then runs the
// usual response check and, when that passes, fails with `nothingToApproveSentence()`.
std::optional<QString> connectionRemovalAction(int status, const QByteArray &body);
QString nothingToApproveSentence();

void decodeJson(const QJsonValue &json, PublishActionAnswer &value);
void decodeJson(const JsonView &json, PublishActionAnswer &value);
void decodeJson(const QJsonValue &json, PublishedAnswer &value);
void decodeJson(const JsonView &json, PublishedAnswer &value);
void decodeJson(const QJsonValue &json, ReposAnswer &value);
void decodeJson(const JsonView &json, ReposAnswer &value);
void decodeJson(const QJsonValue &json, NextCheckAnswer &value);
void decodeJson(const JsonView &json, NextCheckAnswer &value);
void decodeJson(const QJsonValue &json, CheckResultAnswer &value);
void decodeJson(const JsonView &json, CheckResultAnswer &value);
void decodeJson(const QJsonValue &json, DeviceAnswer &value);
void decodeJson(const JsonView &json, DeviceAnswer &value);
void decodeJson(const QJsonValue &json, RevokedAnswer &value);
void decodeJson(const JsonView &json, RevokedAnswer &value);
void decodeJson(const QJsonValue &json, RemovedAnswer &value);
void decodeJson(const JsonView &json, RemovedAnswer &value);

} // namespace talvo
