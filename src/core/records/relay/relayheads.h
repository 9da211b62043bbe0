#pragma once

#include "core/records/coding/jsonview.h"

#include <QMap>
#include <QString>

class QJsonValue;

namespace talvo {

// The phone's description of an HTTP request to the runner: only path and query travel.
struct RelayRequestHead
{
    QString method;
    QString path; // percent-encoded path, "/" when empty, then "?" and the encoded query
    QMap<QString, QString> headers; // names lower-cased

    bool operator==(const RelayRequestHead &) const = default;
};

// The runner's description of its HTTP answer; "headers" may be absent.
struct RelayResponseHead
{
    qint64 status = 0;
    QMap<QString, QString> headers;

    bool operator==(const RelayResponseHead &) const = default;
};

void decodeJson(const QJsonValue &json, RelayRequestHead &value);
void decodeJson(const JsonView &json, RelayRequestHead &value);
QJsonValue encodeJson(const RelayRequestHead &value);
void decodeJson(const QJsonValue &json, RelayResponseHead &value);
void decodeJson(const JsonView &json, RelayResponseHead &value);
QJsonValue encodeJson(const RelayResponseHead &value);

} // namespace talvo
